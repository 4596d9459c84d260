// Shell starts ("open" of a program or a URL) with their waits. Never throws.
#pragma once
#include <cstdint>
#include <string>

// The outcome of a start-and-wait, with its cases apart: start error, no
// process handle, still running at the time-out, or the exit code.
struct ProcessRunResult {
  std::uint32_t start_error = 0;  // 0 when the program started
  bool has_process = false;       // a process handle came back (waited)
  bool timed_out = false;         // still running at the time-out
  std::uint32_t exit_code = 0;    // valid when has_process && !timed_out
  // The single number of ShellExecuteAndWait: the start error, 0 without a
  // process, 259 (STILL_ACTIVE) at the time-out, else the exit code.
  std::uint32_t Folded() const {
    if (start_error != 0) return start_error;
    if (!has_process) return 0;
    if (timed_out) return 259;  // STILL_ACTIVE
    return exit_code;
  }
};

// Opens file with the shell's "open" verb (a program, or a URL handled by
// the program the registry names for its scheme). With wait: waits up to
// timeout_ms (0xFFFFFFFF: no limit) and never ends the child.
ProcessRunResult ShellExecuteAndWaitEx(const std::wstring& file, const std::wstring& parameters, bool wait,
                                       const std::wstring& directory, int show, std::uint32_t timeout_ms);
// The same folded into one number (see ProcessRunResult::Folded). A child
// that exits with 259 or with a Windows error's number is indistinguishable
// here: callers that must tell them apart use ShellExecuteAndWaitEx.
std::uint32_t ShellExecuteAndWait(const std::wstring& file, const std::wstring& parameters, bool wait,
                                  const std::wstring& directory, int show, std::uint32_t timeout_ms);
// Open, shown normally, waiting up to 5000 ms.
std::uint32_t ShellOpenAndWait(const std::wstring& file, const std::wstring& parameters, const std::wstring& directory);
