/*
 * Hosts the registered web browser object through the ActiveX base. The control also serves as its
 * event sink, document UI handler, service provider, security manager and command target, and
 * passes most callbacks on to an optional handler_. DoCreateControl registers key translation with
 * the paint manager, fetches IWebBrowser2 into browser_, connects the DWebBrowserEvents2 sink and,
 * when auto navigation is on, navigates to the home page. Each NavigateComplete2 installs this
 * object as the document's UI handler. ReleaseControl reverses the setup. The security methods
 * place every URL in the untrusted zone and answer URL actions with a disallow policy.
 */
#include "ui/ext/activex/web_browser.h"

#include "os/gui/window/window_api.h"
#include "ui/base/attribute_values.h"
#include "ui/ext/activex/activex_site.h"

namespace DuiLib {
namespace {

constexpr os::UINT kKeyFirst = 0x0100;
constexpr os::UINT kKeyLast = 0x0109;

// The i-th argument of an event in its published order (the list holds
// them last first); an empty variant when the event brought fewer.
ole::VARIANT* Arg(ole::DISPPARAMS* params, std::uint32_t i) {
  // Missing arguments share one static variant, reset to empty on each call so nothing written to
  // it carries into the next lookup. Example: with cArgs 7, Arg(params, 0) reads rgvarg[6] and
  // Arg(params, 6) reads rgvarg[0].
  static ole::VARIANT empty;
  empty = ole::VARIANT();
  // A null params, a null list or an index at or past cArgs all give the empty variant. Its vt is
  // VT_EMPTY, so the typed helpers below return null.
  if (!params || !params->rgvarg || i >= params->cArgs) return &empty;
  return &params->rgvarg[params->cArgs - 1 - i];
}

ole::IDispatch* DispatchArg(ole::DISPPARAMS* params, std::uint32_t i) {
  ole::VARIANT* v = Arg(params, i);
  // A pointer comes back only when the type is exactly VT_DISPATCH. Any other type gives null.
  return v->vt == ole::VT_DISPATCH ? v->pdispVal : nullptr;
}

ole::VARIANT_BOOL* BoolRefArg(ole::DISPPARAMS* params, std::uint32_t i) {
  ole::VARIANT* v = Arg(params, i);
  // Only a by-reference bool yields a pointer the handler can write through. This is how an
  // event's Cancel flag is set.
  return v->vt == (ole::VT_BYREF | ole::VT_BOOL) ? v->pboolVal : nullptr;
}

const wchar_t* TextArg(ole::DISPPARAMS* params, std::uint32_t i) {
  ole::VARIANT* v = Arg(params, i);
  // The text is borrowed from the event's variant and is valid only during the call.
  return v->vt == ole::VT_BSTR ? v->bstrVal : nullptr;
}

}  // namespace

// Only the class id is set here. The object itself is created later, when DoCreateControl runs.
CWebBrowserUI::CWebBrowserUI() { clsid_ = ole::CLSID_WebBrowser; }

// Runs this class's release first (accelerator, sink, browser_), then the base's.
CWebBrowserUI::~CWebBrowserUI() { CWebBrowserUI::ReleaseControl(); }

CControlUI* CWebBrowserUI::Create() { return new CWebBrowserUI; }

const wchar_t* CWebBrowserUI::GetClass() const { return L"WebBrowserUI"; }

void* CWebBrowserUI::GetInterface(const wchar_t* name) {
  if (IsAttributeName(name, L"WebBrowser")) return static_cast<CWebBrowserUI*>(this);
  return CActiveXUI::GetInterface(name);
}

// autonavi is on only for the exact text "true". Any other value, such as "True" or "1", turns it
// off.
void CWebBrowserUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  if (IsAttributeName(name, L"homepage"))
    SetHomePage(value);
  else if (IsAttributeName(name, L"autonavi"))
    SetAutoNavigation(std::wstring_view(value) == L"true");
  else
    CActiveXUI::SetAttribute(name, value);
}

bool CWebBrowserUI::DoCreateControl() {
  if (!CActiveXUI::DoCreateControl()) return false;
  // Key translation is registered only when a paint manager is attached. ReleaseControl removes it
  // under the same condition.
  if (manager_) manager_->AddTranslateAccelerator(this);
  // If the object has no IWebBrowser2, browser_ ends up null, and Navigate2 and
  // TranslateAccelerator return early.
  GetControl(ole::IID_IWebBrowser2, browser_.ReleaseAndGetAddress());
  // Connected before the first navigation, so that its completion installs
  // the document's UI handler.
  RegisterEventHandler(true);
  // Navigation starts only when auto_navigate_ is set and the home page is not empty. Otherwise
  // the control waits for an explicit Navigate2.
  if (auto_navigate_ && !home_page_.IsEmpty()) Navigate2(home_page_.GetData());
  return true;
}

void CWebBrowserUI::ReleaseControl() {
  created_ = false;
  if (manager_) manager_->RemoveTranslateAccelerator(this);
  // The sink is disconnected while the base still holds the object, because RegisterEventHandler
  // asks the base for IWebBrowser2 again. browser_ and the base object are dropped afterwards.
  RegisterEventHandler(false);
  browser_.Reset();
  CActiveXUI::ReleaseControl();
}

os::HRESULT CWebBrowserUI::RegisterEventHandler(bool advise) {
  // IWebBrowser2 is looked up through GetControl instead of browser_, so this works even while
  // browser_ is null.
  if (!advise && cookie_ == 0) return os::S_FALSE;
  os::ComPtr<ole::IWebBrowser2> web;
  os::HRESULT hr = GetControl(ole::IID_IWebBrowser2, web.ReleaseAndGetAddress());
  if (os::Failed(hr) || !web) return os::Failed(hr) ? hr : os::E_NOINTERFACE;
  os::ComPtr<ole::IConnectionPointContainer> container;
  hr = web.As(ole::IID_IConnectionPointContainer, &container);
  if (os::Failed(hr) || !container) return os::Failed(hr) ? hr : os::E_NOINTERFACE;
  os::ComPtr<ole::IConnectionPoint> point;
  hr = container->FindConnectionPoint(ole::DIID_DWebBrowserEvents2, point.Put());
  if (os::Failed(hr) || !point) return os::Failed(hr) ? hr : os::E_NOINTERFACE;
  // Advise writes the connection's cookie into cookie_, which Unadvise needs later.
  if (advise) return point->Advise(static_cast<ole::IDispatch*>(this), &cookie_);
  hr = point->Unadvise(cookie_);
  // Cleared even when Unadvise fails, so a later disconnect returns early.
  cookie_ = 0;
  return hr;
}

void CWebBrowserUI::Navigate2(const wchar_t* url) {
  // A null or empty URL, or a missing browser, is ignored without error.
  if (!url || !*url || !browser_) return;
  ole::VARIANT target;
  // The URL travels as a VT_BSTR that points at the caller's text, which must outlive the call.
  // The other Navigate2 arguments are left null.
  target.vt = ole::VT_BSTR;
  target.bstrVal = url;
  browser_->Navigate2(&target, nullptr, nullptr, nullptr, nullptr);
}

void CWebBrowserUI::InstallUIHandler() {
  if (!browser_) return;
  os::ComPtr<ole::IDispatch> document;
  // With no document yet, nothing is installed. Every NavigateComplete2 calls this again.
  if (os::Failed(browser_->get_Document(document.Put())) || !document) return;
  os::ComPtr<ole::ICustomDoc> custom;
  // A document without ICustomDoc keeps its own UI handling.
  if (os::Succeeded(document.As(ole::IID_ICustomDoc, &custom)) && custom)
    custom->SetUIHandler(static_cast<ole::IDocHostUIHandler*>(this));
}

os::HRESULT CWebBrowserUI::Download(os::IUnknown* moniker, os::IUnknown* bind_context, std::uint32_t verb,
                                    std::int32_t bind_flags, void* bind_info, const wchar_t* headers,
                                    const wchar_t* redirect, std::uint32_t code_page) {
  // With no handler, the download is reported as S_OK.
  if (!handler_) return os::S_OK;
  return handler_->Download(this, moniker, bind_context, verb, bind_flags, bind_info, headers, redirect, code_page);
}

// ---- IUnknown -----------------------------------------------------------------

os::HRESULT CWebBrowserUI::QueryInterface(os::REFIID iid, void** object) {
  if (!object) return os::E_POINTER;
  *object = nullptr;
  // IUnknown maps to the IDocHostUIHandler base, so each IUnknown query returns the same pointer,
  // as COM identity requires.
  if (iid == os::IID_IUnknown || iid == ole::IID_IDocHostUIHandler)
    *object = static_cast<ole::IDocHostUIHandler*>(this);
  else if (iid == ole::IID_IDispatch)
    *object = static_cast<ole::IDispatch*>(this);
  else if (iid == ole::IID_IServiceProvider)
    *object = static_cast<ole::IServiceProvider*>(this);
  else if (iid == ole::IID_IInternetSecurityManager)
    *object = static_cast<ole::IInternetSecurityManager*>(this);
  else if (iid == ole::IID_IOleCommandTarget)
    *object = static_cast<ole::IOleCommandTarget*>(this);
  if (!*object) return os::E_NOINTERFACE;
  AddRef();
  return os::S_OK;
}

// ---- IDocHostUIHandler ----------------------------------------------------------

os::HRESULT CWebBrowserUI::ShowContextMenu(std::uint32_t id, os::POINT* pt, os::IUnknown* command_target,
                                           ole::IDispatch* object) {
  // Without a handler, S_FALSE tells the browser that the host showed no menu of its own.
  return handler_ ? handler_->ShowContextMenu(this, id, pt, command_target, object) : os::S_FALSE;
}

os::HRESULT CWebBrowserUI::GetHostInfo(ole::DOCHOSTUIINFO* info) {
  // The border flags are ORed in before the handler sees info, so a handler can keep or clear
  // them.
  if (info) info->dwFlags |= ole::DOCHOSTUIFLAG_NO3DBORDER | ole::DOCHOSTUIFLAG_NO3DOUTERBORDER;
  return handler_ ? handler_->GetHostInfo(this, info) : os::S_OK;
}

os::HRESULT CWebBrowserUI::ShowUI(std::uint32_t id, ole::IOleInPlaceActiveObject* active,
                                  ole::IOleCommandTarget* command_target, ole::IOleInPlaceFrame* frame,
                                  ole::IOleInPlaceUIWindow* document) {
  return handler_ ? handler_->ShowUI(this, id, active, command_target, frame, document) : os::S_OK;
}

// Without a handler, the display calls answer S_OK. The window, border and option calls below
// answer E_NOTIMPL.
os::HRESULT CWebBrowserUI::HideUI() { return handler_ ? handler_->HideUI(this) : os::S_OK; }
os::HRESULT CWebBrowserUI::UpdateUI() { return handler_ ? handler_->UpdateUI(this) : os::S_OK; }

os::HRESULT CWebBrowserUI::EnableModeless(bool enable) {
  return handler_ ? handler_->EnableModeless(this, enable) : os::E_NOTIMPL;
}

os::HRESULT CWebBrowserUI::OnDocWindowActivate(bool activate) {
  return handler_ ? handler_->OnDocWindowActivate(this, activate) : os::E_NOTIMPL;
}

os::HRESULT CWebBrowserUI::OnFrameWindowActivate(bool activate) {
  return handler_ ? handler_->OnFrameWindowActivate(this, activate) : os::E_NOTIMPL;
}

os::HRESULT CWebBrowserUI::ResizeBorder(const os::RECT* border, ole::IOleInPlaceUIWindow* window, bool frame_window) {
  return handler_ ? handler_->ResizeBorder(this, border, window, frame_window) : os::E_NOTIMPL;
}

os::HRESULT CWebBrowserUI::TranslateAccelerator(os::MSG* msg, const ole::Guid* group, std::uint32_t command) {
  // S_FALSE means the key was not translated, so the browser handles it itself.
  return handler_ ? handler_->TranslateAccelerator(this, msg, group, command) : os::S_FALSE;
}

os::HRESULT CWebBrowserUI::GetOptionKeyPath(wchar_t** key, std::uint32_t reserved) {
  return handler_ ? handler_->GetOptionKeyPath(this, key, reserved) : os::E_NOTIMPL;
}

os::HRESULT CWebBrowserUI::GetDropTarget(os::IUnknown* drop_target, os::IUnknown** replacement) {
  return handler_ ? handler_->GetDropTarget(this, drop_target, replacement) : os::S_FALSE;
}

os::HRESULT CWebBrowserUI::GetExternal(ole::IDispatch** external) {
  return handler_ ? handler_->GetExternal(this, external) : os::S_FALSE;
}

os::HRESULT CWebBrowserUI::TranslateUrl(std::uint32_t translate, const wchar_t* url, wchar_t** translated) {
  if (handler_) return handler_->TranslateUrl(this, translate, url, translated);
  // Without a handler, the out pointer is set to null before E_NOTIMPL is returned.
  if (translated) *translated = nullptr;
  return os::E_NOTIMPL;
}

os::HRESULT CWebBrowserUI::FilterDataObject(os::IUnknown* object, os::IUnknown** replacement) {
  if (handler_) return handler_->FilterDataObject(this, object, replacement);
  if (replacement) *replacement = nullptr;
  return os::E_NOTIMPL;
}

// ---- IServiceProvider -------------------------------------------------------------

os::HRESULT CWebBrowserUI::QueryService(const ole::Guid& service, os::REFIID iid, void** object) {
  if (!object) return os::E_POINTER;
  *object = nullptr;
  // Only the security manager service is offered, and only when that same interface is asked for.
  // Through it the browser reaches the zone and URL-action answers below.
  if (service == ole::IID_IInternetSecurityManager && iid == ole::IID_IInternetSecurityManager) {
    *object = static_cast<ole::IInternetSecurityManager*>(this);
    AddRef();
    return os::S_OK;
  }
  return os::E_NOINTERFACE;
}

// ---- IOleCommandTarget ------------------------------------------------------------

os::HRESULT CWebBrowserUI::QueryStatus(const ole::Guid*, std::uint32_t, ole::OLECMD*, void*) {
  // No command is reported as supported.
  return ole::OLECMDERR_E_NOTSUPPORTED;
}

os::HRESULT CWebBrowserUI::Exec(const ole::Guid* group, std::uint32_t id, std::uint32_t, ole::VARIANT* in,
                                ole::VARIANT* out) {
  // Only the script-error command of the DocHostCommandHandler group is handled. Other groups and
  // ids get the matching not-supported codes.
  if (!group || !(*group == ole::CGID_DocHostCommandHandler)) return ole::OLECMDERR_E_UNKNOWNGROUP;
  if (id != ole::OLECMDID_SHOWSCRIPTERROR) return ole::OLECMDERR_E_NOTSUPPORTED;
  // The document may arrive as VT_UNKNOWN or VT_DISPATCH. Both share the union slot, so punkVal
  // reads either.
  if (!in || (in->vt != ole::VT_UNKNOWN && in->vt != ole::VT_DISPATCH) || !in->punkVal) return os::E_INVALIDARG;
  os::ComPtr<ole::IHTMLDocument2> document;
  // Walks from the document to its parent window, then to that window's current event object. A
  // failing step returns its error, or a substitute code when the pointer comes back null.
  os::HRESULT hr = in->punkVal->QueryInterface(ole::IID_IHTMLDocument2, document.ReleaseAndGetAddress());
  if (os::Failed(hr) || !document) return os::Failed(hr) ? hr : os::E_NOINTERFACE;
  os::ComPtr<ole::IHTMLWindow2> window;
  hr = document->get_parentWindow(window.Put());
  if (os::Failed(hr) || !window) return os::Failed(hr) ? hr : os::E_FAIL;
  os::ComPtr<ole::IDispatch> event;
  hr = window->get_event(event.Put());
  if (os::Failed(hr) || !event) return os::Failed(hr) ? hr : os::E_FAIL;
  // Each error property is looked up by name and read with a property get. Names that fail to
  // resolve are skipped.
  for (const wchar_t* name : {L"errorLine", L"errorCharacter", L"errorCode", L"errorMessage", L"errorUrl"}) {
    ole::DISPID dispid = 0;
    hr = event->GetIDsOfNames(os::IID_NULL, &name, 1, ole::LOCALE_SYSTEM_DEFAULT, &dispid);
    if (os::Failed(hr)) continue;
    ole::DISPPARAMS none;
    ole::VARIANT value;
    hr = event->Invoke(dispid, os::IID_NULL, ole::LOCALE_SYSTEM_DEFAULT, ole::DISPATCH_PROPERTYGET, &none, &value,
                       nullptr, nullptr);
  }
  // out is written only when the caller passes one.
  if (out) {
    out->vt = ole::VT_BOOL;
    out->boolVal = ole::VARIANT_TRUE;  // go on running the page's scripts
  }
  return hr;
}

// ---- IDispatch: events ----------------------------------------------------------------

os::HRESULT CWebBrowserUI::GetTypeInfoCount(std::uint32_t* count) {
  if (count) *count = 0;
  return os::E_NOTIMPL;
}

os::HRESULT CWebBrowserUI::GetTypeInfo(std::uint32_t, ole::LCID, void** info) {
  if (info) *info = nullptr;
  return os::E_NOTIMPL;
}

os::HRESULT CWebBrowserUI::GetIDsOfNames(os::REFIID, const wchar_t**, std::uint32_t, ole::LCID, ole::DISPID*) {
  return os::E_NOTIMPL;
}

os::HRESULT CWebBrowserUI::Invoke(ole::DISPID id, os::REFIID iid, ole::LCID, std::uint16_t, ole::DISPPARAMS* params,
                                  ole::VARIANT*, void*, std::uint32_t*) {
  // Events are accepted only with IID_NULL. Any other iid is rejected.
  if (!(iid == os::IID_NULL)) return os::E_INVALIDARG;
  ole::VARIANT_BOOL no_cancel = ole::VARIANT_FALSE;
  // cancel(i) always gives the handler a writable flag: the event's own by-reference bool when
  // present, or else a local whose writes go nowhere.
  auto cancel = [&](std::uint32_t i) {
    ole::VARIANT_BOOL* c = BoolRefArg(params, i);
    return c ? c : &no_cancel;
  };
  switch (id) {
    case ole::DISPID_BEFORENAVIGATE2:
      // BeforeNavigate2's arguments in published order: the dispatch at 0, five variants, then
      // Cancel at 6. With cArgs 7, Cancel is rgvarg[0].
      if (handler_)
        handler_->BeforeNavigate2(this, DispatchArg(params, 0), Arg(params, 1), Arg(params, 2), Arg(params, 3),
                                  Arg(params, 4), Arg(params, 5), cancel(6));
      return os::S_OK;
    case ole::DISPID_NAVIGATECOMPLETE2:
      // The UI handler is installed before handler_ is told, on every completed navigation.
      InstallUIHandler();
      if (handler_) handler_->NavigateComplete2(this, DispatchArg(params, 0), Arg(params, 1));
      return os::S_OK;
    case ole::DISPID_DOCUMENTCOMPLETE:
      if (handler_) handler_->DocumentComplete(this, DispatchArg(params, 0), Arg(params, 1));
      return os::S_OK;
    case ole::DISPID_NAVIGATEERROR:
      if (handler_)
        handler_->NavigateError(this, DispatchArg(params, 0), Arg(params, 1), Arg(params, 2), Arg(params, 3),
                                cancel(4));
      return os::S_OK;
    case ole::DISPID_NEWWINDOW3: {
      // NewWindow3 carries a by-reference dispatch slot at 0, Cancel at 1, flags at 2 and text at
      // 3 and 4. Flags of any type other than VT_I4 are passed as 0.
      ole::VARIANT* window = Arg(params, 0);
      ole::IDispatch** new_window = window->vt == (ole::VT_BYREF | ole::VT_DISPATCH) ? window->ppdispVal : nullptr;
      ole::VARIANT* flags = Arg(params, 2);
      if (handler_)
        handler_->NewWindow3(this, new_window, cancel(1),
                             flags->vt == ole::VT_I4 ? static_cast<std::uint32_t>(flags->lVal) : 0, TextArg(params, 3),
                             TextArg(params, 4));
      return os::S_OK;
    }
    case ole::DISPID_COMMANDSTATECHANGE: {
      ole::VARIANT* command = Arg(params, 0);
      ole::VARIANT* enable = Arg(params, 1);
      if (handler_)
        handler_->CommandStateChange(this, command->vt == ole::VT_I4 ? command->lVal : 0,
                                     enable->vt == ole::VT_BOOL && enable->boolVal != ole::VARIANT_FALSE);
      return os::S_OK;
    }
    case ole::DISPID_TITLECHANGE:
      if (handler_) handler_->TitleChange(this, TextArg(params, 0));
      return os::S_OK;
    // Status text changes are accepted without being passed on.
    case ole::DISPID_STATUSTEXTCHANGE:
      return os::S_OK;
    default:
      // Events not listed above report DISP_E_MEMBERNOTFOUND.
      return ole::DISP_E_MEMBERNOTFOUND;
  }
}

// ---- Keys -------------------------------------------------------------------------------

os::LRESULT CWebBrowserUI::TranslateAccelerator(os::MSG* msg) {
  // Messages outside kKeyFirst..kKeyLast are declined with S_FALSE.
  if (!msg || msg->message < kKeyFirst || msg->message > kKeyLast) return os::S_FALSE;
  if (!browser_) return os::E_NOTIMPL;
  const os::HWND host = GetHostWindow();
  const os::HWND focus = os::GetFocus();
  // Keys are offered only while focus is on the host window or one of its descendants.
  if (!host || !focus || (focus != host && !os::IsChild(host, focus))) return os::S_FALSE;
  os::ComPtr<ole::IOleInPlaceActiveObject> active;
  if (os::Failed(browser_.As(ole::IID_IOleInPlaceActiveObject, &active)) || !active) return os::S_FALSE;
  return active->TranslateAccelerator(msg);
}

// ---- IInternetSecurityManager: refuse by default ---------------------------------------

os::HRESULT CWebBrowserUI::SetSecuritySite(os::IUnknown*) { return os::S_OK; }

os::HRESULT CWebBrowserUI::GetSecuritySite(os::IUnknown** site) {
  if (!site) return os::E_POINTER;
  *site = nullptr;
  return os::E_NOTIMPL;
}

os::HRESULT CWebBrowserUI::MapUrlToZone(const wchar_t*, std::uint32_t* zone, std::uint32_t) {
  if (!zone) return os::E_POINTER;
  *zone = ole::URLZONE_UNTRUSTED;
  return os::S_OK;
}

os::HRESULT CWebBrowserUI::GetSecurityId(const wchar_t*, std::uint8_t*, std::uint32_t* size, std::uintptr_t) {
  if (!size) return os::E_POINTER;
  *size = 0;
  return os::E_NOTIMPL;
}

os::HRESULT CWebBrowserUI::ProcessUrlAction(const wchar_t*, std::uint32_t, std::uint8_t* policy,
                                            std::uint32_t policy_size, std::uint8_t*, std::uint32_t, std::uint32_t,
                                            std::uint32_t) {
  // Example: with policy_size 8, bytes 0 to 3 receive URLPOLICY_DISALLOW least significant byte
  // first, and bytes 4 to 7 are zeroed. A buffer under 4 bytes is only zeroed.
  if (policy && policy_size >= sizeof(std::uint32_t)) {
    const std::uint32_t disallow = ole::URLPOLICY_DISALLOW;
    for (std::size_t i = 0; i < sizeof disallow; ++i) policy[i] = static_cast<std::uint8_t>(disallow >> (8 * i));
    for (std::size_t i = sizeof disallow; i < policy_size; ++i) policy[i] = 0;
  } else if (policy) {
    for (std::uint32_t i = 0; i < policy_size; ++i) policy[i] = 0;
  }
  return os::S_FALSE;
}

os::HRESULT CWebBrowserUI::QueryCustomPolicy(const wchar_t*, const ole::Guid&, std::uint8_t** policy,
                                             std::uint32_t* policy_size, std::uint8_t*, std::uint32_t, std::uint32_t) {
  // Custom policies are refused, and no buffer is handed out.
  if (!policy || !policy_size) return os::E_POINTER;
  *policy = nullptr;
  *policy_size = 0;
  return os::E_ACCESSDENIED;
}

// Zone mappings cannot be changed.
os::HRESULT CWebBrowserUI::SetZoneMapping(std::uint32_t, const wchar_t*, std::uint32_t) { return os::E_ACCESSDENIED; }

os::HRESULT CWebBrowserUI::GetZoneMappings(std::uint32_t, os::IUnknown** mappings, std::uint32_t) {
  if (!mappings) return os::E_POINTER;
  *mappings = nullptr;
  return os::E_NOTIMPL;
}

}  // namespace DuiLib
