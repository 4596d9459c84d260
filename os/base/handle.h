// Kernel-object handles of the stand-in layer. Every waitable object
// (mutex, semaphore, event, process, file mapping) derives from KernelObject;
// a HANDLE is a pointer to one. CloseHandle deletes it.
#pragma once
#include <cstdint>

#include "os/base/error.h"
#include "os/base/scoped.h"

namespace os {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // WAIT_OBJECT_0, WAIT_ABANDONED, WAIT_TIMEOUT or WAIT_FAILED (last error set).
  virtual DWORD Wait(DWORD timeout_ms) {
    (void)timeout_ms;
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
};

using HANDLE = KernelObject*;

// Deletes the object; false with ERROR_INVALID_HANDLE for a null handle.
bool CloseHandle(HANDLE handle) noexcept;
DWORD WaitForSingleObject(HANDLE handle, DWORD timeout_ms) noexcept;

// Owns a HANDLE and closes it with CloseHandle.
using ScopedHandle = Scoped<HANDLE, CloseHandle>;

}  // namespace os
