// What an application may hear of a web browser control: the browser's
// events and the document host's UI calls, each with the control first and
// the arguments of the call it mirrors after. The defaults are the control's
// own answers.
#pragma once
#include <cstdint>

#include "ui/ext/activex/browser_interfaces.h"

namespace DuiLib {

class CWebBrowserUI;

class CWebBrowserEventHandler {
 public:
  virtual ~CWebBrowserEventHandler() = default;
  virtual void BeforeNavigate2(CWebBrowserUI*, ole::IDispatch*, ole::VARIANT* /*url*/, ole::VARIANT* /*flags*/,
                               ole::VARIANT* /*frame*/, ole::VARIANT* /*post_data*/, ole::VARIANT* /*headers*/,
                               ole::VARIANT_BOOL* /*cancel*/) {}
  virtual void NavigateError(CWebBrowserUI*, ole::IDispatch*, ole::VARIANT* /*url*/, ole::VARIANT* /*frame*/,
                             ole::VARIANT* /*status*/, ole::VARIANT_BOOL* /*cancel*/) {}
  virtual void NavigateComplete2(CWebBrowserUI*, ole::IDispatch*, ole::VARIANT* /*url*/) {}
  virtual void ProgressChange(CWebBrowserUI*, std::int32_t /*progress*/, std::int32_t /*progress_max*/) {}
  virtual void NewWindow3(CWebBrowserUI*, ole::IDispatch** /*new_window*/, ole::VARIANT_BOOL* /*cancel*/,
                          std::uint32_t /*flags*/, const wchar_t* /*url_context*/, const wchar_t* /*url*/) {}
  virtual void CommandStateChange(CWebBrowserUI*, std::int32_t /*command*/, bool /*enable*/) {}
  virtual void TitleChange(CWebBrowserUI*, const wchar_t* /*title*/) {}
  virtual void DocumentComplete(CWebBrowserUI*, ole::IDispatch*, ole::VARIANT* /*url*/) {}

  virtual os::HRESULT ShowContextMenu(CWebBrowserUI*, std::uint32_t, os::POINT*, os::IUnknown*, ole::IDispatch*) {
    return os::S_FALSE;
  }
  virtual os::HRESULT GetHostInfo(CWebBrowserUI*, ole::DOCHOSTUIINFO*) { return os::S_OK; }
  virtual os::HRESULT ShowUI(CWebBrowserUI*, std::uint32_t, ole::IOleInPlaceActiveObject*, ole::IOleCommandTarget*,
                             ole::IOleInPlaceFrame*, ole::IOleInPlaceUIWindow*) {
    return os::S_OK;
  }
  virtual os::HRESULT HideUI(CWebBrowserUI*) { return os::S_OK; }
  virtual os::HRESULT UpdateUI(CWebBrowserUI*) { return os::S_OK; }
  virtual os::HRESULT EnableModeless(CWebBrowserUI*, bool) { return os::E_NOTIMPL; }
  virtual os::HRESULT OnDocWindowActivate(CWebBrowserUI*, bool) { return os::E_NOTIMPL; }
  virtual os::HRESULT OnFrameWindowActivate(CWebBrowserUI*, bool) { return os::E_NOTIMPL; }
  virtual os::HRESULT ResizeBorder(CWebBrowserUI*, const os::RECT*, ole::IOleInPlaceUIWindow*, bool) {
    return os::E_NOTIMPL;
  }
  virtual os::HRESULT TranslateAccelerator(CWebBrowserUI*, os::MSG*, const ole::Guid*, std::uint32_t) {
    return os::S_FALSE;
  }
  virtual os::HRESULT GetOptionKeyPath(CWebBrowserUI*, wchar_t**, std::uint32_t) { return os::E_NOTIMPL; }
  virtual os::HRESULT GetDropTarget(CWebBrowserUI*, os::IUnknown*, os::IUnknown**) { return os::S_FALSE; }
  virtual os::HRESULT GetExternal(CWebBrowserUI*, ole::IDispatch**) { return os::S_FALSE; }
  virtual os::HRESULT TranslateUrl(CWebBrowserUI*, std::uint32_t, const wchar_t*, wchar_t**) { return os::E_NOTIMPL; }
  virtual os::HRESULT FilterDataObject(CWebBrowserUI*, os::IUnknown*, os::IUnknown**) { return os::E_NOTIMPL; }
  virtual os::HRESULT Download(CWebBrowserUI*, os::IUnknown* /*moniker*/, os::IUnknown* /*bind_context*/,
                               std::uint32_t /*verb*/, std::int32_t /*bind_flags*/, void* /*bind_info*/,
                               const wchar_t* /*headers*/, const wchar_t* /*redirect*/, std::uint32_t /*code_page*/) {
    return os::S_OK;
  }
};

}  // namespace DuiLib
