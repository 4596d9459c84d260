/*
 * Drives an embedded OLE control for CActiveXUI. Attributes name the class, and CreateControl
 * records it. DoCreateControl, run at once or at the first SetPos, makes the object, attaches the
 * CActiveXCtrl site, initialises the object and activates it in place in the paint window. Layout
 * and visibility calls then keep the object's extent, its rects and any child window in step with
 * the control. A windowless object is painted through its view and fed messages by MessageHandler;
 * ReleaseControl undoes all of this.
 */
#include "ui/ext/activex/activex.h"

#include <cwchar>
#include <string>

#include "os/com/class_objects.h"
#include "os/gui/bridge/metafile.h"
#include "os/gui/window/defs.h"
#include "os/gui/window/window_api.h"
#include "ui/ext/activex/activex_site.h"
#include "ui/ext/activex/activex_wnd.h"
#include "ui/ext/activex/server_module.h"

namespace DuiLib {
namespace {

// Pixels to HIMETRIC (0.01 mm) at the screen's resolution.
ole::SIZEL PixelToHiMetric(int cx, int cy) {
  const os::HDC screen = os::GetDC(nullptr);
  const int dpi_x = screen ? os::GetDeviceCaps(screen, os::LOGPIXELSX) : 96;
  const int dpi_y = screen ? os::GetDeviceCaps(screen, os::LOGPIXELSY) : 96;
  if (screen) os::ReleaseDC(nullptr, screen);
  // One inch is 2540 HIMETRIC units, so at 96 dpi, 100 pixels give 254000 / 96 = 2645. The product
  // is taken in long long so that large sizes do not overflow; a missing DC or a zero resolution
  // falls back to 96.
  return {static_cast<std::int32_t>(static_cast<long long>(cx) * 2540 / (dpi_x > 0 ? dpi_x : 96)),
          static_cast<std::int32_t>(static_cast<long long>(cy) * 2540 / (dpi_y > 0 ? dpi_y : 96))};
}

os::POINT PointOf(os::LPARAM lParam) {
  // Each half of lParam is read as a signed 16-bit value, so points left of or above the window
  // come out negative: a low word of 0xFFFF gives x = -1.
  return {static_cast<std::int16_t>(lParam & 0xFFFF), static_cast<std::int16_t>((lParam >> 16) & 0xFFFF)};
}

}  // namespace

CActiveXUI::CActiveXUI() = default;

CActiveXUI::~CActiveXUI() { CActiveXUI::ReleaseControl(); }

CControlUI* CActiveXUI::Create() { return new CActiveXUI; }

const wchar_t* CActiveXUI::GetClass() const { return L"ActiveXUI"; }

void* CActiveXUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"ActiveX") == 0) return static_cast<CActiveXUI*>(this);
  return CControlUI::GetInterface(name);
}

void CActiveXUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  if (std::wcscmp(name, L"clsid") == 0) {
    CreateControl(value);
  } else if (std::wcscmp(name, L"modulename") == 0) {
    SetModuleName(value);
  } else if (std::wcscmp(name, L"delaycreate") == 0) {
    // Only the exact text "true" turns delayed creation on; any other value turns it off.
    SetDelayCreate(std::wcscmp(value, L"true") == 0);
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

bool CActiveXUI::CreateControl(const wchar_t* clsid_or_progid) {
  // The name is cut to 99 characters and read as a class id only when it starts with a brace.
  const std::wstring text = std::wstring(clsid_or_progid ? clsid_or_progid : L"").substr(0, 99);
  os::CLSID clsid{};
  if (!text.empty() && text[0] == L'{')
    os::CLSIDFromString(text.c_str(), &clsid);
  else
    os::CLSIDFromProgID(text.c_str(), &clsid);
  return CreateControl(clsid);
}

bool CActiveXUI::CreateControl(const os::Guid& clsid) {
  if (clsid == os::GUID_NULL) return false;
  // created_ is cleared so that a delayed control creates the new class at its next SetPos.
  created_ = false;
  clsid_ = clsid;
  if (!delay_create_) DoCreateControl();
  return true;
}

void CActiveXUI::SetDelayCreate(bool delay) {
  if (delay_create_ == delay) return;
  if (!delay && !created_ && !(clsid_ == os::GUID_NULL)) DoCreateControl();
  delay_create_ = delay;
}

os::HRESULT CActiveXUI::GetControl(os::REFIID iid, void** out) {
  if (!out) return os::E_POINTER;
  *out = nullptr;
  // E_PENDING tells the caller that no object exists yet, for example while creation waits for
  // SetPos.
  if (!object_) return ole::E_PENDING;
  return object_->QueryInterface(iid, out);
}

bool CActiveXUI::DoCreateControl() {
  // Any earlier object is dropped first. created_ is set before the class check so that a failed
  // attempt is not repeated at every SetPos.
  ReleaseControl();
  created_ = true;
  if (clsid_ == os::GUID_NULL) return false;

  os::ComPtr<os::IUnknown> made;
  os::HRESULT hr = os::E_FAIL;
  // A named module is tried first, through its class factory; when that gives no object, the
  // class's registration is used through CoCreateInstance.
  if (const auto path = ProgramModulePath(module_name_.GetData())) {
    os::ComPtr<os::IClassFactory> factory;
    if (os::Succeeded(
            os::GetClassObjectFromModule(*path, clsid_, os::IID_IClassFactory, factory.ReleaseAndGetAddress())) &&
        factory) {
      hr = factory->CreateInstance(nullptr, ole::IID_IOleObject, made.ReleaseAndGetAddress());
    }
  }
  if (os::Failed(hr) || !made) {
    hr = os::CoCreateInstance(clsid_, nullptr, os::CLSCTX_ALL, ole::IID_IOleControl, made.ReleaseAndGetAddress());
    if (os::Failed(hr) || !made) return false;
  }
  os::ComPtr<ole::IOleObject> object;
  // Whatever interface the object was made with, only its IOleObject is kept; an object without
  // one is refused.
  hr = made.As(ole::IID_IOleObject, &object);
  made.Reset();
  if (os::Failed(hr) || !object) return false;
  object_ = object.Detach();

  site_ = new CActiveXCtrl(this);
  std::uint32_t misc = 0;
  object_->GetMiscStatus(ole::DVASPECT_CONTENT, &misc);
  os::ComPtr<ole::IOleClientSite> client;
  site_->QueryInterface(ole::IID_IOleClientSite, client.ReleaseAndGetAddress());
  // Objects flagged OLEMISC_SETCLIENTSITEFIRST need the site before InitNew; all others get it
  // after initialisation.
  const bool site_first = (misc & ole::OLEMISC_SETCLIENTSITEFIRST) != 0;
  if (site_first) hr = object_->SetClientSite(client.Get());
  os::ComPtr<ole::IPersistStreamInit> persist;
  if (os::Succeeded(object_->QueryInterface(ole::IID_IPersistStreamInit, persist.ReleaseAndGetAddress())) && persist)
    hr = persist->InitNew();
  // hr here holds InitNew's result, or SetClientSite's when the object wants its site first and
  // has no IPersistStreamInit.
  if (os::Failed(hr)) {
    // An object that cannot start is not kept (the base's release: nothing
    // of a derived control exists yet).
    CActiveXUI::ReleaseControl();
    return false;
  }
  if (!site_first) object_->SetClientSite(client.Get());

  os::ComPtr<ole::IViewObject> view;
  // The richest view interface is tried first; the view found, or none, goes to the site, and
  // DoPaint and HitsObject use it.
  hr = object_->QueryInterface(ole::IID_IViewObjectEx, view.ReleaseAndGetAddress());
  if (os::Failed(hr)) hr = object_->QueryInterface(ole::IID_IViewObject2, view.ReleaseAndGetAddress());
  if (os::Failed(hr)) hr = object_->QueryInterface(ole::IID_IViewObject, view.ReleaseAndGetAddress());
  site_->SetView(std::move(view));
  object_->SetHostNames(L"UIActiveX", nullptr);
  if (manager_) manager_->SendNotify(this, L"showactivex", 0, 0, false);
  // The notification's handler may have released or replaced the object.
  if (!object_ || !site_) return false;
  // Objects invisible at run time are not activated; the others are activated in place in the
  // paint window, at the control's place.
  if (!(misc & ole::OLEMISC_INVISIBLEATRUNTIME) && manager_) {
    try {
      const os::RECT pos = GetPos();
      hr = object_->DoVerb(ole::OLEIVERB_INPLACEACTIVATE, nullptr, client.Get(), 0, manager_->GetPaintWindow(), &pos);
    } catch (...) {
      // An object that throws out of its activation stays created but not
      // in place, as when the verb fails.
    }
  }
  if (!object_) return false;
  os::ComPtr<ole::IObjectWithSite> with_site;
  if (os::Succeeded(object_->QueryInterface(ole::IID_IObjectWithSite, with_site.ReleaseAndGetAddress())) && with_site)
    with_site->SetSite(static_cast<ole::IOleClientSite*>(site_));
  // When the verb ran, its result is the answer; the object stays kept even when this is false.
  return os::Succeeded(hr);
}

void CActiveXUI::ReleaseControl() {
  if (manager_) manager_->RemoveMessageFilter(this);
  if (ole::IOleObject* object = object_) {
    // object_ is cleared before any call into the object, so a call that comes back into this
    // control finds no object.
    object_ = nullptr;
    os::ComPtr<ole::IObjectWithSite> with_site;
    if (os::Succeeded(object->QueryInterface(ole::IID_IObjectWithSite, with_site.ReleaseAndGetAddress())) && with_site)
      with_site->SetSite(nullptr);
    with_site.Reset();
    if (!mfc_) object->Close(ole::OLECLOSE_NOSAVE);
    object->SetClientSite(nullptr);
    object->Release();
  }
  if (CActiveXCtrl* site = site_) {
    site_ = nullptr;
    site->Detach();
    site->Release();
  }
  host_window_ = nullptr;
}

os::RECT CActiveXUI::ObjectRect() const {
  os::RECT rc = GetPos();
  // A windowed object sits in its own child window placed at the control's position, so its rect
  // is relative to that window: a pos of {10, 20, 110, 70} becomes {0, 0, 100, 50}.
  if (site_ && !site_->windowless()) rc = {0, 0, rc.right - rc.left, rc.bottom - rc.top};
  return rc;
}

void CActiveXUI::MoveHostWindow() {
  if (!site_ || site_->windowless() || !site_->window()) return;
  const os::HWND hwnd = site_->window()->GetHWND();
  if (!hwnd) return;
  const os::RECT pos = GetPos();
  os::MoveWindow(hwnd, pos.left, pos.top, pos.right - pos.left, pos.bottom - pos.top, os::TRUE);
}

void CActiveXUI::SetPos(os::RECT rc, bool need_invalidate) {
  CControlUI::SetPos(rc, need_invalidate);
  if (!created_) DoCreateControl();
  if (!object_ || !site_) return;
  const os::RECT pos = GetPos();
  // The extent is in HIMETRIC, while the in-place rects stay in pixels.
  ole::SIZEL extent = PixelToHiMetric(pos.right - pos.left, pos.bottom - pos.top);
  object_->SetExtent(ole::DVASPECT_CONTENT, &extent);
  if (ole::IOleInPlaceObject* inplace = site_->inplace()) {
    const os::RECT rect = ObjectRect();
    inplace->SetObjectRects(&rect, &rect);
  }
  MoveHostWindow();
}

void CActiveXUI::Move(os::SIZE offset, bool need_invalidate) {
  CControlUI::Move(offset, need_invalidate);
  MoveHostWindow();
}

void CActiveXUI::SetVisible(bool visible) {
  CControlUI::SetVisible(visible);
  // Only a windowed object's own window is shown or hidden here to follow the control.
  if (host_window_ && site_ && !site_->windowless())
    os::ShowWindow(host_window_, IsVisible() ? os::SW_SHOW : os::SW_HIDE);
}

void CActiveXUI::SetInternVisible(bool visible) {
  CControlUI::SetInternVisible(visible);
  if (host_window_ && site_ && !site_->windowless())
    os::ShowWindow(host_window_, IsVisible() ? os::SW_SHOW : os::SW_HIDE);
}

bool CActiveXUI::DoPaint(os::HDC dc, const os::RECT& /*paint*/, CControlUI* /*stop*/) {
  // Only a windowless object is drawn here, into the given DC at the control's place; a windowed
  // object paints its own window.
  if (site_ && site_->windowless() && site_->view()) {
    const os::RECT pos = GetPos();
    const ole::RECTL bounds{pos.left, pos.top, pos.right, pos.bottom};
    site_->view()->Draw(ole::DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, &bounds, nullptr, 0);
  }
  return true;
}

bool CActiveXUI::HitsObject(os::POINT client) const {
  // While the object holds the mouse capture, it gets every mouse message wherever the cursor is.
  if (site_->captured()) return true;
  const os::RECT pos = GetPos();
  // Only a view that is an IViewObjectEx answers hit tests; any other view
  // takes its whole place.
  os::ComPtr<ole::IViewObjectEx> view_ex;
  if (site_->view() &&
      os::Succeeded(site_->view()->QueryInterface(ole::IID_IViewObjectEx, view_ex.ReleaseAndGetAddress())) && view_ex) {
    std::uint32_t hit = ole::HITRESULT_OUTSIDE;
    return os::Succeeded(view_ex->QueryHitPoint(ole::DVASPECT_CONTENT, &pos, client, 0, &hit)) &&
           hit == ole::HITRESULT_HIT;
  }
  // The place is half-open: a point on the right or bottom edge misses.
  return client.x >= pos.left && client.x < pos.right && client.y >= pos.top && client.y < pos.bottom;
}

os::LRESULT CActiveXUI::MessageHandler(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, bool& handled) {
  // Only an in-place active windowless object gets messages through this filter.
  if (!site_ || !site_->inplace_active() || !site_->inplace_windowless()) return 0;
  const bool mouse = msg >= os::WM_MOUSEFIRST && msg <= os::WM_MOUSELAST;
  if (mouse && !IsMouseEnabled()) return 0;
  // mark says whether an accepted message is reported as handled. Cursor, help and context-menu
  // messages reach the object but are left unhandled, so the manager still sees them.
  bool mark = true;
  if (mouse || msg == os::WM_SETCURSOR) {
    // WM_SETCURSOR carries a hit-test code and the wheel a screen point:
    // both are asked at the cursor's client point.
    os::POINT client = PointOf(lParam);
    if (msg == os::WM_SETCURSOR) {
      os::GetCursorPos(&client);
      os::ScreenToClient(manager_ ? manager_->GetPaintWindow() : nullptr, &client);
    } else if (msg == os::WM_MOUSEWHEEL) {
      os::ScreenToClient(manager_ ? manager_->GetPaintWindow() : nullptr, &client);
    }
    if (!HitsObject(client)) return 0;
    if (msg == os::WM_SETCURSOR) mark = false;
  } else if (msg >= os::WM_KEYFIRST && msg <= os::WM_KEYLAST) {
    // Keys go to the object only while this control has the focus.
    if (!IsFocused()) return 0;
  } else if (msg == os::WM_HELP || msg == os::WM_CONTEXTMENU) {
    mark = false;
  } else {
    return 0;
  }
  os::LRESULT result = 0;
  // handled is set only when the object answers S_OK; its result is returned either way.
  if (site_->inplace_windowless()->OnWindowMessage(msg, wParam, lParam, &result) == os::S_OK) handled = mark;
  return result;
}

}  // namespace DuiLib
