// GlobalConfig: the one process-wide configuration record of the installer,
// reached through g_global_config. It holds five parts, each a struct with
// its own threading rule written where its members are: the parsed options
// (ConfigOptions), the chosen folders (InstallFolders), the error record
// (ErrorRecord), what the run records while it goes (RunRecord) and the
// installer window's state (WindowState); and the experiment id under the
// record's own mutex (GetExpId / SetExpId).
//
// Built before the entry point (defaults, options registered, the process's
// command line parsed) and completed once by GlobalConfig::Init at start-up.
//
// Two kinds of member, in every part:
//  - Set only by construction and Init, on the main thread, before any other
//    thread of the program starts, and never written afterwards: plain
//    members; any thread reads them freely.
//  - Written later by the install thread or the UI thread while others read
//    them: atomics for numbers and flags, Shared<> for everything else.
//    Every read sees a whole value that some writer stored; a
//    read-modify-write goes through Shared<>::Update.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "global_config/cmdline_parser.h"
#include "global_config/exit_code.h"
#include "global_config/install_params.h"

// One carousel image of the installer window; the window fills ready and
// local_path once the image is fetched.
struct CarouselEntry {
  bool ready = false;
  std::string url;
  std::wstring local_path;
};

// A member that one thread writes while others read it: every access takes
// the member's own lock, so readers get whole values. Get() and the
// conversion return a copy. The functions given to Update and Read run under
// the lock: they must not touch another Shared<> member or log.
template <class T>
class Shared {
 public:
  Shared() = default;
  explicit Shared(T value) : value_(std::move(value)) {}
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  T Get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  operator T() const { return Get(); }

  void Set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  Shared& operator=(T value) {
    Set(std::move(value));
    return *this;
  }

  // Runs f(T&) under the lock (read-modify-write); returns f's result.
  template <class F>
  auto Update(F&& f) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(value_);
  }
  // Runs f(const T&) under the lock, to read a part without copying the
  // whole; returns f's result (by value).
  template <class F>
  auto Read(F&& f) const {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(std::as_const(value_));
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

// The per-download parameters and what the command line gives. All plain
// members are set by construction and Init only. params is written whole by
// Init; afterwards the install thread sets its kelvars_main_version from
// the update reply.
struct ConfigOptions {
  Shared<InstallParams> params;
  cmdline::parser parser;
  bool full_install = false;
  bool disable_self_update = false;
  bool show_install_tips = false;
  std::string sdk_product;
  std::int32_t install_ui = 0;
  std::int32_t engine_type = 0;
  std::int32_t install_action = 0;
  std::string install_source;
  std::string report_source;
  std::string rid;
  std::string window_config;
};

// The folders of the install. The drive letters are set by Init only; the
// three folders are chosen by Init and may be changed afterwards by the
// installer window's folder choice (UI thread) while the engine reads them.
struct InstallFolders {
  wchar_t ssd_drive_letter = 0;
  std::vector<wchar_t> ssd_drives;
  Shared<std::wstring> download_directory;
  Shared<std::wstring> install_root;
  Shared<std::wstring> data_root;
};

// The process's outcome: the exit code and the details of the failure that
// set it, as the error report sends them (global_config/exit_code.h names
// the codes and says who stores them). Written only through Store and
// ReplaceExitCode: by the engine's failure exit (the install thread), the
// front end's stop (any thread) and start-up (main thread); read from any
// thread, member by member.
struct ErrorRecord {
  // The result's exit code and every detail it carries; details it does
  // not carry keep their values.
  void Store(const StepResult& result);
  // Sets the exit code to `to` only when it is `from`; true when it did.
  bool ReplaceExitCode(std::int32_t from, std::int32_t to);

  std::atomic<std::int32_t> exit_code{0};
  std::atomic<std::int32_t> detail_code_0{0};
  std::atomic<std::int32_t> detail_code_1{0};
  std::atomic<std::int32_t> detail_code_2{0};
  std::atomic<std::int32_t> detail_code_3{0};
  Shared<std::string> error_message;
  Shared<std::string> error_message_1;
};

// What the engine records while it runs (install thread), read by the
// reports from any thread.
struct RunRecord {
  Shared<std::string> current_component;
  std::atomic<std::int64_t> install_elapsed{0};     // 100-ns units
  std::atomic<std::int64_t> install_start_time{0};  // 100-ns units since 1970
};

// The installer window's state: carousel_entries is built by Init from the
// parameters and filled in by the window (UI thread); the flags are the
// user's choices (UI thread), read by the front end and the reports.
struct WindowState {
  std::atomic<bool> authorize_selected{false};
  Shared<std::vector<CarouselEntry>> carousel_entries;
  std::atomic<bool> desktop_link_touched{false};
};

class GlobalConfig {
 public:
  // Defaults, the 22 options, and a parse of this process's command line.
  GlobalConfig();
  // The same with given arguments (the first is the program).
  explicit GlobalConfig(const std::vector<std::wstring>& args);
  GlobalConfig(const GlobalConfig&) = delete;
  GlobalConfig& operator=(const GlobalConfig&) = delete;

  // The start-up step, once, on the main thread: the parameter block of the
  // own program file and "from-source", the install path choice, the
  // command-line options, rid, and on a first install the registry stamps
  // "ChannelId" and "InstallSource".
  void Init();
  // Init reading the parameter block of the given program file (Windows
  // path) instead of the own one; platform_installed, when given, stands in
  // for IsPlatformInstalled() (tests, and callers that already know).
  void InitFrom(const std::wstring& program_path, std::optional<bool> platform_installed = std::nullopt);

  // The experiment id of the update reply: written by the install thread,
  // read by the reports from any thread, both under the record's mutex.
  std::string GetExpId() const;
  void SetExpId(std::string exp_id);

  // A copy of the parameters (one lock, a consistent record).
  InstallParams Params() const { return options.params.Get(); }

  ConfigOptions options;
  InstallFolders folders;
  ErrorRecord error;
  RunRecord run;
  WindowState window;

 private:
  mutable std::mutex mutex_;  // guards exp_id_ only
  std::string exp_id_;
};

// The one GlobalConfig, set before the entry point and never changed.
extern GlobalConfig* const g_global_config;

// Copies the given command-line options into the record (options win over
// the parameter block and the path choice). An empty "download-directory"
// is ignored: it never wipes the chosen folder.
void ParseCmd(GlobalConfig& config);

// The predicates over g_global_config. IsPlatformInstalled,
// CheckBrandCodeStoreUi and NeedReinstall keep the answer of their first
// call for the rest of the process.
bool IsPlatformInstalled();
void CheckBrandCodeStoreUi();
bool NeedReinstall();
bool ShouldInstallTargetApp();
bool IsSourcePcvxqSdk();
std::wstring GetStoreUiDllPath();

// The same, computed afresh from what is given (the ones above use these).
bool StoreUiFlagNow(bool platform_installed);
bool ShouldInstallTargetApp(const InstallParams& params);
bool IsSourcePcvxqSdk(const InstallParams& params);

// The "ChannelId" value written on a first install. Peers read the REG_QWORD
// and use its low 32 bits, so every id below 2^32 is stored as it is (ids
// from 2^31 on included: they are read back unsigned). An id of 2^32 or more
// has no 32-bit form: it is stored whole instead of being cut into another,
// wrong id.
std::uint64_t ChannelIdToStore(std::uint64_t channel_id);
