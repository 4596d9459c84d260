/*
 * Runs a compact installer window: a start card naming the app with its icon, then an installing
 * card with a progress bar and status text. The constructor decides whether the platform is
 * already complete and whether to skip the start card. Exec creates the window, starts the detail
 * fetch and enters the modal loop. Background threads queue install states, app download states,
 * parameter changes and fetched details, then post a message. HandleInstallMessage drains those
 * queues on the UI thread. Engine progress fills the first progress_share_ of the bar and the app
 * download fills the rest; FinishSdkInstall closes the run.
 */
#include "wrapper/frontend/sdk_window.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <thread>

#include "common/telemetry/report_events.h"
#include "global_config/global_config.h"
#include "os/base/text.h"
#include "os/file/access.h"
#include "os/file/file.h"
#include "os/file/path.h"
#include "platform/logger.h"
#include "platform/registry_mark.h"
#include "tool/client_update_fetcher/component.h"
#include "transfer/http/http_request.h"
#include "wrapper/frontend/card_events.h"
#include "wrapper/frontend/carousel_download.h"
#include "wrapper/frontend/install_silent.h"
#include "wrapper/frontend/install_window.h"
#include "wrapper/frontend/sdk_state.h"

namespace {

constexpr int kWidth = 606;
constexpr int kHeight = 412;
// Posted by the detail thread after it stores pending_detail_ under posts_mutex_.
constexpr os::UINT kDetailMessage = os::WM_USER + 21;
constexpr wchar_t kPlatformName[] = L"Mirelta Vexqo";
// App ids with this prefix skip the detail fetch entirely.
constexpr char kSdkAppPrefix[] = "com.pcvxqsdk.install.";

// An absent pullup_type counts as 1, so the store is opened unless the parameter is exactly 0.
bool PullsUpStore() { return g_global_config->Params().pullup_type.value_or(1) != 0; }

}  // namespace

// Checks the final name, not the bare id: "a/b" gives "a/b.png", which holds a separator and
// yields nullopt. This keeps the icon download inside the resources folder.
std::optional<std::wstring> AppIconPath(const std::string& app_id) {
  const std::wstring name = os::Utf8ToWide(app_id) + L".png";
  if (app_id.empty() || !IsPlainFileName(name)) return std::nullopt;
  return os::wpath::Join(InstallerResourcesDir(), name);
}

SdkWindow::SdkWindow() {
  const InstallParams params = g_global_config->Params();
  // When true, StartInstall starts no engine thread.
  platform_complete_ = IsPlatformInstalled() && !NeedReinstall();
  // Skips the wait for an install click when nothing needs installing or install_mode is 1.
  start_at_once_ = platform_complete_ || params.install_mode.value_or(0) == 1;
  const std::int32_t app_type = params.app_type.value_or(0);
  if (app_type == 2 || app_type == 3) install_verb_ = L"运行";
  // The share of the bar given to engine progress. With install_priority 1 and no platform it is
  // 0.6: engine download at 50 shows 30, and app progress 0.5 shows 0.5*0.4*100+60 = 80. With 1.0
  // the app part always shows 100.
  progress_share_ = IsPlatformInstalled() ? 1.0 : (params.install_priority.value_or(0) == 1 ? 0.6 : 1.0);
}

SdkWindow::~SdkWindow() = default;

void SdkWindow::Exec() {
  if (!CreateInstallerWindow(kWidth, kHeight)) return;
  StartGroupConfigFetch();
  // Set before the exposure report and before StartInstall, which moves it to the installing card.
  current_card_ = "install_start_card";
  current_legacy_ = start_at_once_;
  ReportCardExposure(true, "install_start_card", start_at_once_);
  // Taken before StartInstall, which reports the elapsed milliseconds since this point; with
  // start_at_once_ that is close to zero.
  start_time_ = std::chrono::steady_clock::now();
  StartFetchAppDetail();
  if (start_at_once_) StartInstall();
  RunModal();
}

void SdkWindow::InitWindow() {
  BindCommonControls();
  title_label_ = dynamic_cast<DuiLib::CLabelUI*>(pm_.FindControl(L"title_label"));
  content_label_ = dynamic_cast<DuiLib::CLabelUI*>(pm_.FindControl(L"content_label"));
  app_label_ = dynamic_cast<DuiLib::CLabelUI*>(pm_.FindControl(L"app_label"));
  app_name_label_ = dynamic_cast<DuiLib::CLabelUI*>(pm_.FindControl(L"app_name_label"));
  cancel_btn_ = dynamic_cast<DuiLib::CButtonUI*>(pm_.FindControl(L"cancel_btn"));
  // Uses whatever name and icon are known now; ApplyFetchedDetail redraws the card when the fetch
  // answers.
  SetStartCardText();
}

void SdkWindow::UpdateCardButtons(bool enabled) {
  if (!install_btn_) return;
  install_btn_->SetEnabled(enabled);
  const wchar_t* normal = enabled ? L"img/sdk_confirm_btn_normal.png" : L"img/sdk_confirm_btn_disable.png";
  const wchar_t* hot = enabled ? L"img/sdk_confirm_btn_hover.png" : L"img/sdk_confirm_btn_disable.png";
  install_btn_->SetNormalImage(normal);
  install_btn_->SetHotImage(hot);
  // The pushed state reuses the hover or disabled image; the text is reset to install_verb_ each
  // time.
  install_btn_->SetPushedImage(hot);
  install_btn_->SetTextColor(enabled ? 0xFFFFFFFF : 0xFFA9A9A9);
  install_btn_->SetText(install_verb_.c_str());
}

void SdkWindow::SetStartCardText() {
  KLOG("start.");
  const std::string app_id = g_global_config->Params().app_id.value_or("");
  if (title_label_) title_label_->SetText(fmt::format(L"是否{}【{}】", install_verb_, display_name_).c_str());
  if (content_label_) {
    content_label_->SetText(
        (app_id.empty() ? fmt::format(L"{}提供移动应用引擎服务，支持在电脑上使用手机软件", display_name_)
                        : fmt::format(L"电脑上运行【{}】需由{}提供移动应用引擎服务", display_name_, kPlatformName))
            .c_str());
  }
  if (app_name_label_) app_name_label_->SetText(display_name_.c_str());
  if (app_label_ && !icon_path_.empty()) app_label_->SetBkImage(icon_path_.c_str());
  if (install_btn_) install_btn_->SetText(install_verb_.c_str());
}

void SdkWindow::SetInstallingCardText() {
  KLOG("start.");
  if (title_label_) title_label_->SetText(fmt::format(L"【{}】{}中", display_name_, install_verb_).c_str());
  if (content_label_) content_label_->SetText(fmt::format(L"移动应用引擎服务由{}提供", kPlatformName).c_str());
  if (app_name_label_) app_name_label_->SetText(display_name_.c_str());
  if (app_label_ && !icon_path_.empty()) app_label_->SetBkImage(icon_path_.c_str());
}

void SdkWindow::OnNotify(DuiLib::UiNotifyMessage& msg) {
  if (msg.sType != L"click" || !msg.pSender) return;
  DuiLib::CControlUI* sender = msg.pSender;
  if (sender == close_btn_) {
    Close(1);
  } else if (sender == authorize_option_) {
    OnClickAuthorize();
  } else if (sender == cancel_btn_) {
    // Disabled first so further clicks cannot send "cancel_install" or report again while the stop
    // runs.
    cancel_btn_->SetEnabled(false);
    SendInstallerState("cancel_install");
    ReportClick("install_start_card", "cancel_btn");
    StopInstallTask();
  } else if (sender == install_btn_) {
    // StartInstall guards itself too, so this only stops repeat clicks from reaching it.
    install_btn_->SetEnabled(false);
    StartInstall();
  } else if (sender == agreement_label_) {
    OpenUserAgreement();
  } else if (sender == policy_label_) {
    OpenPrivacyPolicy();
  }
}

void SdkWindow::StartInstall() {
  // Runs once per window and never after any stop has been asked for.
  if (installing_started_ || stop_requested()) return;
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_time_).count();
  ReportClickWithLegacy("install_start_card", "install_btn", start_at_once_);
  // The start card's exposure ends before the card switch and the installing card's begins after
  // it, keeping the report order.
  ReportCardExposure(false, "install_start_card", start_at_once_);
  ReportInstallerStage(4, false, 0, static_cast<std::int32_t>(ms));
  current_card_ = "installing_card";
  current_legacy_ = false;
  SetInstallingCardText();
  if (install_start_card_) install_start_card_->SetVisible(false);
  if (installing_card_) installing_card_->SetVisible(true);
  installing_started_ = true;
  ReportCardExposure(true, "installing_card", false);
  // Only an incomplete platform starts the engine thread, after telling the SDK the window handle.
  // With a complete platform and pullup_type 0, nothing further starts here.
  if (!platform_complete_) {
    SendInstallerState("start_install", GetHWND());
    StartInstallThread();
  } else if (PullsUpStore()) {
    // No engine runs: the store follows the app, and so does the window.
    LaunchMarketAfterInstall();
  }
}

void SdkWindow::HandleInstallMessage(os::UINT msg, bool& handled) {
  // Assumed handled; only the default case gives the message back.
  handled = true;
  switch (msg) {
    case kInstallStateMessage:
      while (auto info = TakePost(install_states_)) HandleInstallState(*info);
      break;
    case kAppDownloadStateMessage:
      while (auto state = TakePost(app_states_)) HandleAppDownloadState(*state);
      break;
    case kInstallerParamsMessage:
      while (auto params = TakePost(params_posts_)) OnInstallerParamsChange(*params);
      break;
    // Consumed with no action here.
    case kGroupConfigMessage:
      break;
    case kDetailMessage: {
      std::optional<FetchedDetail> fetched;
      {
        std::lock_guard lock(posts_mutex_);
        // Taken under the lock and applied outside it, so the fetch thread never waits on UI
        // updates. A second post arriving before this finds nullopt and does nothing.
        fetched = std::exchange(pending_detail_, std::nullopt);
      }
      if (fetched) ApplyFetchedDetail(*fetched);
      break;
    }
    default:
      handled = false;
      break;
  }
}

void SdkWindow::HandleInstallState(const InstallStateInfo& info) {
  // Shows and enables the close button again; used by every state that ends a locked phase.
  auto unlock = [this] {
    if (close_btn_) {
      close_btn_->SetVisible(true);
      close_btn_->SetEnabled(true);
    }
    close_locked_ = false;
  };
  auto set_text = [this](const std::wstring& text) {
    if (installing_precent_label_) installing_precent_label_->SetText(text.c_str());
  };
  switch (static_cast<InstallState>(info.kind)) {
    case InstallState::kDownloading: {
      // The percent runs from 0 to 100 and is scaled by the engine's share: 50 with share 0.6
      // gives 30.
      const double value = info.percent.value_or(0) * progress_share_;
      set_text(DownloadingText(value, ComponentName(info)));
      if (installing_progress_) installing_progress_->SetValue(static_cast<int>(value));
      download_progress_seen_ = true;
      break;
    }
    case InstallState::kInstallStart:
      SetCloseLocked(true);
      break;
    case InstallState::kInstalling:
      set_text(fmt::format(L"正在{}{}，请稍候...", install_verb_, ComponentName(info)));
      // Moves the bar only when no download progress was seen, so a run that downloaded keeps its
      // download value.
      if (!download_progress_seen_ && installing_progress_) {
        installing_progress_->SetValue(static_cast<int>(info.percent.value_or(0) * progress_share_));
      }
      break;
    case InstallState::kInstalled:
      unlock();
      break;
    case InstallState::kComplete:
      unlock();
      FinishSdkInstall(true);
      break;
    case InstallState::kError:
    case InstallState::kCancelled:
      unlock();
      ShowFailureText();
      ReportInstallError();
      break;
    default:
      break;
  }
}

void SdkWindow::HandleAppDownloadState(const InstallerAppInstallState& state) {
  // States for any other app id are ignored.
  if (state.app_id != g_global_config->Params().app_id.value_or("")) return;
  std::wstring name = display_name_;
  if (state.is_installing_engine) {
    // While the engine installs, the text names the component instead of the app: the applet one
    // for app types 2 and 3, otherwise virtualization.
    const bool applet = state.app_type == 2 || state.app_type == 3;
    name =
        std::wstring(ComponentTypeDisplayName(applet ? ComponentType::kLorvoApplet : ComponentType::kVirtualization));
  }
  auto set_text = [this](const std::wstring& text) {
    if (installing_precent_label_) installing_precent_label_->SetText(text.c_str());
  };
  const std::wstring installing = fmt::format(L"正在{}{}，请稍候...", install_verb_, name);
  if (state.state == "app_downloading") {
    const std::optional<double> p = ParseAppProgress(state.progress);
    if (!p) {
      KLOG("app progress \"{}\" is not a number from 0 to 1; ignored", state.progress);
      return;
    }
    SetCloseLocked(true);
    // Maps 0..1 into the part after the engine's share: p 0.25 with share 0.6 gives 0.25*40+60 =
    // 70.
    const double value = *p * (1 - progress_share_) * 100 + progress_share_ * 100;
    set_text(DownloadingText(value, name));
    if (installing_progress_) installing_progress_->SetValue(static_cast<int>(value));
  } else if (state.state == "app_download_complete") {
    SetCloseLocked(true);
    set_text(g_global_config->Params().app_type.value_or(0) == 1 ? std::wstring(L"正在启动虚拟化组件，请稍候...")
                                                                 : installing);
    // For this engine the download's end finishes the run, without opening the store.
    if (state.engine_name == "LVApp") {
      if (installing_progress_) installing_progress_->SetValue(100);
      FinishSdkInstall(false);
    }
  } else if (state.state == "app_install_start" || state.state == "app_installing") {
    SetCloseLocked(true);
    set_text(installing);
    if (installing_progress_) installing_progress_->SetValue(100);
  } else if (state.state == "app_install_complete") {
    // The app is installed, so closing is allowed again and the run stops.
    SetCloseLocked(false);
    StopInstallTask();
  } else if (state.state == "app_download_error") {
    SetCloseLocked(false);
    ShowFailureText();
  } else if (state.state == "app_download_pause" || state.state == "app_download_removed" ||
             state.state == "kelvars_store_exit") {
    SetCloseLocked(false);
    ShowFailureText();
  }
}

void SdkWindow::OnInstallerParamsChange(const InstallerParams& params) {
  KLOG("start.");
  if (params.show) os::ShowWindow(GetHWND(), *params.show ? os::SW_SHOWNORMAL : os::SW_HIDE);
  // New parameters count whether the message shows or hides the window.
  if (!params.pseudo_protocol.empty()) {
    // Applied to the shared parameters so later reads in this run see the new value.
    g_global_config->options.params.Update(
        [&](InstallParams& p) { p.client_pseudo_protocol = params.pseudo_protocol; });
  }
  if (!params.app_id.empty()) {
    g_global_config->options.params.Update([&](InstallParams& p) { p.app_id = params.app_id; });
    // A new app id needs a new name and icon; an older fetch still running is dropped by
    // ApplyFetchedDetail's id check.
    StartFetchAppDetail();
  }
}

void SdkWindow::FinishSdkInstall(bool launch_store) {
  // Order: the SDK learns of the end, then the mark is set, then the store and links follow.
  SendInstallerState("end_install");
  RegistryMark(L"pcvxq.sdk.mark").Set();
  if (launch_store && PullsUpStore()) LaunchMarketAfterInstall();
  CreateLinksAfterInstall();
  // With install_priority 1 the window stays for the app download phase, which ends through
  // "app_install_complete".
  if (g_global_config->Params().install_priority.value_or(0) != 1) StopInstallTask();
}

void SdkWindow::StartFetchAppDetail() {
  const std::string app_id = g_global_config->Params().app_id.value_or("");
  KLOG("FetchAppDetail start.");
  if (app_id.empty() || app_id.starts_with(kSdkAppPrefix)) {
    KLOG("FetchAppDetail return.");
    return;
  }
  // The thread holds only a weak reference; if the window is gone when the fetch ends, the result
  // is dropped.
  std::weak_ptr<IInstallNotify> weak = weak_from_this();
  std::thread([weak, app_id] {
    // Starts with an empty icon path, which stays empty unless the download succeeds.
    FetchedDetail fetched{app_id, GetAppDetail(app_id), {}};
    if (!fetched.detail) {
      KLOG("GetAppDetail failed.");
    } else if (const std::optional<std::wstring> icon = AppIconPath(app_id)) {
      const HttpResponse r = CurlDownloadFile(fetched.detail->downloader_icon, *icon);
      const bool ok =
          r.http_code <= 399 && r.error == 0 && os::GetFileAttributesW(*icon) != os::INVALID_FILE_ATTRIBUTES;
      if (ok) {
        fetched.icon_path = *icon;
      } else {
        KLOG("FetchAppDetail get icon failed.");
      }
    } else {
      KLOG("FetchAppDetail get icon failed.");
    }
    const std::shared_ptr<IInstallNotify> alive = weak.lock();
    auto* self = dynamic_cast<SdkWindow*>(alive.get());
    if (!self) return;
    {
      std::lock_guard lock(self->posts_mutex_);
      self->pending_detail_ = std::move(fetched);
    }
    // Without a window handle the detail waits in pending_detail_ until a later kDetailMessage
    // takes it.
    if (self->GetHWND()) os::PostMessageW(self->GetHWND(), kDetailMessage, 0, 0);
  }).detach();
}

void SdkWindow::ApplyFetchedDetail(const FetchedDetail& fetched) {
  if (fetched.app_id != g_global_config->Params().app_id.value_or("")) return;  // an older app's answer
  if (fetched.detail) {
    g_global_config->options.params.Update([&](InstallParams& p) {
      p.display_name = fetched.detail->app_name;
      // Stored so later reads of app_type, as in HandleAppDownloadState, see the fetched type.
      p.app_type = fetched.detail->game_type;
    });
    display_name_ = os::Utf8ToWide(fetched.detail->app_name);
    KLOG("FetchAppDetail display_name:{}", fetched.detail->app_name);
  }
  // Set even when empty; the card text then keeps the label's current image, since both setters
  // skip an empty path.
  icon_path_ = fetched.icon_path;
  // Redraws whichever card is showing, so the name and icon update on either.
  if (installing_started_) {
    SetInstallingCardText();
  } else {
    SetStartCardText();
  }
}
