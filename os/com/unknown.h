// The object model of the stand-in layer's COM: interfaces in the shape of
// IUnknown (QueryInterface, AddRef, Release), the class factory a server
// module hands out, the interface ids both need, and ComPtr, the one owner
// type of an interface reference.
//
// An interface is an ordinary C++ class of pure virtual operations; its
// destructor is protected and not virtual, so an object is only ever freed
// by its own Release. A reference obtained from QueryInterface, a factory or
// an out parameter is owned by the caller and released exactly once.
// Objects of this layer are used on the thread that made them (COM's
// single-threaded apartment); nothing here is thread-safe.
#pragma once
#include <cstdint>
#include <utility>

#include "os/base/com.h"
#include "os/base/system.h"

namespace os {

using ULONG = std::uint32_t;
using REFIID = const Guid&;
using REFCLSID = const Guid&;
using CLSID = Guid;
using IID = Guid;

inline constexpr Guid GUID_NULL{};
inline constexpr Guid IID_NULL{};
inline constexpr Guid IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);

class IUnknown {
 public:
  // S_OK and an AddRef'd pointer for an interface the object has; else
  // E_NOINTERFACE and a null pointer (E_POINTER without an out pointer).
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

// Makes the objects of one class; a server module gives it out through its
// "DllGetClassObject" entry.
class IClassFactory : public IUnknown {
 public:
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
  virtual HRESULT LockServer(bool lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// The "DllGetClassObject" entry of a server module.
using DllGetClassObjectFn = HRESULT (*)(REFCLSID clsid, REFIID iid, void** object);

// Owns one reference to an interface (or none); releases it once.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes over a reference the caller owns.
  explicit ComPtr(T* adopted) : p_(adopted) {}
  ComPtr(const ComPtr& other) : p_(other.p_) {
    if (p_) p_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComPtr() { Reset(); }

  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Releases the held reference (if any).
  void Reset() {
    if (T* old = std::exchange(p_, nullptr)) old->Release();
  }
  // A new reference to an object the caller does not own.
  static ComPtr Share(T* p) {
    if (p) p->AddRef();
    return ComPtr(p);
  }
  // Gives the reference away without releasing it.
  T* Detach() { return std::exchange(p_, nullptr); }
  // Releases what is held and gives the place an out parameter fills.
  void** ReleaseAndGetAddress() {
    Reset();
    return reinterpret_cast<void**>(&p_);
  }
  // The same place, typed, for out parameters of the interface's own type.
  T** Put() {
    Reset();
    return &p_;
  }
  // The object's interface of that id into out (null when it has none).
  template <typename U>
  HRESULT As(REFIID iid, ComPtr<U>* out) const {
    if (!p_) {
      out->Reset();
      return E_POINTER;
    }
    return p_->QueryInterface(iid, out->ReleaseAndGetAddress());
  }

 private:
  T* p_ = nullptr;
};

}  // namespace os
