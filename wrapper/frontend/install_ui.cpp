/*
 * Carries notifications from worker threads to the window's UI thread and decides how the window
 * and the install task end. Records from the install, IPC and fetch threads are queued under
 * posts_mutex_ and announced by payload-free messages, which the UI thread answers by draining the
 * queue. OnClose weighs the close lock, a stop already under way and the quit question.
 * StopInstallTask either hides and closes the window directly on its own thread, or stops the task
 * and posts WM_CLOSE, which OnClose then lets through. Shared helpers build the display name, the
 * progress texts and the parsed app progress.
 */
#include "wrapper/frontend/install_ui.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <charconv>
#include <thread>

#include "common/telemetry/report_events.h"
#include "global_config/global_config.h"
#include "os/base/system.h"
#include "os/base/text.h"
#include "platform/logger.h"
#include "platform/service_hosts.h"
#include "platform/shell_start.h"
#include "tool/client_update_fetcher/component.h"
#include "wrapper/frontend/card_events.h"
#include "wrapper/frontend/sdk_state.h"
#include "wrapper/frontend/tiny_message_box.h"

namespace {

constexpr wchar_t kPlatformName[] = L"Mirelta Vexqo";
constexpr std::uint32_t kFailureColour = 0xFFFF0055;
constexpr os::UINT kLockMsPerComponent = 20000;
constexpr int kShowNormal = 1;  // SW_SHOWNORMAL

// Builds an https link to the given page on the support host and widens it from UTF-8 for the
// shell.
std::wstring DocumentUrl(const char* page) {
  return os::Utf8ToWide(fmt::format("https://{}/{}", hosts::kSupport, page));
}

}  // namespace

// An absent display name and an empty one both fall back to the built-in platform name, so titles
// and texts never show an empty name.
std::wstring ConfiguredDisplayName() {
  const std::string name = g_global_config->Params().display_name.value_or("");
  return name.empty() ? std::wstring(kPlatformName) : os::Utf8ToWide(name);
}

// A record without a component type is shown under type 1's name.
std::wstring ComponentName(const InstallStateInfo& info) {
  return std::wstring(ComponentTypeDisplayName(static_cast<ComponentType>(info.component_type.value_or(1))));
}

// Example: 37.5 and name N give "37.50% 正在下载N，请稍候..."; an empty name leaves the text without one.
std::wstring DownloadingText(double value, const std::wstring& name) {
  return fmt::format(L"{:.2f}% 正在下载{}，请稍候...", value, name);
}

std::optional<double> ParseAppProgress(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  // from_chars ignores the locale and skips no leading whitespace: "0.5" parses, but " 0.5" fails
  // and "0.5%" stops short of the end, so it is refused.
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // Written as a negated range test so that a NaN, which fails both comparisons, is refused too;
  // "1.5" fails the range and an empty string fails the parse.
  if (ec != std::errc() || ptr != end || !(value >= 0.0 && value <= 1.0)) return std::nullopt;
  return value;
}

// The group config starts from its default, so the quit and tip boxes have one before the
// background fetch ends.
InstallUI::InstallUI() : group_config_(DefaultSupportGroupConfig()), display_name_(ConfiguredDisplayName()) {}

InstallUI::~InstallUI() = default;

void InstallUI::Post(os::UINT id) {
  const os::HWND window = GetHWND();
  // Before creation and after the window is gone, the message is dropped; the record already
  // pushed stays in its queue.
  if (window) os::PostMessageW(window, id, 0, 0);
}

void InstallUI::OnInstallState(const InstallStateInfo& info) {
  {
    // The record is queued before the message is posted, so the handler always finds it; one
    // message may drain several records.
    std::lock_guard lock(posts_mutex_);
    install_states_.push_back(info);
  }
  Post(kInstallStateMessage);
}

void InstallUI::OnAppDownloadState(const InstallerAppInstallState& state) {
  {
    std::lock_guard lock(posts_mutex_);
    app_states_.push_back(state);
  }
  Post(kAppDownloadStateMessage);
}

void InstallUI::OnInstallerParams(const InstallerParams& params) {
  {
    std::lock_guard lock(posts_mutex_);
    params_posts_.push_back(params);
  }
  Post(kInstallerParamsMessage);
}

void InstallUI::StartGroupConfigFetch() {
  // weak_from_this is empty when no shared_ptr owns the front end; the result is then dropped on
  // return.
  std::weak_ptr<IInstallNotify> weak = weak_from_this();
  std::thread([weak] {
    SupportGroupConfig fetched = FetchKXGroupCfg("");
    // The thread holds only a weak reference, so a front end destroyed during the fetch is not
    // kept alive, and its result is dropped.
    const std::shared_ptr<IInstallNotify> alive = weak.lock();
    auto* self = dynamic_cast<InstallUI*>(alive.get());
    if (!self) return;
    {
      std::lock_guard lock(self->posts_mutex_);
      // Stored under the mutex only; HandleCustomMessage moves it into group_config_ on the UI
      // thread.
      self->pending_group_ = std::move(fetched);
    }
    self->Post(kGroupConfigMessage);
  }).detach();
}

bool InstallUI::CreateInstallerWindow(int width, int height) {
  constexpr os::DWORD kStyle =
      os::WS_POPUP | os::WS_CLIPSIBLINGS | os::WS_CLIPCHILDREN | os::WS_CAPTION | os::WS_SYSMENU;
  // Created without WS_VISIBLE; the default position is replaced by CenterWindow, and RunModal
  // shows the window.
  if (!Create(nullptr, display_name_.c_str(), kStyle, 0, os::CW_USEDEFAULT, os::CW_USEDEFAULT, width, height)) {
    KLOG("the installer window could not be created");
    return false;
  }
  SetIcon(kIconResource);
  CenterWindow();
  return true;
}

void InstallUI::RunModal() {
  ShowWindow(true, true);
  os::SetForegroundWindow(GetHWND());
  // Blocks this thread in the window's loop until the window closes.
  ShowModal();
  // The window may have gone without a stop (a close from outside): the
  // task is stopped before the front end returns in any case.
  InstallWrapper::StopInstallTask();
}

void InstallUI::BindCommonControls() {
  // A control missing from the skin leaves its member null; every later use checks the pointer.
  auto find = [this](const wchar_t* name) { return pm_.FindControl(name); };
  main_card_ = dynamic_cast<DuiLib::CContainerUI*>(find(L"main_card"));
  install_btn_ = dynamic_cast<DuiLib::CButtonUI*>(find(L"install_btn"));
  close_btn_ = dynamic_cast<DuiLib::CButtonUI*>(find(L"close_btn"));
  install_start_card_ = dynamic_cast<DuiLib::CContainerUI*>(find(L"install_start_card"));
  authorize_option_ = dynamic_cast<DuiLib::COptionUI*>(find(L"authorize_option"));
  if (authorize_option_ && g_global_config->Params().auto_authorize.value_or(0) != 0) {
    authorize_option_->Selected(true, true);
    // The consent is given, as a click on the option gives it.
    g_global_config->window.authorize_selected = true;
    // During window creation current_card_ is still empty, so this call does nothing in the
    // derived window; Exec's later call reads the ticked option.
    UpdateCardButtons(true);
  }
  agreement_label_ = dynamic_cast<DuiLib::CButtonUI*>(find(L"agreement_label"));
  policy_label_ = dynamic_cast<DuiLib::CButtonUI*>(find(L"policy_label"));
  installing_card_ = dynamic_cast<DuiLib::CContainerUI*>(find(L"installing_card"));
  installing_precent_label_ = dynamic_cast<DuiLib::CLabelUI*>(find(L"installing_precent_label"));
  installing_progress_ = dynamic_cast<DuiLib::CProgressUI*>(find(L"installing_progress"));
  if (NeedReinstall()) {
    // A reinstall starts the bar halfway, with the text "50.00% 正在下载，请稍候..." and no name.
    if (installing_precent_label_) installing_precent_label_->SetText(DownloadingText(50.0, L"").c_str());
    if (installing_progress_) installing_progress_->SetValue(50);
  }
}

void InstallUI::SetCloseLocked(bool locked) {
  if (close_btn_) {
    close_btn_->SetVisible(!locked);
    close_btn_->SetEnabled(!locked);
  }
  close_locked_ = locked;
  // The timer starts at most once per window, even when a later lock follows an unlock, and only
  // when a close button exists to carry it.
  if (locked && !lock_timer_started_ && close_btn_) {
    const std::shared_ptr<InstallImpl> engine = this->engine();
    // At least one component's time: an engine whose list is still empty
    // would otherwise end the lock at the first tick.
    const std::size_t count = std::max<std::size_t>(engine ? engine->component_count() : 1, 1);
    // Example: 3 components give 3 × 20000 = 60000 ms.
    pm_.SetTimer(close_btn_, kLockTimerId, static_cast<os::UINT>(kLockMsPerComponent * count));
    lock_timer_started_ = true;
  }
}

void InstallUI::Notify(DuiLib::UiNotifyMessage& msg) {
  OnNotify(msg);
  // OnNotify has already seen this notification; the timer is killed, so its unlock happens only
  // once.
  if (msg.sType == L"timer" && msg.pSender && msg.pSender == close_btn_ && msg.wParam == kLockTimerId) {
    close_btn_->SetVisible(true);
    close_btn_->SetEnabled(true);
    close_locked_ = false;
    pm_.KillTimer(close_btn_, kLockTimerId);
  }
  WindowImplBase::Notify(msg);
}

os::LRESULT InstallUI::OnClose(os::UINT, os::WPARAM, os::LPARAM, bool& handled) {
  // Three outcomes: while locked the close is swallowed; during a stop it passes unasked, which is
  // how a WM_CLOSE posted by another thread's stop gets through; otherwise only a confirmed quit
  // stops the task and lets the close through.
  if (close_locked_) {
    handled = true;
    return 0;
  }
  if (stop_requested()) {
    handled = false;
    return 0;
  }
  ReportClick(current_card_, "close_btn");
  if (ConfirmQuit(current_card_)) {
    // The SDK process hears of a cancel only when a running install is
    // really cancelled.
    const std::shared_ptr<InstallImpl> engine = this->engine();
    if (install_thread_.joinable() && engine && !engine->IsFinalState()) SendInstallerState("cancel_install");
    StopInstallTask();
    handled = false;
    return 0;
  }
  handled = true;
  return 0;
}

os::LRESULT InstallUI::HandleCustomMessage(os::UINT msg, os::WPARAM, os::LPARAM, bool& handled) {
  if (msg == kGroupConfigMessage) {
    std::lock_guard lock(posts_mutex_);
    // The pending config is taken out under the mutex, so a later fetch result waits for its own
    // message.
    if (pending_group_) group_config_ = std::move(*std::exchange(pending_group_, std::nullopt));
  }
  HandleInstallMessage(msg, handled);
  return 0;
}

os::LRESULT InstallUI::HandleMessage(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) {
  const os::LRESULT result = WindowImplBase::HandleMessage(msg, wParam, lParam);
  // The base handles the message first; only a paint while visible counts, so painting the hidden
  // window before RunModal posts nothing.
  if (msg == os::WM_PAINT && !first_frame_posted_ && os::IsWindowVisible(GetHWND())) {
    first_frame_posted_ = true;
    Post(kFirstFrameMessage);
  }
  return result;
}

void InstallUI::HandleInstallMessage(os::UINT msg, bool& handled) {
  // Only the two ids that need no work count as handled here; derived windows override this for
  // the rest.
  handled = msg == kGroupConfigMessage || msg == kFirstFrameMessage;
}

void InstallUI::StopInstallTask() {
  // Taken by any thread but the window's, and also when the window does not exist yet or is gone;
  // Post then drops the WM_CLOSE.
  if (!GetHWND() || os::GetWindowThreadProcessId(GetHWND(), nullptr) != os::GetCurrentThreadId()) {
    InstallWrapper::StopInstallTask();
    Post(os::WM_CLOSE);
    return;
  }
  os::ShowWindow(GetHWND(), os::SW_HIDE);
  InstallWrapper::StopInstallTask();
  Close(1);
  ReportCardExposure(false, current_card_, current_legacy_);
}

bool InstallUI::ConfirmQuit(const std::string& source_card) {
  // A nonzero install_priority names the configured display name, otherwise the built-in platform
  // name.
  const bool app_first = g_global_config->Params().install_priority.value_or(0) != 0;
  const std::wstring name = app_first ? ConfiguredDisplayName() : std::wstring(kPlatformName);
  const int result =
      ShowTinyMessageBox(GetHWND(), "quit_install_card", source_card, L"退出安装",
                         fmt::format(L"确定要退出安装{}程序吗？", name), group_config_, L"退出", L"取消");
  // Only result 1 quits; any other result keeps the installer open.
  return result == 1;
}

void InstallUI::OnClickAuthorize() {
  if (!authorize_option_) return;
  // The click comes before the option toggles itself.
  const bool selected = !authorize_option_->IsSelected();
  g_global_config->window.authorize_selected = selected;
  UpdateCardButtons(selected);
  ReportClick("install_start_card", "authorize_option", {{"setup", SetupValue(selected)}});
}

void InstallUI::OpenUserAgreement() {
  // Both document links report the same "terms_label" click.
  ReportClick("install_start_card", "terms_label");
  ShellExecuteAndWait(DocumentUrl("agreement.html"), L"", false, L"", kShowNormal, 0);
}

void InstallUI::OpenPrivacyPolicy() {
  ReportClick("install_start_card", "terms_label");
  ShellExecuteAndWait(DocumentUrl("privacy.html"), L"", false, L"", kShowNormal, 0);
}

void InstallUI::ShowFailureText() {
  if (!installing_precent_label_) return;
  std::wstring text;
  // install_ui 1 always shows the retry-download text; otherwise exit codes 1, 2 and 6 select the
  // network text, and every other code, zero included, the general one.
  if (g_global_config->options.install_ui == 1) {
    text = L"安装失败，请重新尝试下载";
  } else {
    const std::int32_t code = g_global_config->error.exit_code;
    text = code == 1 || code == 2 || code == 6 ? L"网络下载失败，请检查网络后重新安装" : L"安装失败，请重试";
  }
  installing_precent_label_->SetText(text.c_str());
  installing_precent_label_->SetTextColor(kFailureColour);
}
