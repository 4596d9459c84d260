// The layer's owner of one property value, in PROPVARIANT layout so that
// arrays of it can be handed to the codec.
#pragma once
#include <cstdint>
#include <string>

#include "transfer/bit7z/com.h"

namespace bit7z {

enum class BitPropVariantType {
  Empty = 0,
  Bool,
  String,
  UInt8,
  UInt16,
  UInt32,
  UInt64,
  Int8,
  Int16,
  Int32,
  Int64,
  FileTime,
};

// BSTR helpers. They use the allocator of a loaded codec library, or one of
// the same layout while none is loaded.
BSTR AllocBstr(const wchar_t* text, std::uint32_t length);
void FreeBstr(BSTR text);
std::uint32_t BstrLength(BSTR text);

class BitPropVariant : public PROPVARIANT {
 public:
  BitPropVariant();
  explicit BitPropVariant(bool value);
  explicit BitPropVariant(std::uint32_t value);
  explicit BitPropVariant(std::uint64_t value);
  explicit BitPropVariant(const std::wstring& value);
  explicit BitPropVariant(const wchar_t* value);
  explicit BitPropVariant(const FILETIME& value);
  BitPropVariant(const BitPropVariant&) = delete;
  // Takes over the content of other; a BSTR is moved, other's pointer nulled.
  BitPropVariant(BitPropVariant&& other) noexcept;
  BitPropVariant& operator=(BitPropVariant&& other) noexcept;
  BitPropVariant& operator=(const BitPropVariant&) = delete;
  ~BitPropVariant();

  bool isEmpty() const { return vt == VT_EMPTY; }
  bool isString() const { return vt == VT_BSTR; }
  bool isUInt32() const { return vt == VT_UI1 || vt == VT_UI2 || vt == VT_UI4 || vt == VT_UINT; }

  bool getBool() const;
  std::wstring getString() const;
  std::uint32_t getUInt32() const;
  FILETIME getFiletime() const;
  BitPropVariantType type() const;

  void clear() noexcept;

 private:
  void takeFrom(BitPropVariant& other) noexcept;
};
static_assert(sizeof(BitPropVariant) == sizeof(PROPVARIANT));

}  // namespace bit7z
