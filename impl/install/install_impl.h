// The engine base: run state, run control, the weak reference to the front
// end and the notifications that every engine sends.
//
// Threads. The front end owns the engine (shared with the install thread,
// so that an engine left to a detached thread outlives the front end) and
// runs Run on its install thread.
//  - state_: written by the install thread and, for downloading (3), by the
//    downloader's progress thread; an atomic, read from any thread. The
//    final states (8, 100, 101) are stored under state_mutex_ and
//    state_condition_ is broadcast, so WaitForFinalState (the front end's
//    stop, any thread) can wait for the end of a run with a deadline.
//  - run_control_: written by Cancel, Pause and Resume from any thread
//    (front end, IPC dispatch threads) under control_mutex_; Resume and
//    Cancel broadcast control_condition_, on which the download step waits
//    while paused.
//  - the stage time stamps and recovered_: the install thread only.
// No lock is held while a front-end operation runs, so a front end may call
// Cancel, Pause or Resume from inside its handler.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "global_config/exit_code.h"
#include "impl/install/install_interface.h"

enum class RunControl : std::int32_t { kRun = 0, kPaused = 1, kCancelled = 2 };

class InstallImpl {
 public:
  explicit InstallImpl(const std::shared_ptr<IInstallNotify>& notify);
  virtual ~InstallImpl() = default;
  InstallImpl(const InstallImpl&) = delete;
  InstallImpl& operator=(const InstallImpl&) = delete;

  // The whole run, on the install thread; ends in a final state. 0 after
  // NotifyComplete, else what BadExit returned. The front end reads
  // GlobalConfig's error record instead.
  virtual std::int32_t Run() = 0;
  // Any thread.
  virtual void Cancel() = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;

  std::int32_t state() const { return state_.load(); }
  RunControl run_control() const;
  bool IsFinalState() const { return ::IsFinalState(state()); }

  // Waits until the run is in a final state or the deadline has passed;
  // true when it is. Any thread.
  bool WaitForFinalState(std::chrono::steady_clock::time_point deadline) const;

  const std::wstring& unzip_tool_path() const { return unzip_tool_path_; }
  // The number of components of the run; stable once the install stage has
  // begun (the window's close lock reads it then).
  std::size_t component_count() const { return ComponentCount(); }

 protected:
  // A non-final state. A run that has reached a final state keeps it: a
  // progress report that comes late from the downloader's thread must not
  // make a finished run look unfinished to the front end's stop.
  void SetState(InstallState state);
  // Writes the run control under its mutex and wakes its waiters.
  void SetRunControl(RunControl control);
  // Sets the run control to `to` only when it is `from`; true when it did.
  bool ChangeRunControl(RunControl from, RunControl to);
  // Waits on the run control: while it is kPaused, or for at most d until
  // it is kCancelled. Both return true when the run is cancelled.
  bool WaitWhilePaused();
  bool WaitCancelledFor(std::chrono::milliseconds d);
  bool Cancelled() const { return run_control() == RunControl::kCancelled; }

  // Locks the notifier for one call; null once the front end has gone.
  std::shared_ptr<IInstallNotify> Notifier() const { return notify_.lock(); }
  void Notify(const InstallStateInfo& info) const;
  // Publishes a status to the SDK process and "install_states.db" with the
  // run's package and source (GlobalConfig install_action, sdk_product,
  // app_id, rid).
  void PublishStatus(std::string_view status, float percent = 0, const std::string& completed = "",
                     const std::string& total = "") const;

  // The number of components of the run (NotifyInstalling's percent).
  virtual std::size_t ComponentCount() const { return 0; }

  // The notifications; each logs its own name first.
  // State 1, the start time, the toast when "show-install-tips" is set.
  void NotifyStart();
  // State 5; "BeginInstall"; "installer_install_start".
  void NotifyInstallStart();
  // State 6; "Installing"; "engine_install" for the virtualization engine;
  // the front end gets the type, (index + 1) / count x 100 and the count.
  void NotifyInstalling(std::uint64_t index, std::int32_t component_type);
  // State 7; "Installed"; the install stage's duration reported.
  void NotifyInstallEnd();
  // Final 8. The error record is left as it is: a step that recovered
  // stored nothing, and a stop that gave up on this run keeps its 103.
  void NotifyComplete();
  // Final 100; "error" before the install stage, else "InstallError".
  void NotifyError();
  // Final 101; "removed".
  void NotifyCancel();
  // The single failure exit and the one place where a run's outcome enters
  // GlobalConfig's error record: logs the reason, stores the failed step's
  // result (over the details of failures the run recovered from), clears
  // what the product keys hold except what start-up reads (only when the
  // platform was not installed as the process started; never on the repair
  // path), sets the run duration and ends in 101 for exit code 102, else in
  // 100. Returns the exit code stored.
  std::int32_t BadExit(std::string_view message, const StepResult& failure);
  // Keeps the details a recovered step's result carries (its exit code is
  // a success): the error report of a later failure sends them where that
  // failure has none of its own.
  void NoteRecovered(const StepResult& result) { recovered_.Merge(result); }

  // Stage time stamps, steady clock in ns.
  std::int64_t install_stage_start_ns_ = 0;
  std::int64_t component_install_start_ns_ = 0;
  std::int64_t download_stage_start_ns_ = 0;
  std::int64_t component_download_start_ns_ = 0;

 private:
  // The details noted by NoteRecovered (install thread only).
  StepResult recovered_;
  // Stores a final state under the state mutex and broadcasts it.
  void SetFinalState(InstallState state);

  std::weak_ptr<IInstallNotify> notify_;
  std::atomic<std::int32_t> state_{0};
  mutable std::mutex control_mutex_;
  std::condition_variable control_condition_;
  RunControl run_control_ = RunControl::kRun;
  mutable std::mutex state_mutex_;
  mutable std::condition_variable state_condition_;
  std::wstring unzip_tool_path_;
};

// Steady clock now, in ns.
std::int64_t SteadyNowNs();

// The product keys (HKLM and HKCU) after a failed run: every value and
// sub-key goes except what start-up reads on the next run ("api_debug_mode",
// the channel stamp "ChannelId" and "InstallSource", and the "Env" sub-key
// with the device id "svid").
void ClearProductKeysAfterFailure();
