// The toast notification service of the emulated machine, in the shape of
// the platform's notification classes: a notifier per application user model
// id shows and hides notifications; each notification carries its XML
// content, an optional expiry and the delegates of its Activated, Dismissed
// and Failed events.
//
// Shown toasts are kept in a spool under the machine root
// (<root>/toasts/spool/<pid>-<id>.json: app id, XML, expiry) while they are
// on screen. What the user does with a toast (activate it, close it) and what
// the system does (fail it) is driven through the toast centre below; the
// events are delivered on one delivery thread of the service, never on the
// caller's thread, as the platform does.
//
// The machine's configuration <root>/toasts/service.json (see
// ToastServiceConfig) can take the service away or make single calls fail.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/base/com.h"
#include "os/shell/xml_dom.h"

namespace os {

enum class ToastDismissalReason : std::int32_t { UserCanceled = 0, ApplicationHidden = 1, TimedOut = 2 };

using EventRegistrationToken = std::int64_t;

struct ToastActivatedEventArgs {
  std::wstring arguments;
};
struct ToastDismissedEventArgs {
  // Nothing when the reason cannot be read.
  std::optional<ToastDismissalReason> reason;
};
struct ToastFailedEventArgs {
  HRESULT error_code = E_FAIL;
};

// Activated delegates get null when the event's arguments are not
// activation arguments.
using ToastActivatedHandler = std::function<HRESULT(const ToastActivatedEventArgs* args)>;
using ToastDismissedHandler = std::function<HRESULT(const ToastDismissedEventArgs& args)>;
using ToastFailedHandler = std::function<HRESULT(const ToastFailedEventArgs& args)>;

class ToastNotification {
 public:
  // Takes the content as it is now; later changes of the document are not
  // seen.
  static HRESULT Create(const XmlDocument& content, std::shared_ptr<ToastNotification>* notification);

  const std::wstring& content() const { return content_; }
  // Expiry instant as a FILETIME (100 ns units since 1601).
  HRESULT put_ExpirationTime(std::uint64_t filetime);
  std::optional<std::uint64_t> expiration_time() const;

  HRESULT add_Activated(ToastActivatedHandler handler, EventRegistrationToken* token);
  HRESULT add_Dismissed(ToastDismissedHandler handler, EventRegistrationToken* token);
  HRESULT add_Failed(ToastFailedHandler handler, EventRegistrationToken* token);
  HRESULT remove_Activated(EventRegistrationToken token);
  HRESULT remove_Dismissed(EventRegistrationToken token);
  HRESULT remove_Failed(EventRegistrationToken token);

  // Registered delegates of all three events.
  std::size_t HandlerCount() const;
  // Copies of the registered delegates, for delivering an event.
  std::vector<ToastActivatedHandler> ActivatedHandlers() const;
  std::vector<ToastDismissedHandler> DismissedHandlers() const;
  std::vector<ToastFailedHandler> FailedHandlers() const;

  explicit ToastNotification(std::wstring content) : content_(std::move(content)) {}

 private:
  template <class H>
  struct Slot {
    EventRegistrationToken token;
    H handler;
  };
  mutable std::mutex mutex_;
  const std::wstring content_;
  std::optional<std::uint64_t> expiration_;
  EventRegistrationToken next_token_ = 1;
  std::vector<Slot<ToastActivatedHandler>> activated_;
  std::vector<Slot<ToastDismissedHandler>> dismissed_;
  std::vector<Slot<ToastFailedHandler>> failed_;
};

class ToastNotifier {
 public:
  explicit ToastNotifier(std::wstring app_id) : app_id_(std::move(app_id)) {}
  const std::wstring& app_id() const { return app_id_; }
  // Puts the toast on screen and into the spool. E_INVALIDARG when it is
  // already shown.
  HRESULT Show(const std::shared_ptr<ToastNotification>& notification);
  // Takes a shown toast off the screen; its Dismissed delegates then get
  // ApplicationHidden. HRESULT of ERROR_NOT_FOUND when it is not shown.
  HRESULT Hide(const std::shared_ptr<ToastNotification>& notification);

 private:
  std::wstring app_id_;
};

// What the machine's toast service offers; written to
// <root>/toasts/service.json. Absent file: everything works.
struct ToastServiceConfig {
  bool available = true;       // false: the system has no toast support
  bool reject_app_id = false;  // SetCurrentProcessExplicitAppUserModelID fails
  bool fail_notifier = false;  // CreateToastNotifierWithId fails
  bool fail_template = false;  // GetToastTemplateContent fails
  bool fail_show = false;      // ToastNotifier::Show fails
  std::wstring fail_register;  // "Activated", "Dismissed" or "Failed": that add_ fails
};
ToastServiceConfig ReadToastServiceConfig();
void WriteToastServiceConfig(const ToastServiceConfig& config);

// The service's entry points are present (the system supports toasts).
bool ToastServiceAvailable();
// The process's application user model id. An empty id or one over 128
// characters is refused with E_INVALIDARG. Blanks are accepted here although
// the platform documents them as not allowed.
HRESULT SetCurrentProcessExplicitAppUserModelID(std::wstring_view app_id);
std::wstring GetCurrentProcessExplicitAppUserModelID();
HRESULT CreateToastNotifierWithId(std::wstring_view app_id, std::shared_ptr<ToastNotifier>* notifier);
// A fresh starting document for a template type 0 to 7 (four image-and-text
// and four text-only layouts); E_INVALIDARG for other types.
HRESULT GetToastTemplateContent(std::int32_t template_type, std::shared_ptr<XmlDocument>* document);

// The toast centre: toasts on screen and what the user and the system do
// with them.
namespace toast_center {

struct ShownToast {
  std::uint64_t id = 0;  // the centre's own number, not the caller's id
  std::wstring app_id;
  std::wstring xml;
  std::optional<std::uint64_t> expiration;
};

// Toasts of this process on screen, in the order they were shown.
std::vector<ShownToast> List();
// Every toast in the machine's spool, from all processes.
std::vector<ShownToast> ReadSpool();
// The user clicks a toast (arguments: the clicked action's arguments, or
// nothing for arguments that are not activation arguments).
bool Activate(std::uint64_t id, std::optional<std::wstring> arguments);
// The toast leaves the screen with that reason (nothing: unreadable reason).
bool Dismiss(std::uint64_t id, std::optional<ToastDismissalReason> reason);
// The system cannot show the toast.
bool Fail(std::uint64_t id, HRESULT error = E_FAIL);
// Waits until every queued event has been delivered; false on time-out.
bool WaitIdle(std::uint32_t timeout_ms);

}  // namespace toast_center

// Makes sure the service (and its delivery thread) exists; code that holds
// toasts in static objects calls it first so that the service outlives them.
void EnsureToastService();

}  // namespace os
