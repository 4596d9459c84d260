/*
 * Starts a file with the shell's "open" verb, optionally waits for the process handle it returns,
 * and reports what happened as a ProcessRunResult. ShellExecuteAndWait folds that result into one
 * number. ShellOpenAndWait fixes the call to a normal window, waiting, and a 5000 ms limit. An
 * exception thrown on the way becomes a start error, so none leaves these functions.
 */
#include "platform/shell_start.h"

#include <optional>

#include "os/base/handle.h"
#include "os/base/text.h"
#include "os/kernel/process.h"
#include "platform/logger.h"

ProcessRunResult ShellExecuteAndWaitEx(const std::wstring& file, const std::wstring& parameters, bool wait,
                                       const std::wstring& directory, int show, std::uint32_t timeout_ms) {
  ProcessRunResult result;
  try {
    os::SHELLEXECUTEINFOW info;
    info.cbSize = 112;
    // The process handle is requested only when waiting. A call with wait false therefore takes
    // the early return on an empty hProcess, with has_process false, which Folded reports as 0.
    info.fMask = os::SEE_MASK_FLAG_NO_UI | (wait ? os::SEE_MASK_NOCLOSEPROCESS : 0);
    info.lpVerb = L"open";
    info.lpFile = file;
    info.lpParameters = parameters;
    info.lpDirectory = directory;
    info.nShow = show;
    if (!os::ShellExecuteExW(&info)) {
      result.start_error = os::LastError();
      // A failed start with no recorded error still needs a nonzero start_error, because 0 means
      // the program started.
      if (result.start_error == 0) result.start_error = os::ERROR_INTERNAL_ERROR;
      return result;
    }
    if (!info.hProcess) return result;
    result.has_process = true;
    os::ScopedHandle process(info.hProcess);
    os::DWORD w = os::WaitForSingleObject(process.get(), timeout_ms);
    std::optional<os::DWORD> status = os::GetProcessExitStatus(process.get());
    // Closing the handle does not end the child. The exit status was read before the close.
    process.reset();
    if (w == os::WAIT_OBJECT_0 && status) {
      result.exit_code = *status;
    } else {
      // Still running (or the wait failed): the child is left running.
      result.timed_out = true;
      KLOG("ShellExecuteAndWait: {} still running after {} ms", os::WideToUtf8(file), timeout_ms);
    }
  } catch (...) {
    // Partial fields are discarded, so after an exception the caller sees only a start error.
    result = ProcessRunResult{};
    result.start_error = os::ERROR_NOT_ENOUGH_MEMORY;
  }
  return result;
}

std::uint32_t ShellExecuteAndWait(const std::wstring& file, const std::wstring& parameters, bool wait,
                                  const std::wstring& directory, int show, std::uint32_t timeout_ms) {
  return ShellExecuteAndWaitEx(file, parameters, wait, directory, show, timeout_ms).Folded();
}

std::uint32_t ShellOpenAndWait(const std::wstring& file, const std::wstring& parameters,
                               const std::wstring& directory) {
  return ShellExecuteAndWait(file, parameters, true, directory, os::SW_SHOWNORMAL, 5000);
}
