/*
 * Builds BitException values: wide messages are converted to UTF-8 for std::runtime_error, narrow
 * ones are kept as given, and FromWin32 turns a Win32 error number into an HRESULT code.
 */
#include "transfer/bit7z/bitexception.h"

#include "os/base/text.h"

namespace bit7z {

BitException::BitException(const std::wstring& message, HRESULT code)
    : std::runtime_error(os::WideToUtf8(message)), code_(code) {}

BitException BitException::FromWin32(const std::wstring& message, std::uint32_t error) {
  return BitException(message, HResultFromWin32(error));
}

BitException::BitException(const std::string& message, std::int32_t code) : std::runtime_error(message), code_(code) {}

BitException::BitException(const char* message, std::int32_t code) : std::runtime_error(message), code_(code) {}

}  // namespace bit7z
