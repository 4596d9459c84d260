/*
 * Both functions reject a null handle with ERROR_INVALID_HANDLE; otherwise CloseHandle deletes the
 * object and WaitForSingleObject calls its virtual Wait.
 */
#include "os/base/handle.h"

namespace os {

bool CloseHandle(HANDLE handle) noexcept {
  if (!handle) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  delete handle;
  return true;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD timeout_ms) noexcept {
  if (!handle) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  try {
    return handle->Wait(timeout_ms);
  } catch (...) {
    SetLastError(ERROR_INTERNAL_ERROR);
    return WAIT_FAILED;
  }
}

}  // namespace os
