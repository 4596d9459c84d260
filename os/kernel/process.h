// Processes of the emulated machine.
//
// A program is started from a Windows command line. The program file is the
// application path when one is given, else the first argument of the command
// line (split by CommandLineToArgv). It is a Windows-form path on a mapped
// drive ("C:\Program Files\x\Setup.exe"); a relative path is taken from the
// current folder; a bare name without folder ("regsvr32", "wmic") is looked
// up, with and without ".exe", in the running program's folder, then in the
// machine's system folder (C:\Windows\System32 on the mapped C: drive, where
// tests and fixtures put stand-ins of system tools), then on the host PATH.
// The file must be executable on the host: an ELF program or a script with a
// "#!" line. The child's argv is the command line split by the Windows rules;
// argv[0] is the program's Windows path as written on the command line.
//
// Every child gets KELVARS_MACHINE_ROOT (this machine), runs in a process
// group of its own (so that ending it also ends the helpers a script
// started), and inherits the other environment variables. Windows have no
// meaning here: "hidden" is accepted and recorded, nothing else.
//
// A process HANDLE is a KernelObject: WaitForSingleObject waits for the end,
// CloseHandle closes the handle without affecting the process (a child that
// nobody waits for is reaped in the background). Exit codes are the host's
// 8-bit exit statuses (0..255); a process ended by a signal reports
// 128 + the signal number, one ended by TerminateProcess the code given there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/base/handle.h"

namespace os {

// Show commands (accepted, without effect on this machine).
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;

// Access rights of OpenProcess (accepted; every handle may do everything the
// host allows).
inline constexpr DWORD PROCESS_TERMINATE = 0x0001;
inline constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
inline constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
inline constexpr DWORD SYNCHRONIZE = 0x00100000;
inline constexpr DWORD PROCESS_ALL_ACCESS = 0x001FFFFF;

// ShellExecuteExW: no association for the file or URL scheme.
inline constexpr DWORD ERROR_NO_ASSOCIATION = 1155;

struct ProcessStartOptions {
  // Working folder of the child (Windows form); empty = this process's.
  std::wstring working_dir;
  // SW_HIDE or a shown state; no effect beyond being accepted.
  bool hidden = false;
  // Standard output and error: inherited from this process, or /dev/null.
  // (Captured output: RunCommandCapture.) Standard input is always /dev/null
  // unless inherit_stdio is set.
  bool inherit_stdio = true;
  // Extra environment variables of the child (UTF-8 name, value); they
  // replace inherited ones of the same name.
  std::vector<std::pair<std::string, std::string>> environment;
};

// Starts a program. application may be empty (the program is the first
// argument of command_line). Returns the process handle and sets *process_id,
// or null with the last error set: ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND
// (no such file), ERROR_ACCESS_DENIED (not executable, or a folder),
// ERROR_BAD_FORMAT (neither a host program nor a "#!" script),
// ERROR_DIRECTORY (bad working folder), ERROR_INVALID_PARAMETER (empty
// command line). Never throws.
HANDLE CreateProcessW(std::wstring_view application, std::wstring_view command_line,
                      const ProcessStartOptions& options = {}, DWORD* process_id = nullptr) noexcept;

// "Start un-elevated": as CreateProcessW, with KELVARS_ELEVATED=0 in the
// child's environment, so that the child and everything it starts count as
// not elevated (os::IsElevated) and are refused writes that need elevation.
// The host user of the child is not changed: an installer running as root
// keeps the file access it needs to hand files to its children.
HANDLE CreateProcessUnelevatedW(std::wstring_view application, std::wstring_view command_line,
                                const ProcessStartOptions& options = {}, DWORD* process_id = nullptr) noexcept;

// A handle to a running process of this host (any process, not only our
// children); null with ERROR_INVALID_PARAMETER when there is none.
HANDLE OpenProcess(DWORD desired_access, bool inherit, DWORD process_id) noexcept;

DWORD GetProcessId(HANDLE process) noexcept;

// STILL_ACTIVE (259) while the process runs. Because an exit code may itself
// be 259, callers that must tell the two apart use GetProcessExitStatus.
bool GetExitCodeProcess(HANDLE process, DWORD* exit_code) noexcept;
// The exit code once the process has ended, nothing while it runs (and
// nothing for a process that is not our child and whose code is unknown
// after its end: its exit code reads as 0 then).
std::optional<DWORD> GetProcessExitStatus(HANDLE process) noexcept;

// Ends the process (and its process group when it is our child) with SIGKILL;
// its exit code becomes exit_code. True when the signal was sent or the
// process had already ended.
bool TerminateProcess(HANDLE process, DWORD exit_code) noexcept;

// Times in 100-ns units: creation and exit as FILETIME (exit 0 while
// running), kernel and user as durations.
bool GetProcessTimes(HANDLE process, std::uint64_t* creation, std::uint64_t* exit, std::uint64_t* kernel,
                     std::uint64_t* user) noexcept;
// Machine-wide times of all processors in 100-ns units; kernel includes
// idle, as on Windows.
bool GetSystemTimes(std::uint64_t* idle, std::uint64_t* kernel, std::uint64_t* user) noexcept;

// Private (anonymous, written) memory of the process in KiB; 0 when unknown.
std::uint64_t GetProcessPrivateKB(HANDLE process) noexcept;
// The Windows path of the process's image (for a script: the script file);
// empty when unknown.
std::wstring GetProcessImagePath(HANDLE process) noexcept;

// One running process. The image name is what Windows would call the
// executable file name: the file name of the script for a "#!" script, else
// the file name of the host program.
struct ProcessEntry {
  DWORD process_id = 0;
  DWORD parent_process_id = 0;
  std::wstring image_name;
  std::wstring image_path;  // Windows form (Z:\... for host files)
  // Other names the process answers to: the file name of its argv[0].
  std::wstring argv0_name;
};

// A snapshot of the running processes of this machine, in ascending process
// id. A process belongs to the machine whose root its environment names
// (KELVARS_MACHINE_ROOT, else the default root of its XDG_DATA_HOME or
// HOME), as every program of the layer decides its root; processes of other
// machine roots, and those whose environment cannot be read, are not
// listed. Ended processes not yet reaped are left out.
std::vector<ProcessEntry> EnumProcesses() noexcept;
// The processes whose image name or argv[0] file name equals name ignoring
// case ("setup.exe" finds "Setup.exe").
std::vector<ProcessEntry> FindProcessesByName(std::wstring_view name) noexcept;

// Runs a command line with standard output and error captured together
// (standard input /dev/null), reading while the child runs, so any amount of
// output works. At the time limit the command (and its process group) is
// ended and timed_out is set. At most max_output bytes are kept (the rest is
// read and dropped, truncated set).
struct CommandCapture {
  bool started = false;
  DWORD start_error = ERROR_SUCCESS;  // last error of the start when !started
  bool timed_out = false;
  bool truncated = false;
  DWORD exit_code = 0;  // valid when started && !timed_out
  std::string output;
};
CommandCapture RunCommandCapture(std::wstring_view command_line, DWORD timeout_ms, std::size_t max_output = 16u << 20,
                                 const ProcessStartOptions& options = {}) noexcept;

// ShellExecuteExW with the verb "open" (or no verb). lpFile is
//  - a URL "scheme://...": the command line is the default value of
//    HKEY_CLASSES_ROOT\<scheme>\shell\open\command in the machine's registry
//    with "%1" (and "%L") replaced by the URL (the URL is appended quoted when
//    the command has no placeholder), then lpParameters; no such key gives
//    ERROR_NO_ASSOCIATION;
//  - otherwise a program (as for CreateProcessW; a bare name is searched),
//    run with lpParameters as the rest of its command line.
// Other verbs give ERROR_NOT_SUPPORTED; a file that exists but is not a
// program gives ERROR_NO_ASSOCIATION. With SEE_MASK_NOCLOSEPROCESS the
// process handle is returned in hProcess. nShow SW_HIDE starts it hidden.
inline constexpr DWORD SEE_MASK_NOCLOSEPROCESS = 0x00000040;
inline constexpr DWORD SEE_MASK_FLAG_NO_UI = 0x00000400;
struct SHELLEXECUTEINFOW {
  DWORD cbSize = 112;
  DWORD fMask = 0;
  std::wstring lpVerb;
  std::wstring lpFile;
  std::wstring lpParameters;
  std::wstring lpDirectory;
  int nShow = SW_SHOWNORMAL;
  HANDLE hProcess = nullptr;
};
// False with the last error set on failure. Never throws.
bool ShellExecuteExW(SHELLEXECUTEINFOW* info) noexcept;

// The host path of the program file a command line's application or first
// argument names, found as CreateProcessW finds it; empty with the last error
// set when there is none. (Exposed for callers that test for a program.)
std::filesystem::path ResolveProgramPath(std::wstring_view program) noexcept;

}  // namespace os
