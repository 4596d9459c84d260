// The one failure type of the archive layer.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

#include "transfer/bit7z/com.h"

namespace bit7z {

class BitException : public std::runtime_error {
 public:
  // A wide message with an HRESULT, stored as given.
  BitException(const std::wstring& message, HRESULT code);
  // A wide message with a Win32 error number, converted to an HRESULT.
  static BitException FromWin32(const std::wstring& message, std::uint32_t error);
  // A narrow (UTF-8) message with a code, both stored as given.
  BitException(const std::string& message, std::int32_t code);
  BitException(const char* message, std::int32_t code);

  std::int32_t getErrorCode() const noexcept { return code_; }

 private:
  std::int32_t code_;
};

}  // namespace bit7z
