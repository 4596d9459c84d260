/*
 * Starts child programs, waits for them and turns every outcome into a numeric code rather than an
 * exception. RunUnelevatedAndWait checks that the file exists first, and it reports a successful
 * start as 0 even when the child outlives its wait. RunRegsvr32 returns the child's own exit code.
 * Both close the process handle before they return, and both leave a child that is still running
 * alone.
 */
#include "platform/process_start.h"

#include "os/base/error.h"
#include "os/base/handle.h"
#include "os/base/text.h"
#include "os/file/file.h"
#include "os/kernel/process.h"
#include "platform/logger.h"

std::uint32_t RunUnelevatedAndWait(const std::wstring& exe, const std::wstring& arguments, std::uint32_t* exit_code) {
  try {
    // A missing file or path is the expected case and is not logged; any other attribute failure
    // is logged, and both map to ERROR_FILE_NOT_FOUND.
    if (os::GetFileAttributesW(exe) == os::INVALID_FILE_ATTRIBUTES) {
      const os::DWORD error = os::LastError();
      if (error != os::ERROR_FILE_NOT_FOUND && error != os::ERROR_PATH_NOT_FOUND)
        KLOG("RunUnelevatedAndWait: cannot test {}: error {}", os::WideToUtf8(exe), error);
      return os::ERROR_FILE_NOT_FOUND;
    }
    // The exe is quoted so a path with spaces stays one token: C:\A B\x.exe with arguments /q
    // gives "C:\A B\x.exe" /q.
    std::wstring command_line = L"\"" + exe + L"\" " + arguments;
    os::HANDLE process = os::CreateProcessUnelevatedW(exe, command_line);
    if (!process) {
      std::uint32_t err = os::LastError();
      // A failed start with no last error still gives a non-zero code, so 0 keeps meaning started.
      return err != 0 ? err : os::ERROR_INTERNAL_ERROR;
    }
    // A timeout is only logged; the exit code read below is then STILL_ACTIVE.
    os::DWORD w = os::WaitForSingleObject(process, 5000);
    if (w != os::WAIT_OBJECT_0) KLOG("RunUnelevatedAndWait: {} still running after 5000 ms", os::WideToUtf8(exe));
    if (exit_code) {
      os::DWORD code = os::STILL_ACTIVE;
      os::GetExitCodeProcess(process, &code);
      *exit_code = code;
    }
    os::CloseHandle(process);
    return 0;
  } catch (...) {
    // Any exception, such as a failing string allocation, maps to ERROR_NOT_ENOUGH_MEMORY.
    return os::ERROR_NOT_ENOUGH_MEMORY;
  }
}

std::uint32_t RunRegsvr32(const std::wstring& path, std::uint32_t timeout_ms) {
  try {
    std::wstring command_line = L"regsvr32 /s \"" + path + L"\"";
    os::ProcessStartOptions options;
    options.hidden = true;
    os::HANDLE process = os::CreateProcessW(L"", command_line, options);
    if (!process) {
      KLOG("RunRegsvr32: regsvr32 did not start, error {}", os::LastError());
      return 0xFFFFFFFFu;
    }
    // The wait result is not used: after a timeout the code read next is STILL_ACTIVE, and that
    // value is returned.
    os::WaitForSingleObject(process, timeout_ms);
    os::DWORD code = 0;
    os::GetExitCodeProcess(process, &code);
    os::CloseHandle(process);
    return code;
  } catch (...) {
    return 0xFFFFFFFFu;
  }
}
