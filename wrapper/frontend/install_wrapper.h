// The base of every front end: owns the engine and the install thread,
// stops them in order, and turns user install controls from IPC into
// Pause, Resume or stop.
//
// Threads. engine_ is set by start-up on the main thread before InitIpc and
// Exec, and read by IPC dispatch threads (user controls) and the stop; it is
// published under engine_mutex_, and every user takes a shared copy. The
// install thread shares it too, so an engine left to a detached thread
// after a stop lives until that thread ends, whatever happens to the front
// end. install_thread_ is started by Exec and ended (joined or detached) by
// the stop, which runs once per front end (start-up makes one per process).
// done_ and stop_requested_ are atomics written by the stop (any thread)
// and, for done_, by the silent front end's SignalDone.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "impl/install/install_impl.h"
#include "impl/install/install_interface.h"

class InstallWrapper : public IInstallNotify {
 public:
  InstallWrapper() = default;
  // The install thread must have been joined or detached (StopInstallTask
  // does one of the two); a joinable thread ends the process here.
  ~InstallWrapper() override = default;

  // Resume (0), pause (1) or stop (2), only when an engine exists and the
  // control's app_id and source (empty when absent) equal the run's app id
  // and SDK product exactly; anything else is ignored without a log line.
  void OnUserInstallCtrl(const InstallCtrl& ctrl) override;

  // Runs the front end to its end on the calling (main) thread.
  virtual void Exec() = 0;
  // Stops the run and ends the install thread, then gives up the
  // single-instance mutex. Safe from any thread; has effect once per front
  // end, and a call made while the first still runs waits for it.
  virtual void StopInstallTask();

  // Replaces the engine (a previously held one is released).
  void SetEngine(std::unique_ptr<InstallImpl> engine);
  std::shared_ptr<InstallImpl> engine() const;
  bool done() const { return done_.load(); }
  // A stop has been asked for (by anyone, Exec's own stop included).
  bool stop_requested() const { return stop_requested_.load(); }

 protected:
  // Cancel, wait up to 3 s for a final state, then join; or detach and turn
  // an exit code of 0 or 102 into 103.
  void StopInstallTaskOnce();
  // Starts the install thread on the engine's Run.
  void StartInstallThread();

  std::once_flag stop_once_;
  std::atomic<bool> done_{false};
  std::atomic<bool> stop_requested_{false};
  std::thread install_thread_;

 private:
  mutable std::mutex engine_mutex_;
  std::shared_ptr<InstallImpl> engine_;
};
