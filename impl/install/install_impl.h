// The engine base: run state, run control and the weak reference to the
// front end. The front end owns the engine and runs Run on its install
// thread; Cancel, Pause and Resume may come from any thread.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "impl/install/install_interface.h"

enum class RunControl : std::int32_t { kRun = 0, kPaused = 1, kCancelled = 2 };

class InstallImpl {
 public:
  explicit InstallImpl(const std::shared_ptr<IInstallNotify>& notify);
  virtual ~InstallImpl() = default;
  InstallImpl(const InstallImpl&) = delete;
  InstallImpl& operator=(const InstallImpl&) = delete;

  // The whole run, on the install thread; ends in a final state.
  virtual bool Run() = 0;
  virtual void Cancel();
  virtual void Pause();
  virtual void Resume();

  std::int32_t state() const;
  RunControl run_control() const;
  bool IsFinalState() const;

  // The final states are stored under this mutex and the condition is
  // broadcast; the front end's stop waits on it.
  std::mutex& state_mutex() { return state_mutex_; }
  std::condition_variable& state_condition() { return state_condition_; }
  // IsFinalState for a caller that holds state_mutex() (a condition wait).
  bool IsFinalStateHeld() const { return ::IsFinalState(state_); }

  const std::wstring& unzip_tool_path() const { return unzip_tool_path_; }

 protected:
  // Stores the state (broadcasting the condition) without notifying.
  void SetState(InstallState state);
  // Locks the notifier for one call; null once the front end has gone.
  std::shared_ptr<IInstallNotify> Notifier() const { return notify_.lock(); }
  void Notify(const InstallStateInfo& info) const;

  // The engine's start notice (state 1, install_start_time, the toast when
  // "show-install-tips" is set, the front end told).
  void NotifyStart();
  // Stores the exit code and ends the run in state 100.
  void NotifyError(std::int32_t code);
  void NotifyCancel();
  void NotifyComplete();
  // State 5 (install-stage start), 6 (one component, with its share of the
  // list) and 7 (install stage done), each published and reported.
  void NotifyInstallStart();
  void NotifyInstalling(std::uint64_t index, std::uint64_t count, std::int32_t type);
  void NotifyInstallEnd();
  // The single failure exit: logs the message, removes the product keys
  // (except on the repair path), ends in 101 for exit code 102, else in 100;
  // returns the exit code.
  std::int32_t BadExit(const std::string& message);
  // Message 80001 to the platform's SDK process with this status, percent
  // (0 to 100; 0 is sent as an empty text) and the byte counts as text.
  void PublishStatus(const std::string& status, float percent = 0, const std::string& completed = {},
                     const std::string& total = {});
  // True once Cancel has been called.
  bool Cancelled() const;
  // Waits on the run control: while it is 1 (paused), or for at most d
  // until cancelled. Both return true when the run is cancelled.
  bool WaitWhilePaused();
  bool WaitCancelledFor(std::chrono::milliseconds d);
  // The run of an engine whose component work is not available yet: the
  // start notice and a log line naming the engine, then the run ends
  // cancelled (101, exit code 102) or failed (100, exit code 1: no
  // component list can be had yet). Returns false.
  bool RunUnavailable(const char* engine);

 private:
  std::weak_ptr<IInstallNotify> notify_;
  mutable std::mutex state_mutex_;
  std::condition_variable state_condition_;
  std::int32_t state_ = 0;
  mutable std::mutex control_mutex_;
  std::condition_variable control_condition_;
  RunControl run_control_ = RunControl::kRun;
  std::chrono::steady_clock::time_point install_stage_start_{};
  std::wstring unzip_tool_path_;
};
