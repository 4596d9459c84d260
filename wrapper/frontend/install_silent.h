// The front end without a window: runs the engine, waits for a final state,
// opens the store and creates the shortcuts after a completed run.
//
// Threads. Exec waits on the main thread; HandleInstallState runs on the
// install thread (kind 3 on the downloader's progress thread, ignored);
// StopInstallTask may come from an IPC dispatch thread. mutex_ guards the
// wait for done_; completed_ is set by HandleInstallState and read by Exec.
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "wrapper/frontend/install_wrapper.h"

class InstallSilent : public InstallWrapper {
 public:
  InstallSilent() = default;

  void OnInstallState(const InstallStateInfo& info) override { HandleInstallState(info); }
  void OnAppDownloadState(const InstallerAppInstallState& state) override { HandleAppDownloadState(state); }
  // Kind 8: "common_action" "complete", the store opened unless the
  // pull-up type is 0 or a stop came first; kinds 100 and 101: the error
  // event. Both end Exec's wait.
  void HandleInstallState(const InstallStateInfo& info) override;
  void HandleAppDownloadState(const InstallerAppInstallState&) override {}

  // Reports "common_action" "start". A platform not yet installed: runs the
  // engine, waits for its end or a stop, stops the install task, and then,
  // only after a completed run that no stop interrupted and unless the run
  // downloads only, creates the shortcuts. A platform installed already:
  // the completion handling at once, no engine.
  void Exec() override;
  // The wrapper's stop, then Exec's wait ends: a stop always ends Exec.
  void StopInstallTask() override;
  // Under the silent mutex: set the done flag and wake the waiter.
  void SignalDone();

 protected:
  // Starts the install thread, waits without deadline for the done flag,
  // then stops the install task. True when the run completed (kind 8)
  // before any stop was asked for.
  bool RunEngineAndWait();

  std::mutex mutex_;
  std::condition_variable condition_;
  std::atomic<bool> completed_{false};
};

// After an install: the store's shortcuts (desktop, once per user through
// the mark "pcvxq.sdk.desktop_link.mark", and the Start menu), and opening
// the store.
void CreateLinksAfterInstall();
void LaunchMarketAfterInstall();
