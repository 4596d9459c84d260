// The compact window (class "varorud_idarova_sdk", 606 x 412, skin
// "kelvar_install_sdk_ui.xml") that the installer shows when the platform's
// SDK process drives the install: one app with its icon and name, the
// consent row and two buttons; then the platform's progress and, when the
// store installs the app, the app's. It tells the SDK process its states
// (80005) and takes show, hide and new parameters from it (50004).
//
// The app's detail and icon are fetched on a thread of their own (the
// window shows the configured name meanwhile) and handed to the UI thread
// by a posted message; new parameters of 50004 are taken whether the
// message shows or hides the window.
//
// Threads: as InstallUI; the detail thread only posts.
#pragma once
#include <optional>
#include <string>

#include "tool/app_detail_fetcher/app_detail_fetcher.h"
#include "wrapper/frontend/install_ui.h"

class SdkWindow : public InstallUI {
 public:
  SdkWindow();
  ~SdkWindow() override;

  void Exec() override;
  void HandleInstallState(const InstallStateInfo& info) override;
  void HandleAppDownloadState(const InstallerAppInstallState& state) override;
  void OnInstallerParamsChange(const InstallerParams& params) override;

 protected:
  const wchar_t* GetWindowClassName() const override { return L"varorud_idarova_sdk"; }
  DuiLib::CUIString GetSkinFile() override { return L"kelvar_install_sdk_ui.xml"; }
  void InitWindow() override;
  void UpdateCardButtons(bool enabled) override;
  void HandleInstallMessage(os::UINT msg, bool& handled) override;
  void OnNotify(DuiLib::UiNotifyMessage& msg) override;

 private:
  struct FetchedDetail {
    std::string app_id;
    std::optional<AppDetail> detail;
    std::wstring icon_path;
  };
  void StartInstall();
  void FinishSdkInstall(bool launch_store);
  void SetStartCardText();
  void SetInstallingCardText();
  void StartFetchAppDetail();
  void ApplyFetchedDetail(const FetchedDetail& fetched);

  DuiLib::CLabelUI* title_label_ = nullptr;
  DuiLib::CLabelUI* content_label_ = nullptr;
  DuiLib::CLabelUI* app_label_ = nullptr;
  DuiLib::CLabelUI* app_name_label_ = nullptr;
  DuiLib::CButtonUI* cancel_btn_ = nullptr;
  std::wstring icon_path_;
  bool download_progress_seen_ = false;
  bool installing_started_ = false;
  bool platform_complete_ = false;
  std::optional<FetchedDetail> pending_detail_;  // under posts_mutex_
};

// The local file of an app's icon under the installer's resources, or
// nothing when the app id cannot be one file name.
std::optional<std::wstring> AppIconPath(const std::string& app_id);
