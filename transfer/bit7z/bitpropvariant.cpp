/*
 * Implements BitPropVariant, an owner of one value in PROPVARIANT layout: each constructor starts
 * from the zeroed empty value and then sets one tag and the matching member. A string gets a BSTR
 * from AllocBstr, which clear later hands to FreeBstr, and moves pass that BSTR on so only one
 * object frees it. The getters check the tag and throw a BitException when it does not match.
 */
#include "transfer/bit7z/bitpropvariant.h"

#include <cwchar>

#include "transfer/bit7z/bitexception.h"

namespace bit7z {

BitPropVariant::BitPropVariant() : PROPVARIANT{} { vt = VT_EMPTY; }

BitPropVariant::BitPropVariant(bool value) : BitPropVariant() {
  vt = VT_BOOL;
  // -1 sets every bit, the PROPVARIANT form of true; getBool accepts any nonzero value.
  boolVal = value ? -1 : 0;
}

BitPropVariant::BitPropVariant(std::uint32_t value) : BitPropVariant() {
  vt = VT_UI4;
  ulVal = value;
}

BitPropVariant::BitPropVariant(std::uint64_t value) : BitPropVariant() {
  vt = VT_UI8;
  uhVal = value;
}

BitPropVariant::BitPropVariant(const std::wstring& value) : BitPropVariant() {
  vt = VT_BSTR;
  bstrVal = AllocBstr(value.c_str(), static_cast<std::uint32_t>(value.size()));
  if (bstrVal == nullptr) {
    // The delegated constructor has already finished, so the destructor runs when this throws;
    // resetting vt first leaves it clearing a plain empty value.
    vt = VT_EMPTY;
    throw BitException("Could not allocate memory for BitPropVariant string", E_FAIL);
  }
}

BitPropVariant::BitPropVariant(const wchar_t* value) : BitPropVariant() {
  vt = VT_BSTR;
  if (value == nullptr) return;  // a string property with a null BSTR
  bstrVal = AllocBstr(value, static_cast<std::uint32_t>(std::wcslen(value)));
  if (bstrVal == nullptr) {
    vt = VT_EMPTY;
    throw BitException("Could not allocate memory for BitPropVariant string", E_FAIL);
  }
}

BitPropVariant::BitPropVariant(const FILETIME& value) : BitPropVariant() {
  vt = VT_FILETIME;
  filetime = value;
}

BitPropVariant::BitPropVariant(BitPropVariant&& other) noexcept : BitPropVariant() { takeFrom(other); }

BitPropVariant& BitPropVariant::operator=(BitPropVariant&& other) noexcept {
  // Without this check a self-move would free the BSTR in clear and then copy the freed pointer
  // back.
  if (this != &other) {
    clear();
    takeFrom(other);
  }
  return *this;
}

BitPropVariant::~BitPropVariant() { clear(); }

void BitPropVariant::takeFrom(BitPropVariant& other) noexcept {
  static_cast<PROPVARIANT&>(*this) = static_cast<const PROPVARIANT&>(other);
  // Nulling the source's pointer leaves it tagged as a string with no BSTR, so its own clear frees
  // nothing.
  if (other.vt == VT_BSTR) other.bstrVal = nullptr;
}

void BitPropVariant::clear() noexcept {
  if (vt == VT_BSTR && bstrVal != nullptr) FreeBstr(bstrVal);
  // uhVal is 8 bytes, the whole union, so every member reads as zero afterwards.
  uhVal = 0;
  wReserved1 = wReserved2 = wReserved3 = 0;
  vt = VT_EMPTY;
}

bool BitPropVariant::getBool() const {
  if (vt != VT_BOOL) throw BitException("BitPropVariant is not a bool", E_FAIL);
  return boolVal != 0;
}

std::wstring BitPropVariant::getString() const {
  if (vt != VT_BSTR) throw BitException("BitPropVariant is not a string", E_FAIL);
  if (bstrVal == nullptr) return {};
  // Uses the BSTR's stored length rather than a terminator, so embedded zero characters are kept.
  return std::wstring(bstrVal, BstrLength(bstrVal));
}

std::uint32_t BitPropVariant::getUInt32() const {
  switch (vt) {
    // Narrower unsigned tags are widened: a VT_UI1 holding 200 returns 200.
    case VT_UI1:
      return bVal;
    case VT_UI2:
      return uiVal;
    case VT_UI4:
    case VT_UINT:
      return ulVal;
    default:
      throw BitException("BitPropVariant is not a 32-bits unsigned integer", E_FAIL);
  }
}

FILETIME BitPropVariant::getFiletime() const {
  if (vt != VT_FILETIME) throw BitException("BitPropVariant is not a FILETIME", E_FAIL);
  return filetime;
}

BitPropVariantType BitPropVariant::type() const {
  switch (vt) {
    case VT_EMPTY:
      return BitPropVariantType::Empty;
    case VT_BOOL:
      return BitPropVariantType::Bool;
    case VT_BSTR:
      return BitPropVariantType::String;
    case VT_UI1:
      return BitPropVariantType::UInt8;
    case VT_UI2:
      return BitPropVariantType::UInt16;
    case VT_UI4:
    case VT_UINT:
      return BitPropVariantType::UInt32;
    case VT_UI8:
      return BitPropVariantType::UInt64;
    case VT_I1:
      return BitPropVariantType::Int8;
    case VT_I2:
      return BitPropVariantType::Int16;
    case VT_I4:
    case VT_INT:
      return BitPropVariantType::Int32;
    case VT_I8:
      return BitPropVariantType::Int64;
    case VT_FILETIME:
      return BitPropVariantType::FileTime;
    default:
      // Any tag not listed above, such as a signed value read through getUInt32's tags, throws
      // here instead of mapping to a default.
      throw BitException("Property type not supported", E_INVALIDARG);
  }
}

}  // namespace bit7z
