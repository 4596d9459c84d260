/*
 * Runs the full installer window on top of the shared base. Exec either completes at once when the
 * platform is installed and no reinstall is needed, or creates the window, starts the background
 * fetches and runs the modal loop. The window moves between the start, custom, installing and
 * complete cards only through SwitchCard, which resizes the window, swaps images, keeps the
 * carousel timer and reports each card's exposure; current_card_ records where it stands. Engine
 * and app records reach HandleInstallState and HandleAppDownloadState through the queues that
 * HandleInstallMessage drains. progress_share_ splits the bar between the platform and the app.
 * Completion shows the complete card and creates the shortcuts, then FinishInstall opens the store
 * and stops the task.
 */
#include "wrapper/frontend/install_window.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <chrono>
#include <cwctype>
#include <thread>
#include <utility>

#include "common/telemetry/report_events.h"
#include "global_config/global_config.h"
#include "os/base/text.h"
#include "os/file/access.h"
#include "os/file/file.h"
#include "os/file/path.h"
#include "os/shell/folder_picker.h"
#include "platform/disk_probes.h"
#include "platform/file_tree.h"
#include "platform/logger.h"
#include "platform/process_lookup.h"
#include "tool/launch_market/launch_market.h"
#include "wrapper/frontend/card_events.h"
#include "wrapper/frontend/carousel_download.h"
#include "wrapper/frontend/feedback_tip_box.h"
#include "wrapper/frontend/install_silent.h"
#include "wrapper/frontend/tiny_message_box.h"

namespace {

constexpr int kWidth = 664;
constexpr int kHeight = 480;
constexpr int kCustomHeight = 580;
constexpr int kCustomRepairHeight = 528;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kGreyText = 0xFFA9A9A9;
constexpr wchar_t kStartCard[] = L"install_start_card";

// The app logo, texts and app-styled buttons appear only when the target app is to be installed
// and the source is not the SDK.
bool AppFollows() { return ShouldInstallTargetApp() && !IsSourcePcvxqSdk(); }

void SetButtonImages(DuiLib::CButtonUI* button, const wchar_t* normal, const wchar_t* hot) {
  button->SetNormalImage(normal);
  button->SetHotImage(hot);
  // The pushed state uses the hover image, so a pressed button looks as it does under the pointer.
  button->SetPushedImage(hot);
}

}  // namespace

// Accepts only a name usable as one path component: not empty, not "." or "..", no control
// character below 0x20, none of the reserved characters, and no trailing space or dot.
bool IsPlainFileName(const std::wstring& text) {
  if (text.empty() || text == L"." || text == L"..") return false;
  for (wchar_t c : text) {
    if (c < 0x20 || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos) return false;
  }
  return text.back() != L' ' && text.back() != L'.';
}

std::wstring CarouselFolderName(std::uint64_t channel_id, const std::string& app_id) {
  const std::wstring id = os::Utf8ToWide(app_id);
  if (id.empty()) return L"Kelvars";
  // Example: channel 12 and app id "abc" give L"12_abc"; an empty id, or an id that makes the name
  // unusable (one with a slash, say), falls back to the fixed default name.
  const std::wstring name = fmt::format(L"{}_{}", channel_id, id);
  return IsPlainFileName(name) ? name : L"Kelvars";
}

InstallWindow::InstallWindow() {
  const InstallParams params = g_global_config->Params();
  // install_mode 1 skips the start card and installs at once.
  start_at_once_ = params.install_mode.value_or(0) == 1;
  // A nonzero install_priority gives the platform 18% of the bar and leaves 82% for the app;
  // otherwise the platform fills it all.
  progress_share_ = params.install_priority.value_or(0) != 0 ? 0.18 : 1.0;
}

InstallWindow::~InstallWindow() = default;

void InstallWindow::Exec() {
  // An installed platform without a reinstall goes straight to completion. Otherwise a failed
  // window creation returns at once, and a created window ends in RunModal, which stops the task
  // after the window goes.
  if (IsPlatformInstalled() && !NeedReinstall()) {
    // Nothing to install: the completion step at once, without a window,
    // without an engine and without asking the services anything.
    KLOG("kelvars already install");
    current_card_ = "install_complete_card";
    CreateLinksAfterInstall();
    // pullup_type defaults to 1, so the store opens unless the configuration sets 0.
    if (g_global_config->Params().pullup_type.value_or(1) != 0) LaunchMarketAfterInstall();
    InstallWrapper::StopInstallTask();
    return;
  }
  if (!CreateInstallerWindow(kWidth, kHeight)) return;
  StartGroupConfigFetch();
  StartCarouselDownload();
  current_card_ = "install_start_card";
  current_legacy_ = start_at_once_;
  // Reporting runs the analytics' getters on this thread: the start card's
  // six rows wait until the window has shown its first frame.
  start_exposure_pending_ = true;
  // With an immediate start, the start card's exposure must be reported before StartInstall's
  // switch reports its end; otherwise the first notification or queued message reports it.
  if (start_at_once_) ReportStartExposureIfPending();
  // StartInstall reports the milliseconds from here to the install click; with an immediate start
  // this is close to zero.
  start_time_ = std::chrono::steady_clock::now();
  if (start_at_once_) {
    StartInstall();
  } else {
    SetAppCardTexts();
    UpdateCardButtons(authorize_option_ && authorize_option_->IsSelected());
    if (install_start_card_) install_start_card_->SetVisible(true);
    if (custom_install_card_) custom_install_card_->SetVisible(false);
  }
  RunModal();
}

void InstallWindow::InitWindow() {
  // Runs during window creation, before Exec sets a card; each lookup may give null, and every
  // user checks the pointer.
  BindCommonControls();
  auto find = [this](const wchar_t* name) { return pm_.FindControl(name); };
  display_card_ = dynamic_cast<DuiLib::CContainerUI*>(find(L"display_card"));
  mini_btn_ = dynamic_cast<DuiLib::CButtonUI*>(find(L"mini_btn"));
  main_display_card_ = dynamic_cast<DuiLib::CContainerUI*>(find(L"main_display_card"));
  main_logo_card_ = dynamic_cast<DuiLib::CContainerUI*>(find(L"main_logo_card"));
  for (const wchar_t* hidden : {L"title_tag_label", L"main_logo_tag_label"}) {
    if (DuiLib::CControlUI* c = find(hidden)) c->SetVisible(false);
  }
  if (mini_btn_) mini_btn_->SetPadding(os::RECT{340, 16, 0, 0});
  app_logo_card_ = dynamic_cast<DuiLib::CContainerUI*>(find(L"app_logo_card"));
  app_install_name_label_ = dynamic_cast<DuiLib::CLabelUI*>(find(L"app_install_name_label"));
  app_install_tips_label_ = dynamic_cast<DuiLib::CLabelUI*>(find(L"app_install_tips_label"));
  installing_display_card_ = dynamic_cast<DuiLib::CContainerUI*>(find(L"installing_display_card"));
  // Binds exactly four carousel buttons, carousel_0_btn to carousel_3_btn, matching ShowCarousel's
  // wrap to 0..3.
  for (int i = 0; i < 4; ++i) {
    carousel_btns_[i] = dynamic_cast<DuiLib::CButtonUI*>(find(fmt::format(L"carousel_{}_btn", i).c_str()));
  }
  expand_btn_ = dynamic_cast<DuiLib::CButtonUI*>(find(L"expand_btn"));
  expand_label_ = dynamic_cast<DuiLib::CButtonUI*>(find(L"expand_label"));
  custom_install_card_ = dynamic_cast<DuiLib::CContainerUI*>(find(L"custom_install_card"));
  browse_label_ = dynamic_cast<DuiLib::CLabelUI*>(find(L"browse_label"));
  browse_layout_ = dynamic_cast<DuiLib::CHorizontalLayoutUI*>(find(L"browse_layout"));
  install_path_edit_ = dynamic_cast<DuiLib::CEditUI*>(find(L"install_path_edit"));
  if (install_path_edit_) install_path_edit_->SetText(g_global_config->folders.install_root.Get().c_str());
  browse_btn_ = dynamic_cast<DuiLib::CButtonUI*>(find(L"browse_btn"));
  const InstallParams params = g_global_config->Params();
  // Each entry holds the member, the skin name and the configured value, which defaults to 1 (on)
  // when unset.
  const std::pair<DuiLib::COptionUI**, std::pair<const wchar_t*, std::int32_t>> options[] = {
      {&start_menu_option_, {L"start_menu_option", params.create_start_menu_link.value_or(1)}},
      {&desktop_link_option_, {L"desktop_link_option", params.create_desktop_link.value_or(1)}},
      {&auto_start_option_, {L"auto_start_option", params.auto_start_market.value_or(1)}},
  };
  for (const auto& [member, named] : options) {
    *member = dynamic_cast<DuiLib::COptionUI*>(find(named.first));
    // Both ways: an option the configuration turns off must not stay
    // ticked from the skin and be written back as on.
    if (*member) (*member)->Selected(named.second != 0, true);
  }
  feedback_icon_ = dynamic_cast<DuiLib::CButtonUI*>(find(L"feedback_icon"));
  feedback_label_ = dynamic_cast<DuiLib::CButtonUI*>(find(L"feedback_label"));
  complete_btn_ = dynamic_cast<DuiLib::CButtonUI*>(find(L"complete_btn"));
}

void InstallWindow::UpdateCardButtons(bool enabled) {
  // Only the start and custom cards carry the install button; on any other card, and while the
  // card is still empty during creation, nothing changes.
  if (current_card_ != "install_start_card" && current_card_ != "custom_install_card") return;
  if (!install_btn_) return;
  install_btn_->SetEnabled(enabled);
  // The app style and the platform style each have their own normal, hover and disabled images.
  const bool app = AppFollows();
  if (enabled) {
    if (app) {
      SetButtonImages(install_btn_, L"img/main_app_btn_normal.png", L"img/main_app_btn_hover.png");
    } else {
      SetButtonImages(install_btn_, L"img/main_btn_normal.png", L"img/main_btn_hover.png");
    }
  } else {
    const wchar_t* disabled = app ? L"img/main_app_btn_disable.png" : L"img/main_btn_disable.png";
    SetButtonImages(install_btn_, disabled, disabled);
  }
  install_btn_->SetTextColor(enabled ? kWhite : kGreyText);
  if (app) install_btn_->SetTextPadding(os::RECT{25, 0, 0, 0});
}

void InstallWindow::SetAppCardTexts() {
  // Shows either the platform logo or the app logo; only the app case fills in the name and the
  // tips, which name both the platform and the display name.
  const bool app = AppFollows();
  if (main_logo_card_) main_logo_card_->SetVisible(!app);
  if (app_logo_card_) app_logo_card_->SetVisible(app);
  if (!app) return;
  if (app_install_name_label_) app_install_name_label_->SetText(display_name_.c_str());
  if (app_install_tips_label_) {
    app_install_tips_label_->SetText(fmt::format(L"安装{}，在电脑端使用{}", L"Mirelta Vexqo", display_name_).c_str());
  }
}

void InstallWindow::ReportStartExposureIfPending() {
  // std::exchange clears the flag as it reads it, so the exposure is reported at most once,
  // however many callers arrive.
  if (!std::exchange(start_exposure_pending_, false)) return;
  ReportCardExposure(true, "install_start_card", start_at_once_);
}

void InstallWindow::OnNotify(DuiLib::UiNotifyMessage& msg) {
  // Notifications arrive only once the window is up, so the pending start exposure is flushed
  // first.
  ReportStartExposureIfPending();
  if (msg.sType == L"timer") {
    // carousel_index_ + 1 may reach 4; ShowCarousel wraps it to 0. Other timers are left to the
    // base, which handles the close lock after this.
    if (msg.pSender == installing_card_ && msg.wParam == kCarouselTimerId) ShowCarousel(carousel_index_ + 1);
    return;
  }
  if (msg.sType != L"click" || !msg.pSender) return;
  DuiLib::CControlUI* sender = msg.pSender;
  if (sender == close_btn_) {
    // Close goes through OnClose, so the close lock and the quit question still apply.
    Close(1);
  } else if (sender == mini_btn_) {
    ReportClick(current_card_, "mini_btn");
    os::SendMessageW(GetHWND(), os::WM_SYSCOMMAND, os::SC_MINIMIZE, 0);
  } else if (sender == install_btn_) {
    // Disabled first so that a second click cannot queue another start; StartInstall also refuses
    // a second thread.
    install_btn_->SetEnabled(false);
    StartInstall();
  } else if (sender == agreement_label_) {
    OpenUserAgreement();
  } else if (sender == policy_label_) {
    OpenPrivacyPolicy();
  } else if (sender == expand_btn_ || sender == expand_label_) {
    ReportClick("install_start_card", "expand_btn");
    // Toggles between the start card and the custom card.
    SwitchCard(current_card_, current_card_ == "install_start_card" ? "custom_install_card" : "install_start_card",
               false);
  } else if (sender == browse_btn_) {
    OnClickButtonBrowse();
  } else if (sender == complete_btn_) {
    FinishInstall();
  } else if (sender == authorize_option_) {
    OnClickAuthorize();
  } else if (sender == start_menu_option_ || sender == desktop_link_option_ || sender == auto_start_option_) {
    OnClickLinkOption(static_cast<DuiLib::COptionUI*>(sender));
  } else if (sender == feedback_icon_ || sender == feedback_label_) {
    ShowFeedbackTipBox(GetHWND(), current_card_, group_config_);
    ReportClick("installing_card", sender == feedback_icon_ ? "feedback_icon" : "feedback_label");
  } else {
    for (unsigned i = 0; i < carousel_btns_.size(); ++i) {
      if (sender == carousel_btns_[i]) ShowCarousel(i);
    }
  }
}

void InstallWindow::OnClickLinkOption(DuiLib::COptionUI* option) {
  // The click comes before the option toggles itself.
  const std::int32_t value = option->IsSelected() ? 0 : 1;
  g_global_config->options.params.Update([&](InstallParams& p) {
    if (option == start_menu_option_) p.create_start_menu_link = value;
    if (option == desktop_link_option_) p.create_desktop_link = value;
    if (option == auto_start_option_) p.auto_start_market = value;
  });
  // Only the desktop option also records that the user changed it.
  if (option == desktop_link_option_) g_global_config->window.desktop_link_touched = true;
  ReportClick("custom_install_card", os::WideToUtf8(option->GetName().GetData()), {{"setup", SetupValue(value != 0)}});
}

void InstallWindow::SwitchCard(const std::string& from, const std::string& to, bool legacy) {
  // Only five moves do work: start to custom and back, start or custom to installing, and
  // installing to complete. Any other pair only records the new card, and an equal pair returns at
  // once.
  if (from == to) return;
  auto show = [](DuiLib::CControlUI* c, bool visible) {
    if (c) c->SetVisible(visible);
  };
  auto to_installing = [&] {
    // Going to installing always ends the start card's exposure, and also the custom card's when
    // leaving from there.
    ReportCardExposure(false, "install_start_card", legacy);
    if (from == "custom_install_card") ReportCardExposure(false, "custom_install_card", false);
    show(main_display_card_, false);
    show(install_start_card_, false);
    show(custom_install_card_, false);
    show(installing_display_card_, true);
    show(installing_card_, true);
    ShowFirstCarouselImage();
    // The carousel then advances on each tick through OnNotify until completion kills the timer.
    if (installing_card_) pm_.SetTimer(installing_card_, kCarouselTimerId, kCarouselInterval);
  };
  if (from == "install_start_card" && to == "custom_install_card") {
    // A reinstall hides the folder choice and uses the shorter card, 528 instead of 580 pixels
    // high.
    const bool repair = NeedReinstall();
    show(browse_label_, !repair);
    show(browse_layout_, !repair);
    ResizeClient(kWidth, repair ? kCustomRepairHeight : kCustomHeight);
    if (main_card_) main_card_->SetBkImage(L"img/bkg_custom_install.png");
    if (expand_btn_) SetButtonImages(expand_btn_, L"img/expand_up_btn_normal.png", L"img/expand_up_btn_hover.png");
    show(custom_install_card_, true);
    ReportCardExposure(true, "custom_install_card", false);
  } else if (from == "custom_install_card" && to == "install_start_card") {
    ResizeClient(kWidth, kHeight);
    if (main_card_) main_card_->SetBkImage(L"img/bkg_main.png");
    if (expand_btn_) SetButtonImages(expand_btn_, L"img/expand_down_btn_normal.png", L"img/expand_down_btn_hover.png");
    show(install_start_card_, true);
    show(custom_install_card_, false);
    ReportCardExposure(false, "custom_install_card", false);
  } else if (from == "install_start_card" && to == "installing_card") {
    to_installing();
    ReportCardExposure(true, "installing_card", false);
  } else if (from == "custom_install_card" && to == "installing_card") {
    // From the custom card the window first returns to the normal size and background.
    ResizeClient(kWidth, kHeight);
    if (main_card_) main_card_->SetBkImage(L"img/bkg_main.png");
    to_installing();
    ReportCardExposure(true, "installing_card", false);
  } else if (from == "installing_card" && to == "install_complete_card") {
    if (installing_card_) pm_.KillTimer(installing_card_, kCarouselTimerId);
    ReportCardExposure(false, "installing_card", false);
    current_card_ = to;
    current_legacy_ = false;
    ShowCompleteCard();
    // Returns early because ShowCompleteCard sets the card and the legacy flag itself and may
    // finish at once.
    return;
  }
  current_card_ = to;
  current_legacy_ = false;
}

void InstallWindow::StartInstall() {
  // A stop also refuses the start, so a late click or message cannot start another install after
  // the task ended.
  if (install_thread_.joinable() || stop_requested()) return;  // one install thread per run
  SwitchCard(current_card_, "installing_card", start_at_once_);
  // The path box is refreshed from the install root, which a folder choice may have changed.
  if (install_path_edit_) install_path_edit_->SetText(g_global_config->folders.install_root.Get().c_str());
  auto selected = [](DuiLib::COptionUI* o, std::int32_t fallback) { return o ? (o->IsSelected() ? 1 : 0) : fallback; };
  // The option states are written before the thread starts, so the engine reads the final choices;
  // an option missing from the skin keeps its configured value or 1.
  g_global_config->options.params.Update([&](InstallParams& p) {
    p.create_desktop_link = selected(desktop_link_option_, p.create_desktop_link.value_or(1));
    p.create_start_menu_link = selected(start_menu_option_, p.create_start_menu_link.value_or(1));
    p.auto_start_market = selected(auto_start_option_, p.auto_start_market.value_or(1));
  });
  StartInstallThread();
  const InstallParams chosen = g_global_config->Params();
  ReportClick("install_start_card", "install_btn",
              {{"setup_create_start_menu_link", SetupValue(chosen.create_start_menu_link.value_or(1) != 0)},
               {"setup_create_desktop_link", SetupValue(chosen.create_desktop_link.value_or(1) != 0)},
               {"setup_auto_start_market", SetupValue(chosen.auto_start_market.value_or(1) != 0)}});
  // Example: a click 4.2 s after the start card appeared reports 4200 ms.
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_time_).count();
  ReportInstallerStage(4, false, 0, static_cast<std::int32_t>(ms));
}

void InstallWindow::HandleInstallMessage(os::UINT msg, bool& handled) {
  // Every message first flushes the start exposure. Each queue is drained in a loop, so one
  // message handles every record queued before it, and a message that finds its queue empty does
  // nothing.
  ReportStartExposureIfPending();
  handled = true;
  switch (msg) {
    case kInstallStateMessage:
      while (auto info = TakePost(install_states_)) HandleInstallState(*info);
      break;
    case kAppDownloadStateMessage:
      while (auto state = TakePost(app_states_)) HandleAppDownloadState(*state);
      break;
    case kGroupConfigMessage:
    case kFirstFrameMessage:
      break;
    case kStoreGoneMessage:
      // Posted by the watcher from StartWaitStoreExit once the process is gone; install_priority
      // becomes 0 before the switch to completion.
      g_global_config->options.params.Update([](InstallParams& p) { p.install_priority = 0; });
      SwitchCard(current_card_, "install_complete_card", false);
      break;
    default:
      handled = false;
      break;
  }
}

void InstallWindow::HandleInstallState(const InstallStateInfo& info) {
  auto set_progress = [this](const std::wstring& text, double value) {
    if (installing_precent_label_) installing_precent_label_->SetText(text.c_str());
    if (installing_progress_) installing_progress_->SetValue(static_cast<int>(value));
  };
  // Unlocks as the safety timer would, but leaves the timer running; its later tick only unlocks
  // again and kills it.
  auto unlock = [this] {
    if (close_btn_) {
      close_btn_->SetVisible(true);
      close_btn_->SetEnabled(true);
    }
    close_locked_ = false;
  };
  switch (static_cast<InstallState>(info.kind)) {
    case InstallState::kDownloading: {
      // Example: share 0.18 and 50 percent give 9, so the text shows 9.00% and the bar 9; with
      // share 1.0 both show 50.
      const double value = info.percent.value_or(0) * progress_share_;
      set_progress(DownloadingText(value, ComponentName(info)), value);
      break;
    }
    case InstallState::kInstallStart:
      // Only the first lock starts the safety timer.
      SetCloseLocked(true);
      break;
    case InstallState::kInstalling:
      // While a component installs, the bar shows the platform's full share: 18 with share 0.18,
      // 100 otherwise.
      set_progress(fmt::format(L"正在{}{}，请稍候...", install_verb_, ComponentName(info)), progress_share_ * 100);
      break;
    case InstallState::kInstalled:
      unlock();
      break;
    case InstallState::kComplete:
      unlock();
      // Only with the app to install and install_priority exactly 1 is the store launched and
      // watched; the complete card then comes from kStoreGoneMessage or an app state.
      if (ShouldInstallTargetApp() && g_global_config->Params().install_priority.value_or(0) == 1) {
        LaunchMarketInstallAndNotice();
        StartWaitStoreExit();
      } else {
        SwitchCard(current_card_, "install_complete_card", false);
      }
      break;
    case InstallState::kError:
    case InstallState::kCancelled:
      // The window stays on the installing card with the failure text until the user closes it.
      unlock();
      ShowFailureText();
      ReportInstallError();
      break;
    default:
      break;
  }
}

void InstallWindow::HandleAppDownloadState(const InstallerAppInstallState& state) {
  // While the engine itself installs, the texts name the virtualization component; otherwise they
  // use the display name.
  const std::wstring name = state.is_installing_engine ? std::wstring(L"虚拟化组件") : display_name_;
  auto set_text = [this](const std::wstring& text) {
    if (installing_precent_label_) installing_precent_label_->SetText(text.c_str());
  };
  if (state.state == "app_downloading") {
    const std::optional<double> p = ParseAppProgress(state.progress);
    if (!p) {
      KLOG("app progress \"{}\" is not a number from 0 to 1; ignored", state.progress);
      return;
    }
    // The app fills the bar after the platform's share. Example: share 0.18 and progress 0.5 give
    // 0.5 × 0.82 × 100 + 18 = 59.
    const double value = *p * (1 - progress_share_) * 100 + progress_share_ * 100;
    set_text(DownloadingText(value, name));
    if (installing_progress_) installing_progress_->SetValue(static_cast<int>(value));
  } else if (state.state == "app_download_complete") {
    // app_type 1 shows the starting text; any other type shows the download at 100.00%.
    set_text(g_global_config->Params().app_type.value_or(0) == 1 ? std::wstring(L"正在启动虚拟化组件，请稍候...")
                                                                 : DownloadingText(100.0, name));
  } else if (state.state == "app_install_start" || state.state == "app_installing") {
    set_text(fmt::format(L"正在{}{}，请稍候...", install_verb_, name));
  } else if (state.state == "app_install_complete") {
    SwitchCard(current_card_, "install_complete_card", false);
  } else if (state.state == "app_download_error" || state.state == "app_install_error") {
    // An app error still ends on the complete card, with install_priority cleared as when the
    // store exits.
    g_global_config->options.params.Update([](InstallParams& p) { p.install_priority = 0; });
    SwitchCard(current_card_, "install_complete_card", false);
  } else if (state.state == "app_download_pause" || state.state == "app_download_removed" ||
             state.state == "kelvars_store_exit") {
    // These states close through OnClose, so the close lock and the quit question still apply.
    Close(1);
  }
}

void InstallWindow::ShowCompleteCard() {
  current_card_ = "install_complete_card";
  // finish_at_once_ skips the complete button: the shortcuts are created, then FinishInstall runs
  // at once.
  current_legacy_ = finish_at_once_;
  ReportCardExposure(true, "install_complete_card", finish_at_once_);
  CreateLinksAfterInstall();
  if (finish_at_once_) FinishInstall();
}

void InstallWindow::FinishInstall() {
  ReportClickWithLegacy("install_complete_card", "complete_btn", finish_at_once_);
  if (g_global_config->Params().pullup_type.value_or(1) != 0) LaunchMarketAfterInstall();
  // On the UI thread this hides and closes the window after the store has been opened.
  StopInstallTask();
}

void InstallWindow::OnClickButtonBrowse() {
  ReportClick("custom_install_card", "browse_btn");
  // The steps run in order: the choice must be absolute and exist or be created, then its drive
  // must pass the checks; a refused drive leaves the install root as it was.
  std::optional<std::wstring> chosen = os::BrowseForFolder(
      GetHWND(), L"", os::BIF_RETURNONLYFSDIRS | os::BIF_DONTGOBELOWDOMAIN | os::BIF_NEWDIALOGSTYLE);
  if (!chosen) return;
  if (!os::wpath::IsAbsolute(*chosen)) return;  // only file-system folders
  const os::DWORD attributes = os::GetFileAttributesW(*chosen);
  const bool is_folder = attributes != os::INVALID_FILE_ATTRIBUTES && (attributes & os::FILE_ATTRIBUTE_DIRECTORY);
  if (!is_folder && !CreateFolderTree(*chosen)) return;
  // The install root is always the fixed subfolder inside the chosen folder, never the folder
  // itself.
  const std::wstring candidate = os::wpath::Join(*chosen, L"Kelvars");
  // The first character of the absolute path is taken as the drive letter, upper-cased for the
  // probes and the messages.
  const wchar_t letter = static_cast<wchar_t>(std::towupper((*chosen)[0]));
  if (IsUsbVolume(letter) || !IsNtfsOrRefsVolume(letter)) {
    ShowTinyMessageBox(GetHWND(), "removeable_tip_card", current_card_, L"安装建议",
                       fmt::format(L"该目录所在的{}盘是移动硬盘或者不是 NTFS 格式分区，可能会导致安装失败，"
                                   L"建议选择其他硬盘分区（NTFS 格式且为本地硬盘）",
                                   letter),
                       group_config_, L"确定", L"");
    return;
  }
  // The choice is the install root the engine writes and installs to.
  g_global_config->folders.install_root = candidate;
  if (install_path_edit_) install_path_edit_->SetText(candidate.c_str());
  KLOG("install root chosen: {}", os::WideToUtf8(candidate));
  const wchar_t ssd = g_global_config->folders.ssd_drive_letter;
  const auto& ssds = g_global_config->folders.ssd_drives;
  // The SSD advice appears only when an SSD letter is known (nonzero) and the chosen drive is
  // neither that letter nor in the SSD list; the choice stands either way.
  if (ssd != 0 && letter != ssd && std::find(ssds.begin(), ssds.end(), letter) == ssds.end()) {
    ShowTinyMessageBox(GetHWND(), "install_ssd_tip_card", current_card_, L"安装建议",
                       fmt::format(L"该目录位于机械硬盘{}盘，可能会导致应用出现卡顿、无响应，建议选择固态硬盘{}盘，"
                                   L"以获得更流畅的体验",
                                   letter, ssd),
                       group_config_, L"确定", L"");
  }
}

void InstallWindow::ShowCarousel(unsigned index) {
  if (carousel_btns_[carousel_index_]) carousel_btns_[carousel_index_]->SetBkImage(L"img/carousel_disable_btn.png");
  // Wraps any index into 0..3, so 4 shows button 0 and picture 0 again.
  const unsigned next = index & 3u;
  if (carousel_btns_[next]) carousel_btns_[next]->SetBkImage(L"img/carousel_enable_btn.png");
  std::wstring picture = fmt::format(L"img/carousel_{}.png", next);
  const std::vector<CarouselEntry> entries = g_global_config->window.carousel_entries.Get();
  const bool all_ready =
      !entries.empty() && std::all_of(entries.begin(), entries.end(), [](const CarouselEntry& e) { return e.ready; });
  // Downloaded pictures are used only when every entry is ready, and only for an index inside the
  // list; otherwise the bundled picture is shown.
  if (all_ready && next < entries.size()) picture = entries[next].local_path;
  if (display_card_) display_card_->SetBkImage(picture.c_str());
  carousel_index_ = next;
}

// Uses the same all-ready rule for picture 0, but touches neither the buttons nor carousel_index_.
void InstallWindow::ShowFirstCarouselImage() {
  std::wstring picture = L"img/carousel_0.png";
  const std::vector<CarouselEntry> entries = g_global_config->window.carousel_entries.Get();
  const bool all_ready =
      !entries.empty() && std::all_of(entries.begin(), entries.end(), [](const CarouselEntry& e) { return e.ready; });
  if (all_ready) picture = entries[0].local_path;
  if (display_card_) display_card_->SetBkImage(picture.c_str());
}

void InstallWindow::StartCarouselDownload() {
  // Without carousel entries there is nothing to fetch.
  if (g_global_config->window.carousel_entries.Get().empty()) return;
  const InstallParams params = g_global_config->Params();
  const std::wstring folder = os::wpath::Join(
      InstallerResourcesDir(), CarouselFolderName(params.channel_id.value_or(0), params.app_id.value_or("")));
  // The folder is computed on the UI thread and copied into the detached thread, which keeps
  // nothing of the window.
  std::thread([folder] { DownloadCarouselImages(folder); }).detach();
}

void InstallWindow::StartWaitStoreExit() {
  std::weak_ptr<IInstallNotify> weak = weak_from_this();
  // The loop sleeps before each lookup, so the first lookup comes 10 s after the start; the lookup
  // returns 0 once the process is gone.
  std::thread([weak] {
    // A first look after 5 s, then one every 5 s while the store runs.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    do {
      std::this_thread::sleep_for(std::chrono::seconds(5));
    } while (FindProcessIdByName(L"DurarorEdava.exe") != 0);
    // The weak reference keeps a destroyed front end from being revived, and the message is posted
    // only while the window exists.
    const std::shared_ptr<IInstallNotify> alive = weak.lock();
    if (auto* self = dynamic_cast<InstallWindow*>(alive.get())) {
      if (self->GetHWND()) os::PostMessageW(self->GetHWND(), kStoreGoneMessage, 0, 0);
    }
  }).detach();
}
