// In-process pieces of the engine tests: an engine whose notifications the
// test calls one by one, a front end and a reporter sink that record what
// reaches them, and the installer's log.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "impl/install/install_impl.h"
#include "platform/logger.h"
#include "platform/report/reporter.h"

namespace engine_test {

class ProbeEngine : public InstallImpl {
 public:
  using InstallImpl::InstallImpl;
  std::int32_t Run() override { return 0; }
  void Cancel() override {}
  void Pause() override {}
  void Resume() override {}

  using InstallImpl::BadExit;
  using InstallImpl::NoteRecovered;
  using InstallImpl::NotifyCancel;
  using InstallImpl::NotifyComplete;
  using InstallImpl::NotifyError;
  using InstallImpl::NotifyInstallEnd;
  using InstallImpl::NotifyInstalling;
  using InstallImpl::NotifyInstallStart;
  using InstallImpl::NotifyStart;
  using InstallImpl::SetState;

  std::size_t ComponentCount() const override { return component_count; }
  std::size_t component_count = 3;
};

// Records every call of the engine and of the IPC handlers.
class RecordingFront : public IInstallNotify {
 public:
  void OnInstallState(const InstallStateInfo& info) override {
    std::lock_guard lock(mu);
    states.push_back(info);
  }
  void OnAppDownloadState(const InstallerAppInstallState& state) override {
    std::lock_guard lock(mu);
    app_states.push_back(state);
  }
  void OnInstallerParams(const InstallerParams& params) override {
    std::lock_guard lock(mu);
    installer_params.push_back(params);
  }
  void HandleInstallState(const InstallStateInfo&) override {}
  void HandleAppDownloadState(const InstallerAppInstallState&) override {}
  void OnUserInstallCtrl(const InstallCtrl& ctrl) override {
    std::lock_guard lock(mu);
    ctrls.push_back(ctrl);
  }

  template <typename T>
  std::vector<T> Copy(const std::vector<T>& v) {
    std::lock_guard lock(mu);
    return v;
  }

  std::mutex mu;
  std::vector<InstallStateInfo> states;
  std::vector<InstallerAppInstallState> app_states;
  std::vector<InstallerParams> installer_params;
  std::vector<InstallCtrl> ctrls;
};

class EventSink : public kelvars_report::ReportSink {
 public:
  void OnReport(const std::string& event, const kelvars_report::ReportParams& params) override {
    std::lock_guard lock(mu);
    events.emplace_back(event, params);
  }
  std::vector<std::pair<std::string, kelvars_report::ReportParams>> Copy() {
    std::lock_guard lock(mu);
    return events;
  }
  std::mutex mu;
  std::vector<std::pair<std::string, kelvars_report::ReportParams>> events;
};

// Ends the log writer and returns the whole log.
std::string LogText();

}  // namespace engine_test
