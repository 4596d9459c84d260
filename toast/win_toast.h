// The process's toast service: registers the process under an application
// user model id, keeps the Start-menu shortcut that carries that id, shows
// toasts from templates and forwards each toast's events to the caller's
// handler.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "os/shell/toast.h"
#include "toast/win_toast_template.h"

namespace WinToastLib {

enum class DismissalReason : std::int32_t { UserCanceled = 0, ApplicationHidden = 1, TimedOut = 2 };

// Receives the events of one toast. Handlers are heap objects owned by the
// service once handed to showToast; the events arrive on the notification
// service's thread.
class IWinToastHandler {
 public:
  virtual ~IWinToastHandler() = default;
  virtual void onActivatedAction(int actionIndex) const = 0;
  virtual void onActivated() const = 0;
  virtual void onDismissed(DismissalReason state) const = 0;
  virtual void onFailed() const = 0;
};

class WinToast {
 public:
  enum class WinToastError : std::int32_t {
    None = 0,
    NotSetUp = 1,
    SystemUnsupported = 2,
    ShortcutFailed = 3,
    AppIdRejected = 4,
    MissingNames = 5,
    BadHandler = 6,
    NotShown = 7,
  };
  enum class ShortcutPolicy : std::int32_t { Ignore = 0, RequireExisting = 1, CreateOrRepair = 2 };
  enum class ShortcutOutcome : std::int32_t {
    Unchanged = 0,
    Repaired = 1,
    Created = 2,
    MissingNames = -1,
    Unsupported = -2,
    ComFailed = -3,
    CreateFailed = -4,
  };

  static WinToast* sharedInstance();

  virtual ~WinToast();
  // Registers the process; error (may be null) tells why it failed.
  virtual bool setUp(WinToastError* error);
  virtual bool isSetUp() const;
  // Takes a shown toast off the screen and forgets it.
  virtual bool withdrawToast(std::int64_t id);
  // Shows a toast; returns its id (0 to 4294967295) or -1. Takes over the
  // handler in every case, failures included.
  virtual std::int64_t showToast(const WinToastTemplate& toast, IWinToastHandler* handler, WinToastError* error);
  virtual void withdrawAll();
  virtual ShortcutOutcome ensureStartMenuShortcut();

  void setAppName(std::wstring name);
  void setAppUserModelId(std::wstring aumid);
  void setShortcutPolicy(ShortcutPolicy policy);
  std::wstring appName() const;
  std::wstring appUserModelId() const;
  ShortcutPolicy shortcutPolicy() const;

  // True when the system has what toasts need.
  static bool loadSystemEntryPoints();
  // The running system's version.
  static OsVersion queryOsVersion();
  // <roaming app data>\Microsoft\Windows\Start Menu\Programs\<app name>.lnk,
  // empty when it does not fit in 260 characters.
  std::wstring startMenuShortcutPath() const;

  // Called by a toast's event delegates: forgets toasts retired earlier and
  // marks this one retired.
  void retireToast(std::int64_t id);

  // Records held for shown toasts (ids in order) and whether one is retired.
  std::vector<std::int64_t> shownToastIds() const;
  bool isRetired(std::int64_t id) const;

  // Replaces the source of toast ids (the first field of a new GUID) in
  // this process; null restores it.
  static void setIdSourceForTesting(std::function<std::uint32_t()> source);
  // Withdraws every toast and forgets the set-up, the names and the policy,
  // so a test starts from a new instance's state.
  void resetForTesting();

 private:
  struct ShownToast {
    std::shared_ptr<os::ToastNotification> notification;
    os::EventRegistrationToken activatedToken = 0;
    os::EventRegistrationToken dismissedToken = 0;
    os::EventRegistrationToken failedToken = 0;
    bool retired = false;
    bool detached = false;
    void detachHandlers();
    ShownToast() = default;
    ShownToast(ShownToast&&) = default;
    ShownToast& operator=(ShownToast&&) = default;
    ~ShownToast();
  };
  // Lets the event delegates reach the instance only while it lives.
  struct Liveness {
    std::mutex mutex;
    WinToast* instance = nullptr;
  };

  WinToast();
  bool checkShortcut(bool* changed);
  bool createShortcutFile();
  std::shared_ptr<os::ToastNotifier> makeNotifier(bool* succeeded) const;
  std::int64_t newToastIdLocked();
  void dropRetiredLocked();

  std::atomic<bool> isSetUp_{false};
  mutable std::mutex namesMutex_;
  ShortcutPolicy shortcutPolicy_ = ShortcutPolicy::CreateOrRepair;
  std::wstring appName_;
  std::wstring aumid_;
  mutable std::mutex tableMutex_;
  std::map<std::int64_t, ShownToast> buffer_;
  std::shared_ptr<Liveness> liveness_;
};

namespace Util {
using RetireCallback = std::function<void()>;
// Registers the Activated, Dismissed and Failed delegates of a toast, in
// that order, stopping at the first failure (the delegates registered until
// then are removed again).
os::HRESULT setEventHandlers(const std::shared_ptr<os::ToastNotification>& notification,
                             const std::shared_ptr<IWinToastHandler>& handler, std::uint64_t expiration,
                             os::EventRegistrationToken* activatedToken, os::EventRegistrationToken* dismissedToken,
                             os::EventRegistrationToken* failedToken, RetireCallback retire);
}  // namespace Util

}  // namespace WinToastLib
