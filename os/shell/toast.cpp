/*
 * Emulates toast notifications with one process-wide service object: showing a toast writes a
 * spool file and records the toast under a new number, and hiding, activating, dismissing or
 * failing it removes that record and spool file, then queues the matching event. A single worker
 * thread runs the queued events one at a time, copying each notification's delegates under the
 * notification's own lock and calling them outside it. Several entry points first read the
 * machine's service.json, so a changed configuration applies to the next call without a restart.
 * The service keeps two locks: one for the shown toasts and app id, one for the event queue.
 */
#include "os/shell/toast.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "os/base/error.h"
#include "os/base/json_parse.h"
#include "os/base/machine.h"
#include "os/base/process_state.h"
#include "os/base/text.h"

namespace os {
namespace fs = std::filesystem;

namespace {

fs::path ToastDir() { return MachinePath("toasts"); }
fs::path SpoolDir() { return ToastDir() / "spool"; }

// Writes a whole file, creating its folder first.
bool WriteFileInFolder(const fs::path& path, const std::string& data) {
  std::error_code ec;
  // A failure to create the folder is left to the write to report.
  fs::create_directories(path.parent_path(), ec);
  return WriteFileAtomically(path, data);
}

// The machine's toast service of this process: the toasts on screen and the
// delivery thread of their events.
class ToastService {
 public:
  // The reset hook is added once, by the first call, through a function-local static initialised
  // by a lambda.
  static ToastService& Get() {
    static ToastService service;
    static const bool reset_added = [] {
      os::AddProcessStateReset([] { service.Forget(); });
      return true;
    }();
    (void)reset_added;
    return service;
  }

  // Nothing on screen and no app id, as a new process starts; the toasts'
  // spool files stay with the machine they were shown on.
  void Forget() {
    // Waits up to a second for queued events first, so their delegates run before the state is
    // cleared; next_id_ is not reset, so numbers stay unique within the process.
    WaitIdle(1000);
    std::lock_guard lock(mutex_);
    app_id_.clear();
    shown_.clear();
  }

  // worker_ is the last member declared, so the queue, locks and flags are constructed before the
  // thread starts running Run.
  ToastService() : worker_([this] { Run(); }) {}
  ~ToastService() {
    {
      std::lock_guard lock(queue_mutex_);
      // Set under the queue lock so Run cannot miss it between checking its condition and waiting;
      // events still queued when Run sees it are not delivered.
      stopping_ = true;
    }
    queue_cv_.notify_all();
    worker_.join();
  }

  void SetAppId(std::wstring_view app_id) {
    std::lock_guard lock(mutex_);
    app_id_.assign(app_id);
  }
  std::wstring AppId() {
    std::lock_guard lock(mutex_);
    return app_id_;
  }

  HRESULT Show(const std::wstring& app_id, const std::shared_ptr<ToastNotification>& notification) {
    if (!notification) return E_POINTER;
    std::lock_guard lock(mutex_);
    // Showing the same notification object again while it is on screen is refused; it may be shown
    // again after it has been taken off.
    for (const auto& [id, entry] : shown_) {
      if (entry.notification == notification) return E_INVALIDARG;
    }
    const std::uint64_t id = next_id_++;
    // The spool name joins the pid and the service's number, e.g. pid 4242 and number 3 give
    // "4242-3.json", so processes sharing the spool do not clash.
    Entry entry{notification, app_id, SpoolDir() / (std::to_string(::getpid()) + "-" + std::to_string(id) + ".json")};
    nlohmann::json j = {
        {"id", id}, {"pid", ::getpid()}, {"app_id", WideToUtf8(app_id)}, {"xml", WideToUtf8(notification->content())}};
    if (auto exp = notification->expiration_time()) j["expiration"] = *exp;
    // The file is written before the entry is recorded, so a failed write leaves nothing on
    // screen; the number is used up either way.
    if (!WriteFileInFolder(entry.spool_path, j.dump())) return HResultFromWin32(ERROR_CANTWRITE);
    shown_.emplace(id, std::move(entry));
    return S_OK;
  }

  HRESULT Hide(const std::shared_ptr<ToastNotification>& notification) {
    if (!notification) return E_POINTER;
    std::lock_guard lock(mutex_);
    for (auto it = shown_.begin(); it != shown_.end(); ++it) {
      if (it->second.notification == notification) {
        // The toast is taken while mutex_ is held and the event is queued under queue_mutex_,
        // always in that order; the closure holds the notification so it outlives its entry.
        auto n = TakeLocked(it);
        Enqueue([n] { DeliverDismissed(*n, ToastDismissedEventArgs{ToastDismissalReason::ApplicationHidden}); });
        return S_OK;
      }
    }
    return HResultFromWin32(ERROR_NOT_FOUND);
  }

  std::vector<toast_center::ShownToast> List() {
    std::lock_guard lock(mutex_);
    std::vector<toast_center::ShownToast> out;
    for (const auto& [id, entry] : shown_) {
      out.push_back({id, entry.app_id, entry.notification->content(), entry.notification->expiration_time()});
    }
    return out;
  }

  bool Activate(std::uint64_t id, std::optional<std::wstring> arguments) {
    // Take removes the toast, so only the first of Activate, Dismiss, Fail or Hide for a number
    // succeeds and the others return false.
    auto n = Take(id);
    if (!n) return false;
    Enqueue([n, arguments = std::move(arguments)] {
      auto handlers = n->ActivatedHandlers();
      const ToastActivatedEventArgs args{arguments.value_or(std::wstring())};
      // With no arguments every delegate gets null; the args object is used only when arguments
      // were given.
      for (auto& h : handlers) h(arguments ? &args : nullptr);
    });
    return true;
  }

  bool Dismiss(std::uint64_t id, std::optional<ToastDismissalReason> reason) {
    auto n = Take(id);
    if (!n) return false;
    Enqueue([n, reason] { DeliverDismissed(*n, ToastDismissedEventArgs{reason}); });
    return true;
  }

  bool Fail(std::uint64_t id, HRESULT error) {
    auto n = Take(id);
    if (!n) return false;
    Enqueue([n, error] {
      auto handlers = n->FailedHandlers();
      const ToastFailedEventArgs args{error};
      for (auto& h : handlers) h(args);
    });
    return true;
  }

  bool WaitIdle(std::uint32_t timeout_ms) {
    std::unique_lock lock(queue_mutex_);
    // True at once when nothing is queued and no event is running; otherwise Run wakes the wait
    // when the queue drains.
    return idle_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                             [this] { return queue_.empty() && !delivering_; });
  }

 private:
  struct Entry {
    std::shared_ptr<ToastNotification> notification;
    std::wstring app_id;
    fs::path spool_path;
  };

  static void DeliverDismissed(ToastNotification& n, const ToastDismissedEventArgs& args) {
    auto handlers = n.DismissedHandlers();
    for (auto& h : handlers) h(args);
  }

  // Caller holds mutex_. A spool file that cannot be removed is ignored.
  std::shared_ptr<ToastNotification> TakeLocked(std::map<std::uint64_t, Entry>::iterator it) {
    auto n = std::move(it->second.notification);
    std::error_code ec;
    fs::remove(it->second.spool_path, ec);
    shown_.erase(it);
    return n;
  }

  std::shared_ptr<ToastNotification> Take(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    auto it = shown_.find(id);
    if (it == shown_.end()) return nullptr;
    return TakeLocked(it);
  }

  void Enqueue(std::function<void()> event) {
    {
      std::lock_guard lock(queue_mutex_);
      queue_.push_back(std::move(event));
    }
    queue_cv_.notify_all();
  }

  void Run() {
    std::unique_lock lock(queue_mutex_);
    for (;;) {
      // Wakes for a stop or for an event; a stop takes precedence over events still in the queue.
      queue_cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      auto event = std::move(queue_.front());
      queue_.pop_front();
      // Marked before the lock is dropped so WaitIdle does not report idle while an event is
      // running with an empty queue.
      delivering_ = true;
      lock.unlock();
      // Runs without the queue lock, so delegates may call into the service, for example to show
      // another toast, without deadlock.
      event();
      event = nullptr;  // let go of the notification before reporting idle
      lock.lock();
      delivering_ = false;
      // Waiters are woken only when the queue is empty, not after each event.
      if (queue_.empty()) idle_cv_.notify_all();
    }
  }

  std::mutex mutex_;
  std::wstring app_id_;
  // Keyed by the service's number, so iteration follows the order of showing.
  std::map<std::uint64_t, Entry> shown_;
  std::uint64_t next_id_ = 1;

  std::mutex queue_mutex_;
  std::condition_variable queue_cv_;
  std::condition_variable idle_cv_;
  std::deque<std::function<void()>> queue_;
  bool delivering_ = false;
  bool stopping_ = false;
  std::thread worker_;
};

// Removes the first slot with the token; E_INVALIDARG when the token is not in this list, as for a
// token of another event.
template <class Slots>
HRESULT RemoveSlot(std::mutex& mutex, Slots& slots, EventRegistrationToken token) {
  std::lock_guard lock(mutex);
  for (auto it = slots.begin(); it != slots.end(); ++it) {
    if (it->token == token) {
      slots.erase(it);
      return S_OK;
    }
  }
  return E_INVALIDARG;
}

}  // namespace

ToastServiceConfig ReadToastServiceConfig() {
  ToastServiceConfig config;
  std::ifstream in(ToastDir() / "service.json");
  // A missing file, or content that is not a JSON object, gives the defaults, under which
  // everything works; absent keys likewise keep their defaults.
  if (!in) return config;
  const auto j = ParseJsonOrDiscarded(in);
  if (!j.is_object()) return config;
  config.available = j.value("available", true);
  config.reject_app_id = j.value("reject_app_id", false);
  config.fail_notifier = j.value("fail_notifier", false);
  config.fail_template = j.value("fail_template", false);
  config.fail_show = j.value("fail_show", false);
  config.fail_register = Utf8ToWide(j.value("fail_register", std::string()));
  return config;
}

void WriteToastServiceConfig(const ToastServiceConfig& config) {
  const nlohmann::json j = {
      {"available", config.available},         {"reject_app_id", config.reject_app_id},
      {"fail_notifier", config.fail_notifier}, {"fail_template", config.fail_template},
      {"fail_show", config.fail_show},         {"fail_register", WideToUtf8(config.fail_register)}};
  // The result of the write is not reported to the caller.
  WriteFileInFolder(ToastDir() / "service.json", j.dump(2));
}

HRESULT ToastNotification::Create(const XmlDocument& content, std::shared_ptr<ToastNotification>* notification) {
  if (!notification) return E_POINTER;
  *notification = std::make_shared<ToastNotification>(content.GetXml());
  return S_OK;
}

HRESULT ToastNotification::put_ExpirationTime(std::uint64_t filetime) {
  std::lock_guard lock(mutex_);
  expiration_ = filetime;
  return S_OK;
}

std::optional<std::uint64_t> ToastNotification::expiration_time() const {
  std::lock_guard lock(mutex_);
  return expiration_;
}

HRESULT ToastNotification::add_Activated(ToastActivatedHandler handler, EventRegistrationToken* token) {
  if (!token || !handler) return E_POINTER;
  // The configuration is read on each registration, before the lock; a null token or an empty
  // handler gives E_POINTER first.
  if (ReadToastServiceConfig().fail_register == L"Activated") return E_FAIL;
  std::lock_guard lock(mutex_);
  *token = next_token_++;
  activated_.push_back({*token, std::move(handler)});
  return S_OK;
}

HRESULT ToastNotification::add_Dismissed(ToastDismissedHandler handler, EventRegistrationToken* token) {
  if (!token || !handler) return E_POINTER;
  if (ReadToastServiceConfig().fail_register == L"Dismissed") return E_FAIL;
  std::lock_guard lock(mutex_);
  *token = next_token_++;
  dismissed_.push_back({*token, std::move(handler)});
  return S_OK;
}

HRESULT ToastNotification::add_Failed(ToastFailedHandler handler, EventRegistrationToken* token) {
  if (!token || !handler) return E_POINTER;
  if (ReadToastServiceConfig().fail_register == L"Failed") return E_FAIL;
  std::lock_guard lock(mutex_);
  *token = next_token_++;
  failed_.push_back({*token, std::move(handler)});
  return S_OK;
}

HRESULT ToastNotification::remove_Activated(EventRegistrationToken token) {
  return RemoveSlot(mutex_, activated_, token);
}
HRESULT ToastNotification::remove_Dismissed(EventRegistrationToken token) {
  return RemoveSlot(mutex_, dismissed_, token);
}
HRESULT ToastNotification::remove_Failed(EventRegistrationToken token) { return RemoveSlot(mutex_, failed_, token); }

std::size_t ToastNotification::HandlerCount() const {
  std::lock_guard lock(mutex_);
  return activated_.size() + dismissed_.size() + failed_.size();
}

template <class H, class Slots>
std::vector<H> CopyHandlers(std::mutex& mutex, const Slots& slots) {
  std::lock_guard lock(mutex);
  std::vector<H> out;
  // Copies are taken under the lock so delegates can be called after it is released, and a
  // delegate may add or remove delegates while an event is delivered.
  for (const auto& slot : slots) out.push_back(slot.handler);
  return out;
}

std::vector<ToastActivatedHandler> ToastNotification::ActivatedHandlers() const {
  return CopyHandlers<ToastActivatedHandler>(mutex_, activated_);
}
std::vector<ToastDismissedHandler> ToastNotification::DismissedHandlers() const {
  return CopyHandlers<ToastDismissedHandler>(mutex_, dismissed_);
}
std::vector<ToastFailedHandler> ToastNotification::FailedHandlers() const {
  return CopyHandlers<ToastFailedHandler>(mutex_, failed_);
}

HRESULT ToastNotifier::Show(const std::shared_ptr<ToastNotification>& notification) {
  // The forced failure is checked before the service is reached, so nothing is spooled.
  if (ReadToastServiceConfig().fail_show) return E_FAIL;
  return ToastService::Get().Show(app_id_, notification);
}

HRESULT ToastNotifier::Hide(const std::shared_ptr<ToastNotification>& notification) {
  return ToastService::Get().Hide(notification);
}

bool ToastServiceAvailable() { return ReadToastServiceConfig().available; }

HRESULT SetCurrentProcessExplicitAppUserModelID(std::wstring_view app_id) {
  // The length counts wchar_t units: 128 is accepted, 129 refused; the length check comes before
  // the configured rejection.
  if (app_id.empty() || app_id.size() > 128) return E_INVALIDARG;
  if (ReadToastServiceConfig().reject_app_id) return E_ACCESSDENIED;
  ToastService::Get().SetAppId(app_id);
  return S_OK;
}

std::wstring GetCurrentProcessExplicitAppUserModelID() { return ToastService::Get().AppId(); }

HRESULT CreateToastNotifierWithId(std::wstring_view app_id, std::shared_ptr<ToastNotifier>* notifier) {
  if (!notifier) return E_POINTER;
  *notifier = nullptr;
  const ToastServiceConfig config = ReadToastServiceConfig();
  if (!config.available) return REGDB_E_CLASSNOTREG;
  if (app_id.empty()) return E_INVALIDARG;
  if (config.fail_notifier) return E_FAIL;
  *notifier = std::make_shared<ToastNotifier>(std::wstring(app_id));
  return S_OK;
}

HRESULT GetToastTemplateContent(std::int32_t template_type, std::shared_ptr<XmlDocument>* document) {
  if (!document) return E_POINTER;
  *document = nullptr;
  const ToastServiceConfig config = ReadToastServiceConfig();
  if (!config.available) return REGDB_E_CLASSNOTREG;
  if (config.fail_template) return E_FAIL;
  // Layouts: types 0-3 image and text (one line; one line; two lines; three
  // lines), types 4-7 text only (one; two; two; three lines).
  static constexpr struct {
    const wchar_t* name;
    bool image;
    int lines;
  } kTemplates[] = {
      {L"ToastImageAndText01", true, 1}, {L"ToastImageAndText02", true, 2}, {L"ToastImageAndText03", true, 2},
      {L"ToastImageAndText04", true, 3}, {L"ToastText01", false, 1},        {L"ToastText02", false, 2},
      {L"ToastText03", false, 2},        {L"ToastText04", false, 3},
  };
  // For example type 5 gives ToastText02 with text elements of id 1 and 2; type 0 adds an image of
  // id 1 with an empty src before its one text.
  if (template_type < 0 || template_type > 7) return E_INVALIDARG;
  const auto& t = kTemplates[template_type];
  auto doc = std::make_shared<XmlDocument>();
  XmlNodePtr toast, visual, binding;
  doc->CreateElement(L"toast", &toast);
  doc->CreateElement(L"visual", &visual);
  doc->CreateElement(L"binding", &binding);
  doc->node()->AppendChild(toast);
  toast->AppendChild(visual);
  visual->AppendChild(binding);
  binding->SetAttribute(L"template", t.name);
  if (t.image) {
    XmlNodePtr image;
    doc->CreateElement(L"image", &image);
    image->SetAttribute(L"id", L"1");
    image->SetAttribute(L"src", L"");
    binding->AppendChild(image);
  }
  for (int i = 1; i <= t.lines; ++i) {
    XmlNodePtr text;
    doc->CreateElement(L"text", &text);
    text->SetAttribute(L"id", std::to_wstring(i));
    binding->AppendChild(text);
  }
  *document = std::move(doc);
  return S_OK;
}

namespace toast_center {

std::vector<ShownToast> List() { return ToastService::Get().List(); }

std::vector<ShownToast> ReadSpool() {
  std::vector<ShownToast> out;
  std::error_code ec;
  // A missing spool folder ends the loop at once and gives an empty list; entries come in
  // directory order, not the order of showing.
  for (fs::directory_iterator it(SpoolDir(), ec), end; !ec && it != end; it.increment(ec)) {
    // Only .json files are read, and any that do not parse to an object are skipped.
    if (it->path().extension() != ".json") continue;
    std::ifstream in(it->path());
    const auto j = ParseJsonOrDiscarded(in);
    if (!j.is_object()) continue;
    ShownToast t;
    t.id = j.value("id", std::uint64_t{0});
    t.app_id = Utf8ToWide(j.value("app_id", std::string()));
    t.xml = Utf8ToWide(j.value("xml", std::string()));
    if (j.contains("expiration")) t.expiration = j["expiration"].get<std::uint64_t>();
    out.push_back(std::move(t));
  }
  return out;
}

bool Activate(std::uint64_t id, std::optional<std::wstring> arguments) {
  return ToastService::Get().Activate(id, std::move(arguments));
}
bool Dismiss(std::uint64_t id, std::optional<ToastDismissalReason> reason) {
  return ToastService::Get().Dismiss(id, reason);
}
bool Fail(std::uint64_t id, HRESULT error) { return ToastService::Get().Fail(id, error); }
bool WaitIdle(std::uint32_t timeout_ms) { return ToastService::Get().WaitIdle(timeout_ms); }

}  // namespace toast_center

// Calling it constructs the service, and a static constructed first is destroyed after statics
// constructed later.
void EnsureToastService() { ToastService::Get(); }

}  // namespace os
