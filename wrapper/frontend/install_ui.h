// The base of the two installer windows: a skinned top-level window that is
// also an install front end. It binds the controls both skins share, carries
// the engine's and the peers' notifications to its UI thread, locks closing
// while components are set up (with a safety timer), asks before quitting,
// stops the install task before the window goes, handles the authorize
// option and the two document links, and fetches the support group.
//
// Threads. The UI thread is the one that runs Exec; every control, the card,
// the close lock and group_config_ belong to it. The install thread
// (OnInstallState), IPC dispatch threads (OnAppDownloadState,
// OnInstallerParams, OnUserInstallCtrl) and the group-config thread touch no
// control: they put their record into posts_ under posts_mutex_ and post a
// message without payload (kInstallStateMessage ...); the UI thread takes
// the records out when the message arrives, so a record never outlives the
// window unowned. A stop asked for on another thread (a user control over
// IPC) stops the task there and posts WM_CLOSE, which the window lets
// through because a stop is under way.
#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "common/data/feedback_config_fetcher.h"
#include "ui/controls/button.h"
#include "ui/controls/label.h"
#include "ui/controls/option.h"
#include "ui/controls/progress.h"
#include "ui/layout/container.h"
#include "ui/window/window_impl_base.h"
#include "wrapper/frontend/install_wrapper.h"

// Posted to the window (WM_USER + 16 ... + 19, + 20 for the end of the wait
// for the store, + 21 after the first frame); none carries a payload.
inline constexpr os::UINT kInstallStateMessage = os::WM_USER + 16;
inline constexpr os::UINT kAppDownloadStateMessage = os::WM_USER + 17;
inline constexpr os::UINT kGroupConfigMessage = os::WM_USER + 18;
inline constexpr os::UINT kInstallerParamsMessage = os::WM_USER + 19;
inline constexpr os::UINT kStoreGoneMessage = os::WM_USER + 20;
// Posted by the window to itself after its first paint while shown: what
// the user need not wait for runs then.
inline constexpr os::UINT kFirstFrameMessage = os::WM_USER + 21;
// The program's icon resource; the windows show it when the program carries
// one.
inline constexpr os::UINT kIconResource = 101;

class InstallUI : public DuiLib::WindowImplBase, public InstallWrapper {
 public:
  InstallUI();
  ~InstallUI() override;

  // Post the record to the UI thread.
  void OnInstallState(const InstallStateInfo& info) override;
  void OnAppDownloadState(const InstallerAppInstallState& state) override;
  void OnInstallerParams(const InstallerParams& params) override;

  // On the UI thread: hide the window, stop the task (once), close the
  // window with 1 and end the current card's exposure. On another thread:
  // stop the task and post WM_CLOSE.
  void StopInstallTask() override;

  os::HWND hwnd() const { return GetHWND(); }
  const std::string& current_card() const { return current_card_; }
  bool close_locked() const { return close_locked_; }

 protected:
  // The skinned window.
  void Notify(DuiLib::UiNotifyMessage& msg) override;
  os::LRESULT OnClose(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, bool& handled) override;
  os::LRESULT HandleCustomMessage(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, bool& handled) override;
  // Posts kFirstFrameMessage after the first paint of the shown window.
  os::LRESULT HandleMessage(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) override;

  virtual void UpdateCardButtons(bool /*enabled*/) {}
  virtual void OnNotify(DuiLib::UiNotifyMessage& msg) = 0;
  // A message of the table above (or another id: not handled).
  virtual void HandleInstallMessage(os::UINT msg, bool& handled);

  // The ten controls both skins have.
  void BindCommonControls();
  // Close button hidden and disabled while locked; the first lock starts a
  // safety timer of 20 s per component (at least one), after which the
  // close button comes back.
  void SetCloseLocked(bool locked);
  // The quit question; true when the user chose to quit.
  bool ConfirmQuit(const std::string& source_card);
  void OnClickAuthorize();
  void OpenUserAgreement();
  void OpenPrivacyPolicy();
  // The failure text in red in the progress label.
  void ShowFailureText();
  // Starts the detached support-group fetch (the front end must be owned by
  // a shared_ptr); its result reaches group_config_ on the UI thread.
  void StartGroupConfigFetch();
  // Creates the window: no parent, the display name as title, hidden.
  bool CreateInstallerWindow(int width, int height);
  // Runs the modal loop until the window is gone, then makes sure the task
  // is stopped.
  void RunModal();

  template <class T>
  std::optional<T> TakePost(std::deque<T>& queue) {
    std::lock_guard lock(posts_mutex_);
    if (queue.empty()) return std::nullopt;
    T value = std::move(queue.front());
    queue.pop_front();
    return value;
  }

  DuiLib::CContainerUI* main_card_ = nullptr;
  DuiLib::CButtonUI* close_btn_ = nullptr;
  DuiLib::CContainerUI* install_start_card_ = nullptr;
  DuiLib::CButtonUI* install_btn_ = nullptr;
  DuiLib::COptionUI* authorize_option_ = nullptr;
  DuiLib::CButtonUI* agreement_label_ = nullptr;
  DuiLib::CButtonUI* policy_label_ = nullptr;
  DuiLib::CContainerUI* installing_card_ = nullptr;
  DuiLib::CLabelUI* installing_precent_label_ = nullptr;
  DuiLib::CProgressUI* installing_progress_ = nullptr;

  std::string current_card_;
  bool current_legacy_ = false;
  SupportGroupConfig group_config_;
  std::wstring display_name_;
  double progress_share_ = 0.0;
  bool start_at_once_ = false;
  std::wstring install_verb_ = L"安装";
  bool close_locked_ = false;
  bool first_frame_posted_ = false;
  bool lock_timer_started_ = false;
  static constexpr os::UINT kLockTimerId = 101010;
  std::chrono::steady_clock::time_point start_time_{};

  std::mutex posts_mutex_;  // guards the three queues and pending_group_
  std::deque<InstallStateInfo> install_states_;
  std::deque<InstallerAppInstallState> app_states_;
  std::deque<InstallerParams> params_posts_;
  std::optional<SupportGroupConfig> pending_group_;

 private:
  // Posts id to the window, or drops it when the window is gone.
  void Post(os::UINT id);
};

// The display name from the configuration, or "Mirelta Vexqo".
std::wstring ConfiguredDisplayName();
// The component's display name for the progress texts (type 1 when none).
std::wstring ComponentName(const InstallStateInfo& info);
// "<value with 2 decimals>% 正在下载<name>，请稍候..."
std::wstring DownloadingText(double value, const std::wstring& name);
// The app's progress text of message 50001 as a number in 0..1; nothing
// when it is not a plain decimal number in that range.
std::optional<double> ParseAppProgress(const std::string& text);
