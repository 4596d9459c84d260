/*
 * Keeps one process-wide toast object that registers the app and shows toasts through the
 * platform's toast service. The setters store the app name, app user model id and shortcut policy,
 * and each must be set before setUp. setUp checks the service and the names, optionally makes or
 * repairs a Start menu shortcut, and sets the process's app user model id. showToast builds and
 * shows a notification and records it under a random id in buffer_, guarded by tableMutex_. Its
 * event delegates call retireToast through a shared Liveness object, while withdrawToast and
 * withdrawAll hide toasts and remove their records.
 */
#include "toast/win_toast.h"

#include <cwchar>

#include "os/base/system.h"
#include "os/file/path.h"
#include "os/shell/shell.h"
#include "os/shell/shell_link.h"

namespace WinToastLib {
namespace {

using os::Failed;
using os::HRESULT;
using os::S_OK;

// A path is rejected when its length plus a terminating null exceeds this, so at most 259
// characters pass.
constexpr std::size_t kMaxPathChars = 260;
// File time counts 100 ns ticks, so 5000 ms becomes 50,000,000 ticks.
constexpr std::uint64_t kFileTimeTicksPerMs = 10000;
// newToastIdLocked draws at most this many candidate ids before giving up with -1.
constexpr int kIdAttempts = 16;

std::mutex g_id_source_mutex;
std::function<std::uint32_t()> g_id_source;

// A source set by setIdSourceForTesting wins and is called with its mutex held; otherwise the
// first field of a fresh GUID is used, outside the lock.
std::uint32_t NextGuidField() {
  {
    std::lock_guard lock(g_id_source_mutex);
    if (g_id_source) return g_id_source();
  }
  return os::NewGuid().data1;
}

// Activation arguments read as a base-10 number: leading blanks and a sign
// allowed, reading stops at the first other character, 0 without digits.
int ParseActionIndex(const std::wstring& text) {
  wchar_t* end = nullptr;
  // "3x" gives 3 and "abc" gives 0; on overflow wcstol returns LONG_MAX or LONG_MIN, and where
  // long is wider than int the next lines clamp, so 5000000000 becomes 2147483647.
  const long value = std::wcstol(text.c_str(), &end, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int>(value);
}

}  // namespace

// The lambda runs once, so every caller gets the same object and the service is prepared only on
// first use.
WinToast* WinToast::sharedInstance() {
  // The notification service must outlive the instance: it is destroyed
  // after everything created before it.
  static WinToast* instance = [] {
    os::EnsureToastService();
    static WinToast shared;
    return &shared;
  }();
  return instance;
}

// Liveness is shared with every retire callback, so a delegate that fires later can still reach
// this object through the instance pointer or find it gone.
WinToast::WinToast() : liveness_(std::make_shared<Liveness>()) {
  liveness_->instance = this;
  (void)loadSystemEntryPoints();
}

WinToast::~WinToast() {
  {
    // Waits for a delegate that is running retireToast right now.
    std::lock_guard lock(liveness_->mutex);
    // From here on, retire callbacks that take the mutex see null and do nothing.
    liveness_->instance = nullptr;
  }
  // If no notifier can be made, withdrawAll returns without hiding, and the clear below still
  // destroys every record.
  withdrawAll();
  std::lock_guard lock(tableMutex_);
  buffer_.clear();
}

// The name, id and policy share namesMutex_; the getters return copies, so callers never hold the
// lock.
void WinToast::setAppName(std::wstring name) {
  std::lock_guard lock(namesMutex_);
  appName_ = std::move(name);
}
void WinToast::setAppUserModelId(std::wstring aumid) {
  std::lock_guard lock(namesMutex_);
  aumid_ = std::move(aumid);
}
void WinToast::setShortcutPolicy(ShortcutPolicy policy) {
  std::lock_guard lock(namesMutex_);
  shortcutPolicy_ = policy;
}
std::wstring WinToast::appName() const {
  std::lock_guard lock(namesMutex_);
  return appName_;
}
std::wstring WinToast::appUserModelId() const {
  std::lock_guard lock(namesMutex_);
  return aumid_;
}
WinToast::ShortcutPolicy WinToast::shortcutPolicy() const {
  std::lock_guard lock(namesMutex_);
  return shortcutPolicy_;
}

// The constructor ignores this result; setUp and ensureStartMenuShortcut ask again each time.
bool WinToast::loadSystemEntryPoints() { return os::ToastServiceAvailable(); }

OsVersion WinToast::queryOsVersion() {
  // The emulated machine is a current desktop system.
  return OsVersion{10, 0, 19045};
}

std::wstring WinToast::startMenuShortcutPath() const {
  const std::wstring appdata = os::GetKnownFolder(os::KnownFolder::kRoamingAppData);
  if (appdata.empty()) return {};
  // The shortcut is named after the app name, so changing the name points at a different file.
  std::wstring path = appdata + L"\\Microsoft\\Windows\\Start Menu\\Programs\\" + appName() + L".lnk";
  if (path.size() + 1 > kMaxPathChars) return {};
  return path;
}

bool WinToast::setUp(WinToastError* error) {
  auto set = [error](WinToastError e) {
    if (error) *error = e;
  };
  // Cleared first, so a failed repeat of setUp leaves the instance unusable until a later setUp
  // succeeds.
  isSetUp_ = false;
  set(WinToastError::None);
  if (!loadSystemEntryPoints()) {
    set(WinToastError::SystemUnsupported);
    return false;
  }
  const std::wstring aumid = appUserModelId();
  if (appName().empty() || aumid.empty()) {
    set(WinToastError::MissingNames);
    return false;
  }
  // Shortcut outcomes with a negative value count as failure; under Ignore no shortcut is touched.
  if (shortcutPolicy() != ShortcutPolicy::Ignore && static_cast<std::int32_t>(ensureStartMenuShortcut()) < 0) {
    set(WinToastError::ShortcutFailed);
    return false;
  }
  // The id is applied to the whole process, and only after the shortcut step has passed.
  if (Failed(os::SetCurrentProcessExplicitAppUserModelID(aumid))) {
    set(WinToastError::AppIdRejected);
    return false;
  }
  isSetUp_ = true;
  return true;
}

bool WinToast::isSetUp() const { return isSetUp_; }

// Restores the state of a fresh instance, including the default policy CreateOrRepair.
void WinToast::resetForTesting() {
  withdrawAll();
  {
    std::lock_guard lock(tableMutex_);
    buffer_.clear();
  }
  isSetUp_ = false;
  std::lock_guard lock(namesMutex_);
  appName_.clear();
  aumid_.clear();
  shortcutPolicy_ = ShortcutPolicy::CreateOrRepair;
}

// The name, service and COM checks come first, then an existing shortcut is checked and a new one
// is made only when that check fails.
WinToast::ShortcutOutcome WinToast::ensureStartMenuShortcut() {
  if (appName().empty() || appUserModelId().empty()) return ShortcutOutcome::MissingNames;
  if (!loadSystemEntryPoints()) return ShortcutOutcome::Unsupported;
  // COM is started and ended on this thread within this call.
  os::ScopedComInit com(os::COINIT_MULTITHREADED);
  if (!com.usable()) return ShortcutOutcome::ComFailed;
  bool changed = false;
  if (checkShortcut(&changed)) return changed ? ShortcutOutcome::Repaired : ShortcutOutcome::Unchanged;
  // Under a policy other than CreateOrRepair a missing or mismatching shortcut ends as
  // CreateFailed.
  return createShortcutFile() ? ShortcutOutcome::Created : ShortcutOutcome::CreateFailed;
}

bool WinToast::checkShortcut(bool* changed) {
  *changed = false;
  const std::wstring path = startMenuShortcutPath();
  // A missing file, an unreadable file or an empty path all send ensureStartMenuShortcut on to
  // creation.
  if (path.empty() || !os::ShellLinkFileExists(path)) return false;
  os::ShellLink link;
  if (Failed(os::LoadShellLink(path, &link))) return false;
  const std::wstring aumid = appUserModelId();
  if (link.app_user_model_id == aumid) return true;
  // A shortcut carrying another id is rewritten only under CreateOrRepair.
  if (shortcutPolicy() != ShortcutPolicy::CreateOrRepair) return false;
  link.app_user_model_id = aumid;
  *changed = true;
  return !Failed(os::SaveShellLink(path, link));
}

bool WinToast::createShortcutFile() {
  if (shortcutPolicy() != ShortcutPolicy::CreateOrRepair) return false;
  const std::wstring path = startMenuShortcutPath();
  if (path.empty()) return false;
  const std::wstring self = os::GetModuleFileNameW();
  if (self.empty() || self.size() + 1 > kMaxPathChars) return false;
  std::wstring folder;
  if (!os::SHGetSpecialFolderPathW(&folder, os::CSIDL_PROGRAMS, true)) return false;
  os::ShellLink link;
  link.target = self;
  // The program starts in its own folder.
  link.working_directory = os::wpath::Parent(self);
  link.app_user_model_id = appUserModelId();
  // The shortcut's id must equal the process id set in setUp so the service ties toasts to it.
  return !Failed(os::SaveShellLink(path, link));
}

std::shared_ptr<os::ToastNotifier> WinToast::makeNotifier(bool* succeeded) const {
  std::shared_ptr<os::ToastNotifier> notifier;
  *succeeded = !Failed(os::CreateToastNotifierWithId(appUserModelId(), &notifier)) && notifier;
  return notifier;
}

void WinToast::ShownToast::detachHandlers() {
  // Only retired records lose their delegates, and only once.
  if (!retired || detached || !notification) return;
  notification->remove_Activated(activatedToken);
  notification->remove_Dismissed(dismissedToken);
  notification->remove_Failed(failedToken);
  detached = true;
}

WinToast::ShownToast::~ShownToast() { detachHandlers(); }

// The caller must hold tableMutex_, so the lookup and the later insert see the same table.
std::int64_t WinToast::newToastIdLocked() {
  // A new toast never takes the id of a toast still in the table.
  for (int i = 0; i < kIdAttempts; ++i) {
    const auto id = static_cast<std::int64_t>(NextGuidField());
    if (!buffer_.contains(id)) return id;
  }
  return -1;
}

std::int64_t WinToast::showToast(const WinToastTemplate& toast, IWinToastHandler* handler, WinToastError* error) {
  // The handler is owned from the start, so every early return below releases it unless the
  // delegates already hold it.
  const std::shared_ptr<IWinToastHandler> owned(handler);
  auto set = [error](WinToastError e) {
    if (error) *error = e;
  };
  set(WinToastError::None);
  if (!isSetUp()) {
    set(WinToastError::NotSetUp);
    return -1;
  }
  if (!owned) {
    set(WinToastError::BadHandler);
    return -1;
  }
  bool ok = false;
  const auto notifier = makeNotifier(&ok);
  if (!ok) return -1;
  std::shared_ptr<os::XmlDocument> document;
  if (Failed(os::GetToastTemplateContent(toast.templateType, &document)) || !document) return -1;
  if (Failed(composeToastXml(*document, toast, queryOsVersion()))) return -1;
  std::shared_ptr<os::ToastNotification> notification;
  if (Failed(os::ToastNotification::Create(*document, &notification)) || !notification) return -1;
  std::uint64_t expiration = 0;
  // Zero or negative means no expiration, and an expiration of 0 is also what the Dismissed
  // delegate reads as none.
  if (toast.expirationMs >= 1) {
    expiration = os::GetSystemTimeAsFileTime() + static_cast<std::uint64_t>(toast.expirationMs) * kFileTimeTicksPerMs;
    if (Failed(notification->put_ExpirationTime(expiration))) return -1;
  }

  // Held until return, across the id choice, the handler registration, the insert and Show.
  std::unique_lock lock(tableMutex_);
  const std::int64_t id = newToastIdLocked();
  if (id < 0) {
    set(WinToastError::NotShown);
    return -1;
  }
  ShownToast record;
  record.notification = notification;
  // Captures the shared liveness and the id rather than this, so the callback stays valid after
  // the object is destroyed.
  Util::RetireCallback retire = [liveness = liveness_, id] {
    std::lock_guard guard(liveness->mutex);
    if (liveness->instance) liveness->instance->retireToast(id);
  };
  if (Failed(Util::setEventHandlers(notification, owned, expiration, &record.activatedToken, &record.dismissedToken,
                                    &record.failedToken, std::move(retire)))) {
    set(WinToastError::BadHandler);
    return -1;
  }
  buffer_.emplace(id, std::move(record));
  // Shown while the table is locked, so an event of this toast finds its
  // record.
  if (Failed(notifier->Show(notification))) {
    auto it = buffer_.find(id);
    it->second.retired = true;  // lets detachHandlers remove the delegates
    buffer_.erase(it);
    set(WinToastError::NotShown);
    return -1;
  }
  return id;
}

void WinToast::dropRetiredLocked() {
  // Destroying each erased record runs detachHandlers, which removes its delegates.
  std::erase_if(buffer_, [](const auto& entry) { return entry.second.retired; });
}

// Only earlier retired records are dropped; this one is merely marked, so the record of the toast
// whose delegate is running stays alive until the next retire or withdraw.
void WinToast::retireToast(std::int64_t id) {
  std::lock_guard lock(tableMutex_);
  dropRetiredLocked();
  if (auto it = buffer_.find(id); it != buffer_.end()) it->second.retired = true;
}

bool WinToast::withdrawToast(std::int64_t id) {
  if (!isSetUp()) return false;
  std::lock_guard lock(tableMutex_);
  auto it = buffer_.find(id);
  // An unknown or already dropped id returns false without touching the service.
  if (it == buffer_.end()) return false;
  bool ok = false;
  const auto notifier = makeNotifier(&ok);
  // When hiding fails the record stays in the table.
  if (!ok || Failed(notifier->Hide(it->second.notification))) return false;
  it->second.detachHandlers();
  buffer_.erase(it);
  return true;
}

void WinToast::withdrawAll() {
  bool ok = false;
  const auto notifier = makeNotifier(&ok);
  if (!ok) return;
  std::lock_guard lock(tableMutex_);
  for (auto& [id, record] : buffer_) {
    (void)notifier->Hide(record.notification);
    record.detachHandlers();
  }
  buffer_.clear();
}

std::vector<std::int64_t> WinToast::shownToastIds() const {
  std::lock_guard lock(tableMutex_);
  std::vector<std::int64_t> ids;
  for (const auto& entry : buffer_) ids.push_back(entry.first);
  return ids;
}

bool WinToast::isRetired(std::int64_t id) const {
  std::lock_guard lock(tableMutex_);
  auto it = buffer_.find(id);
  // Unknown ids also read as false.
  return it != buffer_.end() && it->second.retired;
}

// Passing an empty function restores the GUID source.
void WinToast::setIdSourceForTesting(std::function<std::uint32_t()> source) {
  std::lock_guard lock(g_id_source_mutex);
  g_id_source = std::move(source);
}

namespace Util {

// Registers the Activated, Dismissed and Failed delegates in that order, and on a failure removes
// those already added, so either all three stay registered or none does.
HRESULT setEventHandlers(const std::shared_ptr<os::ToastNotification>& notification,
                         const std::shared_ptr<IWinToastHandler>& handler, std::uint64_t expiration,
                         os::EventRegistrationToken* activatedToken, os::EventRegistrationToken* dismissedToken,
                         os::EventRegistrationToken* failedToken, RetireCallback retire) {
  HRESULT hr = notification->add_Activated(
      [handler, retire](const os::ToastActivatedEventArgs* args) {
        if (args && !args->arguments.empty()) {
          handler->onActivatedAction(ParseActionIndex(args->arguments));
        } else {
          handler->onActivated();
        }
        // Retire runs after the handler, whatever the handler did.
        retire();
        return S_OK;
      },
      activatedToken);
  if (Failed(hr)) return hr;
  hr = notification->add_Dismissed(
      [handler, retire, expiration](const os::ToastDismissedEventArgs& args) {
        // Without a reason the handler is not told, but the toast is still retired.
        if (args.reason) {
          auto reason = static_cast<DismissalReason>(*args.reason);
          // With expiration at time T, a user dismissal reported at or after T is passed on as
          // TimedOut instead.
          if (reason == DismissalReason::UserCanceled && expiration != 0 &&
              os::GetSystemTimeAsFileTime() >= expiration) {
            reason = DismissalReason::TimedOut;
          }
          handler->onDismissed(reason);
        }
        retire();
        return S_OK;
      },
      dismissedToken);
  if (Failed(hr)) {
    notification->remove_Activated(*activatedToken);
    return hr;
  }
  hr = notification->add_Failed(
      [handler, retire](const os::ToastFailedEventArgs&) {
        handler->onFailed();
        retire();
        return S_OK;
      },
      failedToken);
  if (Failed(hr)) {
    notification->remove_Activated(*activatedToken);
    notification->remove_Dismissed(*dismissedToken);
  }
  return hr;
}

}  // namespace Util

}  // namespace WinToastLib
