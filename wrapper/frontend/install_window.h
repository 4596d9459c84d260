// The installer's main window (class "varorud_idarova", 664 x 480, skin
// "kelvar_install_ui.xml"): the start card with the agreement row, the
// custom-install card (location and the three shortcut options), the
// installing card with the carousel and the progress row, and the
// completion, which opens the store and closes the window.
//
// The folder the user chooses is the install root the engine uses: the
// choice goes into GlobalConfig's install_root, which the install step
// writes as "InstallPath".
//
// Threads. Everything runs on the UI thread but two thread bodies: the
// carousel download (writes only GlobalConfig's carousel entries, a Shared
// value) and the wait for the store to end, which only posts
// kStoreGoneMessage; the window then completes on its UI thread.
#pragma once
#include <array>
#include <string>

#include "ui/controls/edit.h"
#include "ui/layout/horizontal_layout.h"
#include "wrapper/frontend/install_ui.h"

class InstallWindow : public InstallUI {
 public:
  InstallWindow();
  ~InstallWindow() override;

  void Exec() override;
  void HandleInstallState(const InstallStateInfo& info) override;
  void HandleAppDownloadState(const InstallerAppInstallState& state) override;

 protected:
  const wchar_t* GetWindowClassName() const override { return L"varorud_idarova"; }
  DuiLib::CUIString GetSkinFile() override { return L"kelvar_install_ui.xml"; }
  void InitWindow() override;
  void UpdateCardButtons(bool enabled) override;
  void HandleInstallMessage(os::UINT msg, bool& handled) override;
  void OnNotify(DuiLib::UiNotifyMessage& msg) override;

 private:
  // The start card's exposure, reported after the first frame (or before
  // anything else that reports, whichever comes first).
  void ReportStartExposureIfPending();
  void SwitchCard(const std::string& from, const std::string& to, bool legacy);
  void StartInstall();
  void SetAppCardTexts();
  void ShowCompleteCard();
  void FinishInstall();
  void OnClickButtonBrowse();
  void OnClickLinkOption(DuiLib::COptionUI* option);
  void ShowCarousel(unsigned index);
  void ShowFirstCarouselImage();
  void StartCarouselDownload();
  void StartWaitStoreExit();

  DuiLib::CButtonUI* mini_btn_ = nullptr;
  DuiLib::CContainerUI* display_card_ = nullptr;
  DuiLib::CContainerUI* main_display_card_ = nullptr;
  DuiLib::CContainerUI* main_logo_card_ = nullptr;
  DuiLib::CContainerUI* app_logo_card_ = nullptr;
  DuiLib::CLabelUI* app_install_name_label_ = nullptr;
  DuiLib::CLabelUI* app_install_tips_label_ = nullptr;
  DuiLib::CContainerUI* installing_display_card_ = nullptr;
  unsigned carousel_index_ = 0;
  std::array<DuiLib::CButtonUI*, 4> carousel_btns_{};
  static constexpr os::UINT kCarouselTimerId = 1;
  static constexpr os::UINT kCarouselInterval = 5000;
  DuiLib::CButtonUI* expand_btn_ = nullptr;
  DuiLib::CButtonUI* expand_label_ = nullptr;
  DuiLib::CContainerUI* custom_install_card_ = nullptr;
  DuiLib::CLabelUI* browse_label_ = nullptr;
  DuiLib::CHorizontalLayoutUI* browse_layout_ = nullptr;
  DuiLib::CEditUI* install_path_edit_ = nullptr;
  DuiLib::CButtonUI* browse_btn_ = nullptr;
  DuiLib::COptionUI* start_menu_option_ = nullptr;
  DuiLib::COptionUI* desktop_link_option_ = nullptr;
  DuiLib::COptionUI* auto_start_option_ = nullptr;
  DuiLib::CButtonUI* feedback_icon_ = nullptr;
  DuiLib::CButtonUI* feedback_label_ = nullptr;
  DuiLib::CButtonUI* complete_btn_ = nullptr;
  bool finish_at_once_ = true;
  bool start_exposure_pending_ = false;
};

// The folder of the carousel pictures under the installer's resources:
// "<channel>_<app id>", or "Kelvars" when there is no app id or it is not a
// plain name (a separator, "..", a drive or a character a file name cannot
// hold would put the folder, which is emptied, somewhere else).
std::wstring CarouselFolderName(std::uint64_t channel_id, const std::string& app_id);
// Whether text can be one file or folder name of the Windows file system
// (no separators, no "." or "..", none of <>:"/\|?* or control characters,
// not empty).
bool IsPlainFileName(const std::wstring& text);
