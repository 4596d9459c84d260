/*
 * Implements what every front end shares: holding the engine, running it on the install thread and
 * stopping in a fixed order. SetEngine and engine() swap or copy the shared engine under
 * engine_mutex_. StartInstallThread runs the engine's Run on a new thread. StopInstallTask marks
 * the stop and runs StopInstallTaskOnce a single time, which cancels the engine and joins or
 * detaches the thread. It then releases the single-instance mutex. OnUserInstallCtrl maps IPC
 * controls onto Resume, Pause and that stop.
 */
#include "wrapper/frontend/install_wrapper.h"

#include <chrono>
#include <mutex>
#include <utility>

#include "common/telemetry/report_events.h"
#include "global_config/global_config.h"
#include "impl/install/install.h"
#include "platform/elevation.h"
#include "platform/logger.h"
#include "platform/named_mutex.h"

void InstallWrapper::SetEngine(std::unique_ptr<InstallImpl> engine) {
  // Declared before the lock, so it is destroyed after the lock is released: the old engine's
  // destructor never runs while engine_mutex_ is held.
  std::shared_ptr<InstallImpl> old;  // released after the lock
  std::lock_guard lock(engine_mutex_);
  old = std::exchange(engine_, std::move(engine));
}

std::shared_ptr<InstallImpl> InstallWrapper::engine() const {
  std::lock_guard lock(engine_mutex_);
  return engine_;
}

void InstallWrapper::StartInstallThread() {
  std::shared_ptr<InstallImpl> engine = this->engine();
  // The lambda holds its own shared copy, so a later SetEngine cannot free the engine under Run.
  // With no engine the body returns at once, but the thread is still joinable and must be ended by
  // the stop.
  install_thread_ = std::thread([engine] {
    if (engine) engine->Run();
  });
}

void InstallWrapper::StopInstallTask() {
  // Set outside call_once, so any caller, even one blocked behind a running first stop, makes
  // stop_requested() true at once.
  stop_requested_.exchange(true);
  std::call_once(stop_once_, [this] {
    StopInstallTaskOnce();
    const std::int32_t action = g_global_config->options.install_action;
    const std::uint64_t channel =
        g_global_config->options.params.Read([](const InstallParams& p) { return p.channel_id.value_or(0); });
    ReleaseNamedMutex(InstallerInstanceMutexName(channel, action),
                      InstallerInstanceMutexGlobal(action, IsProcessElevated()));
  });
}

void InstallWrapper::StopInstallTaskOnce() {
  done_.exchange(true);
  const std::shared_ptr<InstallImpl> engine = this->engine();
  if (engine) engine->Cancel();
  // Covers a front end whose install thread was never started; there is nothing to join or detach.
  if (!install_thread_.joinable()) return;
  // True without waiting when there is no engine, since the thread body then did nothing and join
  // returns quickly; otherwise false when 3 seconds pass without a final state.
  const bool final_state =
      !engine || engine->WaitForFinalState(std::chrono::steady_clock::now() + std::chrono::seconds(3));
  // Both outcomes are logged from this callable ("operator ()" in the log).
  auto finish = [&] {
    if (final_state) {
      KLOG("install_task exit, success");
      install_thread_.join();
      return;
    }
    const std::int32_t code = g_global_config->error.exit_code;
    KLOG("install_task exit, error_code: {}", code);
    ErrorRecord& error = g_global_config->error;
    if (error.ReplaceExitCode(exit_code::kSuccess, exit_code::kClosedWhileInstalling) ||
        error.ReplaceExitCode(exit_code::kCancelled, exit_code::kClosedWhileInstalling)) {
      ReportInstallError();
    }
    install_thread_.detach();
  };
  finish();
}

void InstallWrapper::OnUserInstallCtrl(const InstallCtrl& ctrl) {
  const std::shared_ptr<InstallImpl> engine = this->engine();
  if (!engine) return;
  const std::string app_id =
      g_global_config->options.params.Read([](const InstallParams& p) { return p.app_id.value_or(""); });
  if (ctrl.app_id.value_or("") != app_id || ctrl.source.value_or("") != g_global_config->options.sdk_product) return;
  switch (ctrl.code) {
    case 0:
      engine->Resume();
      KLOG("[user-ctrl] resume");
      break;
    case 1:
      engine->Pause();
      KLOG("[user-ctrl] pause");
      break;
    case 2:
      StopInstallTask();
      KLOG("[user-ctrl] stop");
      break;
    default:
      break;
  }
}
