// The site of one hosted object (the control's part of embedding): client
// site, windowless in-place site, control site, site holder and container
// in one object with one reference count, which the control holds once and
// the object may hold too. Detach (from the control's release) cuts it from
// its control: the owner goes, and so do the references it holds of the
// object and the object's window; every method that needs the control then
// answers E_UNEXPECTED.
//
// The frame handed out with the window context is one per site (each
// caller releases its reference; the site holds the last one); it carries
// no accelerator table. UI thread only.
#pragma once
#include "os/com/unknown.h"
#include "ui/ext/activex/ole_object.h"

namespace DuiLib {

class CActiveXUI;
class CActiveXWnd;
class CActiveXFrameWnd;

class CActiveXCtrl final : public ole::IOleClientSite,
                           public ole::IOleInPlaceSiteWindowless,
                           public ole::IOleControlSite,
                           public ole::IObjectWithSite,
                           public ole::IOleContainer {
 public:
  explicit CActiveXCtrl(CActiveXUI* owner);
  CActiveXCtrl(const CActiveXCtrl&) = delete;
  CActiveXCtrl& operator=(const CActiveXCtrl&) = delete;

  // IUnknown
  os::HRESULT QueryInterface(os::REFIID iid, void** object) override;
  os::ULONG AddRef() override;
  os::ULONG Release() override;
  // IObjectWithSite
  os::HRESULT SetSite(os::IUnknown* site) override;
  os::HRESULT GetSite(os::REFIID iid, void** site) override;
  // IOleClientSite
  os::HRESULT SaveObject() override;
  os::HRESULT GetMoniker(std::uint32_t assign, std::uint32_t which, os::IUnknown** moniker) override;
  os::HRESULT GetContainer(ole::IOleContainer** container) override;
  os::HRESULT ShowObject() override;
  os::HRESULT OnShowWindow(bool show) override;
  os::HRESULT RequestNewObjectLayout() override;
  // IOleInPlaceSiteWindowless
  os::HRESULT CanWindowlessActivate() override;
  os::HRESULT GetCapture() override;
  os::HRESULT SetCapture(bool capture) override;
  os::HRESULT GetFocus() override;
  os::HRESULT SetFocus(bool focus) override;
  os::HRESULT GetDC(const os::RECT* rect, std::uint32_t flags, os::HDC* dc) override;
  os::HRESULT ReleaseDC(os::HDC dc) override;
  os::HRESULT InvalidateRect(const os::RECT* rect, bool erase) override;
  os::HRESULT InvalidateRgn(os::HRGN region, bool erase) override;
  os::HRESULT ScrollRect(int dx, int dy, const os::RECT* scroll, const os::RECT* clip) override;
  os::HRESULT AdjustRect(os::RECT* rect) override;
  os::HRESULT OnDefWindowMessage(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, os::LRESULT* result) override;
  // IOleInPlaceSiteEx
  os::HRESULT OnInPlaceActivateEx(bool* no_redraw, std::uint32_t flags) override;
  os::HRESULT OnInPlaceDeactivateEx(bool no_redraw) override;
  os::HRESULT RequestUIActivate() override;
  // IOleInPlaceSite
  os::HRESULT CanInPlaceActivate() override;
  os::HRESULT OnInPlaceActivate() override;
  os::HRESULT OnUIActivate() override;
  os::HRESULT GetWindowContext(ole::IOleInPlaceFrame** frame, ole::IOleInPlaceUIWindow** document, os::RECT* pos,
                               os::RECT* clip, ole::OLEINPLACEFRAMEINFO* info) override;
  os::HRESULT Scroll(os::SIZE extent) override;
  os::HRESULT OnUIDeactivate(bool undoable) override;
  os::HRESULT OnInPlaceDeactivate() override;
  os::HRESULT DiscardUndoState() override;
  os::HRESULT DeactivateAndUndo() override;
  os::HRESULT OnPosRectChange(const os::RECT* pos) override;
  // IOleWindow
  os::HRESULT GetWindow(os::HWND* window) override;
  os::HRESULT ContextSensitiveHelp(bool enter) override;
  // IOleControlSite
  os::HRESULT OnControlInfoChanged() override;
  os::HRESULT LockInPlaceActive(bool lock) override;
  os::HRESULT GetExtendedControl(ole::IDispatch** control) override;
  os::HRESULT TransformCoords(os::POINT* himetric, os::POINT* container, std::uint32_t flags) override;
  os::HRESULT TranslateAccelerator(os::MSG* msg, std::uint32_t modifiers) override;
  os::HRESULT OnFocus(bool got_focus) override;
  os::HRESULT ShowPropertyFrame() override;
  // IOleContainer
  os::HRESULT ParseDisplayName(os::IUnknown* bind_context, const wchar_t* name, os::ULONG* eaten,
                               os::IUnknown** moniker) override;
  os::HRESULT EnumObjects(std::uint32_t flags, ole::IEnumUnknown** objects) override;
  os::HRESULT LockContainer(bool lock) override;

  // Cuts the site from its control (see the top of the file).
  void Detach();
  // Makes the "UIActiveX" child window when there is none.
  os::HRESULT CreateActiveXWnd();
  void DestroyActiveXWnd();

  CActiveXUI* owner() const { return owner_; }
  ole::IViewObject* view() const { return view_.Get(); }
  void SetView(os::ComPtr<ole::IViewObject> view) { view_ = std::move(view); }
  ole::IOleInPlaceObject* inplace() const { return inplace_.Get(); }
  ole::IOleInPlaceObjectWindowless* inplace_windowless() const { return inplace_windowless_.Get(); }
  CActiveXWnd* window() const { return wnd_; }
  bool windowless() const { return windowless_; }
  bool inplace_active() const { return inplace_active_; }
  bool captured() const { return captured_; }
  bool focused() const { return focused_; }
  void set_focused(bool focused) { focused_ = focused; }
  bool ui_active() const { return ui_active_; }

 private:
  ~CActiveXCtrl();

  os::ULONG refs_ = 1;
  CActiveXUI* owner_;
  CActiveXWnd* wnd_ = nullptr;  // owned
  os::ComPtr<os::IUnknown> unknown_site_;
  os::ComPtr<ole::IViewObject> view_;
  os::ComPtr<ole::IOleInPlaceObject> inplace_;
  os::ComPtr<ole::IOleInPlaceObjectWindowless> inplace_windowless_;  // when windowless
  CActiveXFrameWnd* frame_ = nullptr;                                // owned reference
  bool locked_ = false;
  bool focused_ = false;
  bool captured_ = false;
  bool ui_active_ = false;
  bool inplace_active_ = false;
  bool windowless_ = true;
};

}  // namespace DuiLib
