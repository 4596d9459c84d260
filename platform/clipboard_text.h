// Text put on the clipboard.
#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "os/shell/clipboard.h"

namespace base::clipboard {
class ClipboardException : public std::runtime_error {
 public:
  ClipboardException(const std::string& message, std::int32_t code) : std::runtime_error(message), code_(code) {}
  std::int32_t code() const { return code_; }

 private:
  std::int32_t code_;
};
}  // namespace base::clipboard

// Closes the clipboard when it was opened and frees the memory block while
// it still holds one. After SetClipboardData accepted the block, the
// clipboard owns it: Release() it then.
class ClipboardLock {
 public:
  ClipboardLock() = default;
  ~ClipboardLock();
  ClipboardLock(const ClipboardLock&) = delete;
  ClipboardLock& operator=(const ClipboardLock&) = delete;

  int opened = 0;
  os::HGLOBAL memory = nullptr;
  void Release() { memory = nullptr; }
};

// Puts text on the clipboard as CF_TEXT (with its NUL). Each failing step
// raises base::clipboard::ClipboardException ("OpenClipboard fail",
// "GlobalAlloc fail", "GlobalLock fail", "GlobalUnlock fail",
// "SetClipboardData fail" with the last error), which is caught here: the
// result is false and *error (when given) receives the exception.
bool CopyTextToClipboard(std::string_view text, std::optional<base::clipboard::ClipboardException>* error = nullptr);
