// Late-bound calls in the shape of IDispatch: the variant that carries an
// argument or a result, the argument list of Invoke, and the interface.
// A VT_BSTR variant points at text that the caller keeps alive for the call
// (there is no string allocator here); a VT_UNKNOWN or VT_DISPATCH variant
// holds a reference that its receiver does not own.
#pragma once
#include <cstdint>

#include "ui/ext/activex/ole_ids.h"

namespace DuiLib::ole {

using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using LCID = std::uint32_t;

inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_DISPATCH = 9;
inline constexpr VARTYPE VT_BOOL = 11;
inline constexpr VARTYPE VT_UNKNOWN = 13;
inline constexpr VARTYPE VT_BYREF = 0x4000;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;
inline constexpr std::uint16_t DISPATCH_METHOD = 1;
inline constexpr std::uint16_t DISPATCH_PROPERTYGET = 2;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x800;

class IDispatch;

struct VARIANT {
  VARTYPE vt = VT_EMPTY;
  union {
    std::int32_t lVal;
    VARIANT_BOOL boolVal;
    VARIANT_BOOL* pboolVal;
    const wchar_t* bstrVal;
    os::IUnknown* punkVal;
    IDispatch* pdispVal;
    VARIANT* pvarVal;
    IDispatch** ppdispVal;
  };
  VARIANT() : pvarVal(nullptr) {}
};

struct DISPPARAMS {
  VARIANT* rgvarg = nullptr;  // the arguments, last first
  DISPID* rgdispidNamedArgs = nullptr;
  std::uint32_t cArgs = 0;
  std::uint32_t cNamedArgs = 0;
};

class IDispatch : public os::IUnknown {
 public:
  virtual HRESULT GetTypeInfoCount(std::uint32_t* count) = 0;
  virtual HRESULT GetTypeInfo(std::uint32_t index, LCID lcid, void** info) = 0;
  virtual HRESULT GetIDsOfNames(REFIID iid, const wchar_t** names, std::uint32_t count, LCID lcid, DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                         void* exception, std::uint32_t* arg_error) = 0;

 protected:
  ~IDispatch() = default;
};

}  // namespace DuiLib::ole
