// Hosts the system web browser object (CLSID_WebBrowser) in a skinned
// window: its class is set from the start and it is made at the first
// layout. The control listens to the browser's events, becomes the
// document's UI handler after every completed navigation, answers the
// script-error command so that no error dialog appears and scripts keep
// running, and offers keys to the browser while the focus is inside it.
// "homepage" with "autonavi" "true" navigates there once the object exists.
//
// There is no browser engine on this platform: only an object of the COM
// base registered for that class (or served by "modulename") is hosted;
// without one the control stays empty and Navigate2 does nothing.
//
// As the URL security manager the control refuses by default: every URL
// maps to the untrusted zone, every action's policy is "disallow", no
// custom policy, site or zone mapping is given, and every out parameter is
// written. It answers IUnknown with its document-host part. There is no
// download manager (that service is not offered).
//
// Release order: the accelerator hook and the event connection go first,
// then the browser reference, then the hosted object (the base's release);
// each new creation releases the previous object. The control's COM
// reference count never deletes it: the control owns its lifetime. UI thread
// only.
#pragma once
#include <atomic>

#include "ui/ext/activex/activex.h"
#include "ui/ext/activex/browser_interfaces.h"
#include "ui/ext/activex/web_browser_event_handler.h"

namespace DuiLib {

class CWebBrowserUI : public CActiveXUI,
                      public ole::IDocHostUIHandler,
                      public ole::IServiceProvider,
                      public ole::IOleCommandTarget,
                      public ole::IDispatch,
                      public ITranslateAccelerator,
                      public ole::IInternetSecurityManager {
 public:
  CWebBrowserUI();
  ~CWebBrowserUI() override;
  // Registered in the control factory under "CWebBrowserUI".
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void ReleaseControl() override;
  bool DoCreateControl() override;
  virtual os::HRESULT Download(os::IUnknown* moniker, os::IUnknown* bind_context, std::uint32_t verb,
                               std::int32_t bind_flags, void* bind_info, const wchar_t* headers,
                               const wchar_t* redirect, std::uint32_t code_page);

  void SetHomePage(const wchar_t* url) { home_page_ = url ? url : L""; }
  const CUIString& GetHomePage() const { return home_page_; }
  void SetAutoNavigation(bool on) { auto_navigate_ = on; }
  bool IsAutoNavigation() const { return auto_navigate_; }
  // Null removes it; the handler is not owned.
  void SetWebBrowserEventHandler(CWebBrowserEventHandler* handler) { handler_ = handler; }
  // Navigates the browser, when there is one, to a non-empty URL.
  void Navigate2(const wchar_t* url);
  ole::IWebBrowser2* GetWebBrowser2() const { return browser_.Get(); }
  // Connects (true) or disconnects the browser's event sink.
  os::HRESULT RegisterEventHandler(bool advise);

  // IUnknown of every part.
  os::HRESULT QueryInterface(os::REFIID iid, void** object) override;
  os::ULONG AddRef() override { return ++refs_; }
  os::ULONG Release() override { return --refs_; }
  // IDocHostUIHandler
  os::HRESULT ShowContextMenu(std::uint32_t id, os::POINT* pt, os::IUnknown* command_target,
                              ole::IDispatch* object) override;
  os::HRESULT GetHostInfo(ole::DOCHOSTUIINFO* info) override;
  os::HRESULT ShowUI(std::uint32_t id, ole::IOleInPlaceActiveObject* active, ole::IOleCommandTarget* command_target,
                     ole::IOleInPlaceFrame* frame, ole::IOleInPlaceUIWindow* document) override;
  os::HRESULT HideUI() override;
  os::HRESULT UpdateUI() override;
  os::HRESULT EnableModeless(bool enable) override;
  os::HRESULT OnDocWindowActivate(bool activate) override;
  os::HRESULT OnFrameWindowActivate(bool activate) override;
  os::HRESULT ResizeBorder(const os::RECT* border, ole::IOleInPlaceUIWindow* window, bool frame_window) override;
  os::HRESULT TranslateAccelerator(os::MSG* msg, const ole::Guid* group, std::uint32_t command) override;
  os::HRESULT GetOptionKeyPath(wchar_t** key, std::uint32_t reserved) override;
  os::HRESULT GetDropTarget(os::IUnknown* drop_target, os::IUnknown** replacement) override;
  os::HRESULT GetExternal(ole::IDispatch** external) override;
  os::HRESULT TranslateUrl(std::uint32_t translate, const wchar_t* url, wchar_t** translated) override;
  os::HRESULT FilterDataObject(os::IUnknown* object, os::IUnknown** replacement) override;
  // IServiceProvider
  os::HRESULT QueryService(const ole::Guid& service, os::REFIID iid, void** object) override;
  // IOleCommandTarget
  os::HRESULT QueryStatus(const ole::Guid* group, std::uint32_t count, ole::OLECMD* commands, void* text) override;
  os::HRESULT Exec(const ole::Guid* group, std::uint32_t id, std::uint32_t options, ole::VARIANT* in,
                   ole::VARIANT* out) override;
  // IDispatch: the browser's events.
  os::HRESULT GetTypeInfoCount(std::uint32_t* count) override;
  os::HRESULT GetTypeInfo(std::uint32_t index, ole::LCID lcid, void** info) override;
  os::HRESULT GetIDsOfNames(os::REFIID iid, const wchar_t** names, std::uint32_t count, ole::LCID lcid,
                            ole::DISPID* ids) override;
  os::HRESULT Invoke(ole::DISPID id, os::REFIID iid, ole::LCID lcid, std::uint16_t flags, ole::DISPPARAMS* params,
                     ole::VARIANT* result, void* exception, std::uint32_t* arg_error) override;
  // ITranslateAccelerator of the paint manager: 0 (S_OK) when the browser
  // took the key.
  os::LRESULT TranslateAccelerator(os::MSG* msg) override;
  // IInternetSecurityManager (see the top of the file).
  os::HRESULT SetSecuritySite(os::IUnknown* site) override;
  os::HRESULT GetSecuritySite(os::IUnknown** site) override;
  os::HRESULT MapUrlToZone(const wchar_t* url, std::uint32_t* zone, std::uint32_t flags) override;
  os::HRESULT GetSecurityId(const wchar_t* url, std::uint8_t* id, std::uint32_t* size,
                            std::uintptr_t reserved) override;
  os::HRESULT ProcessUrlAction(const wchar_t* url, std::uint32_t action, std::uint8_t* policy,
                               std::uint32_t policy_size, std::uint8_t* context, std::uint32_t context_size,
                               std::uint32_t flags, std::uint32_t reserved) override;
  os::HRESULT QueryCustomPolicy(const wchar_t* url, const ole::Guid& key, std::uint8_t** policy,
                                std::uint32_t* policy_size, std::uint8_t* context, std::uint32_t context_size,
                                std::uint32_t reserved) override;
  os::HRESULT SetZoneMapping(std::uint32_t zone, const wchar_t* pattern, std::uint32_t flags) override;
  os::HRESULT GetZoneMappings(std::uint32_t zone, os::IUnknown** mappings, std::uint32_t flags) override;

 private:
  // Becomes the UI handler of the browser's current document.
  void InstallUIHandler();

  os::ComPtr<ole::IWebBrowser2> browser_;
  std::atomic<os::ULONG> refs_{0};
  std::uint32_t cookie_ = 0;
  CUIString home_page_;
  bool auto_navigate_ = false;
  CWebBrowserEventHandler* handler_ = nullptr;
};

}  // namespace DuiLib
