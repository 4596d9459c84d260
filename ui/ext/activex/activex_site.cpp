/*
 * Implements the site a hosted object talks to. CActiveXCtrl answers the client, windowless
 * in-place, control, site-holder and container interfaces from one reference count, and reads its
 * control (owner_) for the host window, the position and the object. In-place activation draws
 * windowless into the paint window when the object's flags ask for it, and otherwise falls back to
 * a CActiveXWnd child window; deactivation and Detach destroy that window. GetWindowContext makes
 * the single CActiveXFrameWnd on first use, and EnumObjects hands out a CActiveXEnum over the
 * control's object. Once Detach clears owner_, the methods that test it answer E_UNEXPECTED or
 * E_FAIL.
 */
#include "ui/ext/activex/activex_site.h"

#include "os/gui/raster/draw.h"
#include "os/gui/raster/objects.h"
#include "os/gui/raster/region.h"
#include "os/gui/window/defs.h"
#include "os/gui/window/window_api.h"
#include "ui/ext/activex/activex.h"
#include "ui/ext/activex/activex_frame.h"
#include "ui/ext/activex/activex_wnd.h"

namespace DuiLib {

CActiveXCtrl::CActiveXCtrl(CActiveXUI* owner) : owner_(owner) {}

// The child window goes first; the frame is then cut loose and released once, dropping the
// reference the site kept when GetWindowContext made it.
CActiveXCtrl::~CActiveXCtrl() {
  DestroyActiveXWnd();
  if (frame_) {
    frame_->Detach();
    frame_->Release();
  }
}

// Afterwards the site object lives on until its last Release, but holds no object interfaces; the
// frame stays alive too, without owner or active object, until the destructor releases it.
void CActiveXCtrl::Detach() {
  inplace_active_ = false;
  DestroyActiveXWnd();  // while its control can still take it off the manager
  owner_ = nullptr;
  unknown_site_.Reset();
  view_.Reset();
  inplace_windowless_.Reset();
  inplace_.Reset();
  if (frame_) frame_->Detach();
}

os::HRESULT CActiveXCtrl::QueryInterface(os::REFIID iid, void** object) {
  if (!object) return os::E_POINTER;
  *object = nullptr;
  // Every in-place-site IID, plus IUnknown and IOleWindow, maps to the IOleInPlaceSiteWindowless
  // base, so they share one identity; each success adds exactly one reference.
  if (iid == os::IID_IUnknown || iid == ole::IID_IOleInPlaceSiteWindowless || iid == ole::IID_IOleInPlaceSiteEx ||
      iid == ole::IID_IOleInPlaceSite || iid == ole::IID_IOleWindow)
    *object = static_cast<ole::IOleInPlaceSiteWindowless*>(this);
  else if (iid == ole::IID_IOleClientSite)
    *object = static_cast<ole::IOleClientSite*>(this);
  else if (iid == ole::IID_IOleControlSite)
    *object = static_cast<ole::IOleControlSite*>(this);
  else if (iid == ole::IID_IOleContainer)
    *object = static_cast<ole::IOleContainer*>(this);
  else if (iid == ole::IID_IObjectWithSite)
    *object = static_cast<ole::IObjectWithSite*>(this);
  if (!*object) return os::E_NOINTERFACE;
  AddRef();
  return os::S_OK;
}

os::ULONG CActiveXCtrl::AddRef() { return ++refs_; }

os::ULONG CActiveXCtrl::Release() {
  // The count left after the decrement is returned; at zero the site deletes itself, so the caller
  // must not touch it afterwards.
  const os::ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

// ---- IObjectWithSite --------------------------------------------------------

os::HRESULT CActiveXCtrl::SetSite(os::IUnknown* site) {
  // Replaces any site held before; while none is held GetSite answers E_FAIL.
  unknown_site_ = os::ComPtr<os::IUnknown>::Share(site);
  return os::S_OK;
}

os::HRESULT CActiveXCtrl::GetSite(os::REFIID iid, void** site) {
  if (!site) return os::E_POINTER;
  *site = nullptr;
  if (!unknown_site_) return os::E_FAIL;
  return unknown_site_->QueryInterface(iid, site);
}

// ---- IOleClientSite ---------------------------------------------------------

os::HRESULT CActiveXCtrl::SaveObject() { return os::E_NOTIMPL; }

os::HRESULT CActiveXCtrl::GetMoniker(std::uint32_t, std::uint32_t, os::IUnknown** moniker) {
  if (moniker) *moniker = nullptr;
  return os::E_NOTIMPL;
}

os::HRESULT CActiveXCtrl::GetContainer(ole::IOleContainer** container) {
  if (!container) return os::E_POINTER;
  *container = nullptr;
  // The outer site's container is preferred; if there is none or it refuses, the site answers as
  // its own container, so with a valid out pointer this call does not fail.
  if (unknown_site_) {
    const os::HRESULT hr = unknown_site_->QueryInterface(ole::IID_IOleContainer, reinterpret_cast<void**>(container));
    if (os::Succeeded(hr)) return hr;
  }
  return QueryInterface(ole::IID_IOleContainer, reinterpret_cast<void**>(container));
}

// Paints the view once, straight onto the host window's DC over the control's position; without a
// view it only checks that a DC can be had. The RECT is copied into a RECTL because Draw takes
// that type.
os::HRESULT CActiveXCtrl::ShowObject() {
  if (!owner_) return os::E_UNEXPECTED;
  const os::HWND host = owner_->GetHostWindow();
  const os::HDC dc = host ? os::GetDC(host) : nullptr;
  if (!dc) return os::E_FAIL;
  if (view_) {
    const os::RECT pos = owner_->GetPos();
    const ole::RECTL bounds{pos.left, pos.top, pos.right, pos.bottom};
    view_->Draw(ole::DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, &bounds, nullptr, 0);
  }
  os::ReleaseDC(host, dc);
  return os::S_OK;
}

os::HRESULT CActiveXCtrl::OnShowWindow(bool) { return os::E_NOTIMPL; }
os::HRESULT CActiveXCtrl::RequestNewObjectLayout() { return os::E_NOTIMPL; }

// ---- IOleInPlaceSiteWindowless ----------------------------------------------

os::HRESULT CActiveXCtrl::CanWindowlessActivate() { return os::S_OK; }

os::HRESULT CActiveXCtrl::GetCapture() {
  if (!owner_) return os::E_UNEXPECTED;
  return captured_ ? os::S_OK : os::S_FALSE;
}

os::HRESULT CActiveXCtrl::SetCapture(bool capture) {
  if (!owner_) return os::E_UNEXPECTED;
  // The flag follows the request whatever the system capture does, so GetCapture reports what the
  // object asked for; capture always goes to the host window.
  captured_ = capture;
  if (capture)
    os::SetCapture(owner_->GetHostWindow());
  else
    os::ReleaseCapture();
  return os::S_OK;
}

os::HRESULT CActiveXCtrl::GetFocus() {
  if (!owner_) return os::E_UNEXPECTED;
  return focused_ ? os::S_OK : os::S_FALSE;
}

os::HRESULT CActiveXCtrl::SetFocus(bool focus) {
  if (!owner_) return os::E_UNEXPECTED;
  // Taking focus goes through the control's SetFocus; giving it up only clears the flag and leaves
  // the system focus where it is.
  if (focus) owner_->SetFocus();
  focused_ = focus;
  return os::S_OK;
}

os::HRESULT CActiveXCtrl::GetDC(const os::RECT*, std::uint32_t flags, os::HDC* dc) {
  if (!dc) return os::E_POINTER;
  *dc = nullptr;
  if (!owner_) return os::E_UNEXPECTED;
  // A windowless-activated object gets S_FALSE and no DC; only windowed objects get the host
  // window's DC, which they must hand back through ReleaseDC.
  if (windowless_) return os::S_FALSE;
  const os::HWND host = owner_->GetHostWindow();
  *dc = host ? os::GetDC(host) : nullptr;
  if (!*dc) return os::E_FAIL;
  if (flags & ole::OLEDC_PAINTBKGND) {
    const os::RECT pos = owner_->GetPos();
    // The fill starts at the DC's origin and has the control's size: a control at (10,20)-(110,70)
    // fills (0,0)-(100,50) in the window color.
    const os::RECT area{0, 0, pos.right - pos.left, pos.bottom - pos.top};
    const os::HBRUSH brush = os::CreateSolidBrush(os::GetSysColor(os::COLOR_WINDOW));
    os::FillRect(*dc, &area, brush);
    os::DeleteObject(brush);
  }
  return os::S_OK;
}

os::HRESULT CActiveXCtrl::ReleaseDC(os::HDC dc) {
  if (owner_) os::ReleaseDC(owner_->GetHostWindow(), dc);
  return os::S_OK;
}

os::HRESULT CActiveXCtrl::InvalidateRect(const os::RECT* rect, bool erase) {
  if (!owner_ || !owner_->GetHostWindow()) return os::E_FAIL;
  return os::InvalidateRect(owner_->GetHostWindow(), rect, erase ? os::TRUE : os::FALSE) ? os::S_OK : os::E_FAIL;
}

os::HRESULT CActiveXCtrl::InvalidateRgn(os::HRGN region, bool erase) {
  if (!owner_ || !owner_->GetHostWindow()) return os::E_FAIL;
  os::RECT box{};
  // A null region, or one whose box GetRgnBox reports as 0 (its error result), invalidates the
  // whole host window; otherwise the region's bounding box is invalidated, which can be larger
  // than the region.
  const bool whole = !region || os::GetRgnBox(region, &box) == 0;
  return os::InvalidateRect(owner_->GetHostWindow(), whole ? nullptr : &box, erase ? os::TRUE : os::FALSE) ? os::S_OK
                                                                                                           : os::E_FAIL;
}

// Scroll and adjust requests succeed without doing anything; AdjustRect hands the rectangle back
// unchanged.
os::HRESULT CActiveXCtrl::ScrollRect(int, int, const os::RECT*, const os::RECT*) { return os::S_OK; }
os::HRESULT CActiveXCtrl::AdjustRect(os::RECT*) { return os::S_OK; }

os::HRESULT CActiveXCtrl::OnDefWindowMessage(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, os::LRESULT* result) {
  if (!owner_) return os::E_UNEXPECTED;
  // Messages the object leaves go to the default window procedure of the host window; the result
  // is written only when the caller gave a place for it.
  const os::LRESULT answer = os::DefWindowProcW(owner_->GetHostWindow(), msg, wParam, lParam);
  if (result) *result = answer;
  return os::S_OK;
}

// ---- IOleInPlaceSiteEx --------------------------------------------------------

os::HRESULT CActiveXCtrl::OnInPlaceActivateEx(bool*, std::uint32_t flags) {
  if (!owner_ || !owner_->object_) return os::E_UNEXPECTED;
  ole::IOleObject* object = owner_->object_;
  CPaintManagerUI* manager = owner_->GetManager();
  os::HRESULT hr = os::E_FAIL;
  // Both object pointers are dropped first, so a second activation starts from nothing and a
  // failed query leaves them empty.
  inplace_.Reset();
  inplace_windowless_.Reset();
  if (flags & ole::ACTIVATE_WINDOWLESS) {
    windowless_ = true;
    // The windowless interface doubles as inplace_; the host window becomes the paint window and
    // the control is registered as the manager's message filter.
    hr = object->QueryInterface(ole::IID_IOleInPlaceObjectWindowless, inplace_windowless_.ReleaseAndGetAddress());
    if (os::Succeeded(hr) && inplace_windowless_) {
      inplace_ = os::ComPtr<ole::IOleInPlaceObject>::Share(inplace_windowless_.Get());
      owner_->host_window_ = manager ? manager->GetPaintWindow() : nullptr;
      if (manager) manager->AddMessageFilter(owner_);
    } else if (os::Succeeded(hr)) {
      // A successful query that still yields null counts as no interface, so the windowed path
      // below runs.
      hr = os::E_NOINTERFACE;
    }
  }
  // Windowed fallback, taken when windowless was not asked for or failed: it makes or reuses the
  // child window, returns early if that fails, then queries the plain in-place object.
  if (!(flags & ole::ACTIVATE_WINDOWLESS) || os::Failed(hr)) {
    windowless_ = false;
    hr = CreateActiveXWnd();
    if (os::Failed(hr)) return hr;
    hr = object->QueryInterface(ole::IID_IOleInPlaceObject, inplace_.ReleaseAndGetAddress());
  }
  // Both paths push the object rectangle as position and clip alike; MFC controls are skipped.
  if (inplace_ && !owner_->IsMFC()) {
    const os::RECT rect = owner_->ObjectRect();
    inplace_->SetObjectRects(&rect, &rect);
  }
  // A failed IOleInPlaceObject query leaves the child window in place but the site inactive.
  inplace_active_ = os::Succeeded(hr);
  return hr;
}

os::HRESULT CActiveXCtrl::OnInPlaceDeactivateEx(bool) {
  inplace_active_ = false;
  inplace_windowless_.Reset();
  inplace_.Reset();
  DestroyActiveXWnd();
  return os::S_OK;
}

os::HRESULT CActiveXCtrl::RequestUIActivate() { return os::S_OK; }

// ---- IOleInPlaceSite ----------------------------------------------------------

os::HRESULT CActiveXCtrl::CanInPlaceActivate() { return os::S_OK; }

os::HRESULT CActiveXCtrl::OnInPlaceActivate() {
  bool no_redraw = false;
  // No flags are passed, so plain activation always takes the windowed path.
  return OnInPlaceActivateEx(&no_redraw, 0);
}

os::HRESULT CActiveXCtrl::OnUIActivate() {
  ui_active_ = true;
  return os::S_OK;
}

os::HRESULT CActiveXCtrl::GetWindowContext(ole::IOleInPlaceFrame** frame, ole::IOleInPlaceUIWindow** document,
                                           os::RECT* pos, os::RECT* clip, ole::OLEINPLACEFRAMEINFO* info) {
  if (!frame || !document || !pos || !clip || !info) return os::E_POINTER;
  *frame = nullptr;
  *document = nullptr;
  if (!owner_) return os::E_UNEXPECTED;
  *pos = *clip = os::RECT{};
  // Position and clip are the child window's client rectangle when one exists, else all zero.
  if (wnd_ && wnd_->GetHWND()) {
    os::GetClientRect(wnd_->GetHWND(), pos);
    *clip = *pos;
  }
  // The frame is made once per site and keeps its first reference for the site; each call adds one
  // for the caller, who must release it.
  if (!frame_) frame_ = new CActiveXFrameWnd(owner_);
  frame_->AddRef();
  *frame = frame_;
  info->cb = sizeof(ole::OLEINPLACEFRAMEINFO);
  info->fMDIApp = os::FALSE;
  // A missing manager leaves hwndFrame null instead of failing the call.
  info->hwndFrame = owner_->GetManager() ? owner_->GetManager()->GetPaintWindow() : nullptr;
  info->haccel = nullptr;
  info->cAccelEntries = 0;
  return os::S_OK;
}

os::HRESULT CActiveXCtrl::Scroll(os::SIZE) { return os::E_NOTIMPL; }

os::HRESULT CActiveXCtrl::OnUIDeactivate(bool) {
  ui_active_ = false;
  return os::S_OK;
}

os::HRESULT CActiveXCtrl::OnInPlaceDeactivate() { return OnInPlaceDeactivateEx(true); }
os::HRESULT CActiveXCtrl::DiscardUndoState() { return os::E_NOTIMPL; }
os::HRESULT CActiveXCtrl::DeactivateAndUndo() { return os::E_NOTIMPL; }
os::HRESULT CActiveXCtrl::OnPosRectChange(const os::RECT*) { return os::E_NOTIMPL; }

// ---- IOleWindow -----------------------------------------------------------------

os::HRESULT CActiveXCtrl::GetWindow(os::HWND* window) {
  if (!window) return os::E_POINTER;
  *window = nullptr;
  if (!owner_) return os::E_UNEXPECTED;
  // Makes the child window on demand when no host window exists yet; in windowless mode the paint
  // window is already the host, so nothing is made. If creation fails the answer is E_FAIL with a
  // null window.
  if (!owner_->GetHostWindow()) CreateActiveXWnd();
  *window = owner_->GetHostWindow();
  return *window ? os::S_OK : os::E_FAIL;
}

os::HRESULT CActiveXCtrl::ContextSensitiveHelp(bool) { return os::S_OK; }

// ---- IOleControlSite --------------------------------------------------------------

os::HRESULT CActiveXCtrl::OnControlInfoChanged() { return os::S_OK; }
os::HRESULT CActiveXCtrl::LockInPlaceActive(bool) { return os::S_OK; }

os::HRESULT CActiveXCtrl::GetExtendedControl(ole::IDispatch** control) {
  if (!control) return os::E_POINTER;
  *control = nullptr;
  if (!owner_ || !owner_->object_) return os::E_UNEXPECTED;
  // The extended control is the object's own IDispatch; the site adds no wrapper.
  return owner_->object_->QueryInterface(ole::IID_IDispatch, reinterpret_cast<void**>(control));
}

os::HRESULT CActiveXCtrl::TransformCoords(os::POINT*, os::POINT*, std::uint32_t) { return os::S_OK; }
os::HRESULT CActiveXCtrl::TranslateAccelerator(os::MSG*, std::uint32_t) { return os::S_FALSE; }

os::HRESULT CActiveXCtrl::OnFocus(bool got_focus) {
  focused_ = got_focus;
  return os::S_OK;
}

os::HRESULT CActiveXCtrl::ShowPropertyFrame() { return os::E_NOTIMPL; }

// ---- IOleContainer ----------------------------------------------------------------

os::HRESULT CActiveXCtrl::ParseDisplayName(os::IUnknown*, const wchar_t*, os::ULONG* eaten, os::IUnknown** moniker) {
  if (eaten) *eaten = 0;
  if (moniker) *moniker = nullptr;
  return os::E_NOTIMPL;
}

os::HRESULT CActiveXCtrl::EnumObjects(std::uint32_t, ole::IEnumUnknown** objects) {
  if (!objects) return os::E_POINTER;
  *objects = nullptr;
  if (!owner_) return os::E_UNEXPECTED;
  *objects = new CActiveXEnum(owner_->object_);
  return os::S_OK;
}

os::HRESULT CActiveXCtrl::LockContainer(bool lock) {
  locked_ = lock;
  return os::S_OK;
}

// ---- The child window ---------------------------------------------------------------

os::HRESULT CActiveXCtrl::CreateActiveXWnd() {
  // An existing window is kept, so repeated calls are harmless.
  if (wnd_) return os::S_OK;
  if (!owner_ || !owner_->GetManager()) return os::E_FAIL;
  CPaintManagerUI* manager = owner_->GetManager();
  wnd_ = new CActiveXWnd;
  // Init's HWND becomes the control's host window; on failure the wrapper is deleted and the
  // pointer cleared, so a later call can try again.
  owner_->host_window_ = wnd_->Init(this, manager->GetPaintWindow());
  if (!owner_->host_window_) {
    delete wnd_;
    wnd_ = nullptr;
    return os::E_FAIL;
  }
  // On a layered paint window the new window is also registered as a native window; the window's
  // OnFinalMessage removes it again.
  if (manager->IsLayered()) manager->AddNativeWindow(owner_, owner_->host_window_);
  return os::S_OK;
}

void CActiveXCtrl::DestroyActiveXWnd() {
  CActiveXWnd* wnd = wnd_;
  if (!wnd) return;
  // wnd_ is cleared before DestroyWindow runs, so a re-entrant call during destruction finds no
  // window and cannot destroy it twice; host_window_ is cleared only if it still names this
  // window, leaving a windowless paint window in place.
  wnd_ = nullptr;
  if (owner_ && owner_->host_window_ == wnd->GetHWND()) owner_->host_window_ = nullptr;
  if (wnd->GetHWND()) os::DestroyWindow(wnd->GetHWND());
  delete wnd;
}

}  // namespace DuiLib
