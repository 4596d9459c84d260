// Process, mutex and resource helpers shared by the start-up, the install
// engine, the windows and the telemetry: embedded resources to files,
// processes by executable name, the module folder, a process's CPU share,
// the user's locale, named mutexes held for the life of the process, shell
// and un-elevated starts with waits, regsvr32, and one-time registry flags.
// None of these throws; each reports failure through its result.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "os/base/handle.h"
#include "os/kernel/resources.h"

// Writes resource <type>/<name> of module to target (the parent folder is
// created when missing; an existing file is replaced as a whole, so a
// program that still maps the old file keeps reading the old bytes).
// 0 on success, else a Windows error code, and never 0 for a failure:
// ERROR_INVALID_PARAMETER for a missing argument,
// ERROR_RESOURCE_TYPE_NOT_FOUND / ERROR_RESOURCE_NAME_NOT_FOUND for a missing
// resource, ERROR_RESOURCE_DATA_NOT_FOUND for an empty one, the file
// system's error for the file.
std::int32_t ExtractResourceToFile(os::HMODULE module, const os::ResourceName& name, const std::wstring& target,
                                   const std::wstring& type);

// Handles of every running process whose executable name equals name
// without case (a script counts by its own file name). The caller closes
// them. Empty for an empty name.
std::vector<os::HANDLE> OpenProcessesByName(const std::wstring& name);
// The id of the first such process (lowest id), 0 when none.
std::uint32_t FindProcessIdByName(const std::wstring& name);

// The folder of the module that contains this code, empty on failure.
std::wstring GetCurrentModuleDir();

// CPU share of one process over the interval between two samples, as a
// percentage of the whole machine (all processors together).
struct ProcessCpuUsage {
  std::uint64_t last_system_kernel = 0;
  std::uint64_t last_system_user = 0;
  std::uint64_t last_process_kernel = 0;
  std::uint64_t last_process_user = 0;
  std::uint16_t percent = 0xFFFF;  // -1: no percentage yet
  std::uint64_t last_sample_tick = 0;
  std::atomic<std::int32_t> busy{0};
  std::uint32_t process_id = 0;

  explicit ProcessCpuUsage(std::uint32_t pid = 0) : process_id(pid) {}
  ProcessCpuUsage(const ProcessCpuUsage&) = delete;
  ProcessCpuUsage& operator=(const ProcessCpuUsage&) = delete;

  // Samples when no other thread is sampling and more than 250 ms passed
  // since the last sample; returns the stored percent (0xFFFF until two
  // samples exist).
  std::uint16_t Sample();
};

// ISO 3166 country of the user's locale ("US"), or "DEFAULT_VALUE".
std::wstring GetLocaleCountryCode();
// ISO 639 language, "-", country ("en-US"); a part that cannot be read is
// "DEFAULT_VALUE".
std::wstring GetLocaleName();

// Named mutexes held by this process: full name (with any "Global\" prefix)
// -> handle. Touched only under g_named_mutex_lock.
extern std::map<std::string, os::HANDLE> g_named_mutex_handles;
extern std::mutex g_named_mutex_lock;

// Takes the named mutex ("Global\" + name when global) and keeps it until
// ReleaseNamedMutex or the end of the process. True when another holder has
// it (or this process holds it already, or it cannot be taken at all: the
// single-instance guard fails safe), false when this process now holds it.
// A mutex whose holder died (abandoned) is taken over.
bool HoldNamedMutex(const std::string& name, bool global);
// True when this process held that mutex and has now released it.
bool ReleaseNamedMutex(const std::string& name, bool global);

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
std::uint32_t ShellOpenAndWait(const std::wstring& file, const std::wstring& parameters,
                               const std::wstring& directory);

// Starts exe un-elevated (see os::CreateProcessUnelevatedW: the child runs
// with KELVARS_ELEVATED=0) with the command line "\"exe\" arguments", waits
// up to 5000 ms and stores the exit code (259 while it still runs) through
// exit_code when given. 0 when it started, ERROR_FILE_NOT_FOUND (2) when exe
// does not exist, else the start error. Never throws.
std::uint32_t RunUnelevatedAndWait(const std::wstring& exe, const std::wstring& arguments,
                                   std::uint32_t* exit_code);

// Runs "regsvr32 /s \"path\"" hidden and waits up to timeout_ms (default:
// no limit; a registration still running then is left to run). This machine
// has no COM registry: "regsvr32" is whatever program the machine provides
// under that name (the machine's C:\Windows\System32, or the host PATH).
// Its exit code, or 0xFFFFFFFF when there is none or it did not start.
std::uint32_t RunRegsvr32(const std::wstring& path, std::uint32_t timeout_ms = 0xFFFFFFFFu);

// A one-time flag: REG_QWORD <name> under <product key>\Mark in
// HKEY_CURRENT_USER (the product key of MultiInst, taken at construction);
// set means non-zero.
class RegistryMark {
 public:
  explicit RegistryMark(std::wstring name);
  bool IsSet() const;
  bool Set() const;
  const std::wstring& name() const { return name_; }
  const std::wstring& key() const { return key_; }

 private:
  std::wstring name_;
  std::wstring key_;
};
