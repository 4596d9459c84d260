// The front end without a window: runs the engine, waits for a final state,
// creates the shortcuts and opens the store.
#pragma once
#include <condition_variable>
#include <mutex>

#include "wrapper/frontend/install_wrapper.h"

class InstallSilent : public InstallWrapper {
 public:
  InstallSilent() = default;

  void OnInstallState(const InstallStateInfo& info) override { HandleInstallState(info); }
  void OnAppDownloadState(const InstallerAppInstallState& state) override { HandleAppDownloadState(state); }
  void HandleInstallState(const InstallStateInfo& info) override;
  void HandleAppDownloadState(const InstallerAppInstallState&) override {}

  void Exec() override;
  // Under the silent mutex: set the done flag and wake the waiter.
  void SignalDone();

 protected:
  // Starts the install thread, waits without deadline for the done flag,
  // then stops the install task.
  void RunEngineAndWait();

  std::mutex mutex_;
  std::condition_variable condition_;
};

// After an install: the store's shortcuts, and opening the store.
void CreateLinksAfterInstall();
void LaunchMarketAfterInstall();
