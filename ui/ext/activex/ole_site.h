// The container's side of embedding, in the shape of the system's OLE
// interfaces: what a hosted object may call on its site, its container and
// its frame. Only the operations the host implements and the objects use
// are declared. UI thread only.
#pragma once
#include <cstdint>

#include "os/gui/types.h"
#include "os/gui/window/structs.h"
#include "ui/ext/activex/ole_dispatch.h"

namespace DuiLib::ole {

// Declared ahead because the interfaces below refer to one another only through pointers, as in
// GetContainer, GetWindowContext and SetActiveObject.
class IOleContainer;
class IOleInPlaceActiveObject;
class IOleInPlaceFrame;
class IOleInPlaceUIWindow;

// The base of each window-bearing interface here. GetWindow reports the window through its out
// pointer.
class IOleWindow : public os::IUnknown {
 public:
  virtual HRESULT GetWindow(os::HWND* window) = 0;
  virtual HRESULT ContextSensitiveHelp(bool enter) = 0;

 protected:
  // The destructor is protected and non-virtual, so deleting through an interface pointer does not
  // compile and lifetime is left to Release. The same pattern holds for each interface below.
  ~IOleWindow() = default;
};

// What a hosted object calls on the site it receives through IOleObject::SetClientSite.
class IOleClientSite : public os::IUnknown {
 public:
  virtual HRESULT SaveObject() = 0;
  virtual HRESULT GetMoniker(std::uint32_t assign, std::uint32_t which, os::IUnknown** moniker) = 0;
  virtual HRESULT GetContainer(IOleContainer** container) = 0;
  virtual HRESULT ShowObject() = 0;
  virtual HRESULT OnShowWindow(bool show) = 0;
  virtual HRESULT RequestNewObjectLayout() = 0;

 protected:
  ~IOleClientSite() = default;
};

// The frame's description handed out with the window context.
struct OLEINPLACEFRAMEINFO {
  // The struct's size in bytes. Zero by default, like every field here.
  std::uint32_t cb = 0;
  os::BOOL fMDIApp = os::FALSE;
  // Null until whoever fills the struct in GetWindowContext sets it.
  os::HWND hwndFrame = nullptr;
  void* haccel = nullptr;  // accelerator table; none here
  std::uint32_t cAccelEntries = 0;
};

// The site an object activates in place against. GetWindowContext hands out the frame, the
// document window, the position and clip rectangles and the frame info in one call.
class IOleInPlaceSite : public IOleWindow {
 public:
  virtual HRESULT CanInPlaceActivate() = 0;
  virtual HRESULT OnInPlaceActivate() = 0;
  virtual HRESULT OnUIActivate() = 0;
  virtual HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, os::RECT* pos,
                                   os::RECT* clip, OLEINPLACEFRAMEINFO* info) = 0;
  virtual HRESULT Scroll(os::SIZE extent) = 0;
  virtual HRESULT OnUIDeactivate(bool undoable) = 0;
  virtual HRESULT OnInPlaceDeactivate() = 0;
  virtual HRESULT DiscardUndoState() = 0;
  virtual HRESULT DeactivateAndUndo() = 0;
  virtual HRESULT OnPosRectChange(const os::RECT* pos) = 0;

 protected:
  ~IOleInPlaceSite() = default;
};

// Adds activation calls that carry flags. OnInPlaceActivateEx receives flags such as
// ACTIVATE_WINDOWLESS from ole_ids.h.
class IOleInPlaceSiteEx : public IOleInPlaceSite {
 public:
  virtual HRESULT OnInPlaceActivateEx(bool* no_redraw, std::uint32_t flags) = 0;
  virtual HRESULT OnInPlaceDeactivateEx(bool no_redraw) = 0;
  virtual HRESULT RequestUIActivate() = 0;

 protected:
  ~IOleInPlaceSiteEx() = default;
};

// For objects without their own window, the site lends capture, focus, a DC and invalidation.
// OnDefWindowMessage gives default handling to messages the object declines.
class IOleInPlaceSiteWindowless : public IOleInPlaceSiteEx {
 public:
  virtual HRESULT CanWindowlessActivate() = 0;
  virtual HRESULT GetCapture() = 0;
  virtual HRESULT SetCapture(bool capture) = 0;
  virtual HRESULT GetFocus() = 0;
  virtual HRESULT SetFocus(bool focus) = 0;
  // A DC obtained from GetDC is handed back through ReleaseDC.
  virtual HRESULT GetDC(const os::RECT* rect, std::uint32_t flags, os::HDC* dc) = 0;
  virtual HRESULT ReleaseDC(os::HDC dc) = 0;
  virtual HRESULT InvalidateRect(const os::RECT* rect, bool erase) = 0;
  virtual HRESULT InvalidateRgn(os::HRGN region, bool erase) = 0;
  virtual HRESULT ScrollRect(int dx, int dy, const os::RECT* scroll, const os::RECT* clip) = 0;
  virtual HRESULT AdjustRect(os::RECT* rect) = 0;
  virtual HRESULT OnDefWindowMessage(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, os::LRESULT* result) = 0;

 protected:
  ~IOleInPlaceSiteWindowless() = default;
};

// Control-specific calls on the site, including its own TranslateAccelerator with modifier flags.
// This is separate from the frame's and the active object's TranslateAccelerator.
class IOleControlSite : public os::IUnknown {
 public:
  virtual HRESULT OnControlInfoChanged() = 0;
  virtual HRESULT LockInPlaceActive(bool lock) = 0;
  virtual HRESULT GetExtendedControl(IDispatch** control) = 0;
  virtual HRESULT TransformCoords(os::POINT* himetric, os::POINT* container, std::uint32_t flags) = 0;
  virtual HRESULT TranslateAccelerator(os::MSG* msg, std::uint32_t modifiers) = 0;
  virtual HRESULT OnFocus(bool got_focus) = 0;
  virtual HRESULT ShowPropertyFrame() = 0;

 protected:
  ~IOleControlSite() = default;
};

// Another way to site an object besides SetClientSite: the object receives its site as a plain
// IUnknown.
class IObjectWithSite : public os::IUnknown {
 public:
  virtual HRESULT SetSite(os::IUnknown* site) = 0;
  virtual HRESULT GetSite(REFIID iid, void** site) = 0;

 protected:
  ~IObjectWithSite() = default;
};

// The usual enumerator shape. Next fills up to count items and reports how many it fetched.
class IEnumUnknown : public os::IUnknown {
 public:
  virtual HRESULT Next(ULONG count, os::IUnknown** items, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumUnknown** copy) = 0;

 protected:
  ~IEnumUnknown() = default;
};

// EnumObjects yields an IEnumUnknown over the container's objects.
class IOleContainer : public os::IUnknown {
 public:
  virtual HRESULT ParseDisplayName(os::IUnknown* bind_context, const wchar_t* name, ULONG* eaten,
                                   os::IUnknown** moniker) = 0;
  virtual HRESULT EnumObjects(std::uint32_t flags, IEnumUnknown** objects) = 0;
  virtual HRESULT LockContainer(bool lock) = 0;

 protected:
  ~IOleContainer() = default;
};

// Border negotiation: RequestBorderSpace asks for space and SetBorderSpace commits it.
// SetActiveObject names the object that receives keys.
class IOleInPlaceUIWindow : public IOleWindow {
 public:
  virtual HRESULT GetBorder(os::RECT* border) = 0;
  virtual HRESULT RequestBorderSpace(const os::RECT* widths) = 0;
  virtual HRESULT SetBorderSpace(const os::RECT* widths) = 0;
  virtual HRESULT SetActiveObject(IOleInPlaceActiveObject* object, const wchar_t* name) = 0;

 protected:
  ~IOleInPlaceUIWindow() = default;
};

// The top-level frame. It adds shared menus, status text, modeless enabling and its own key
// translation by command id.
class IOleInPlaceFrame : public IOleInPlaceUIWindow {
 public:
  virtual HRESULT InsertMenus(os::HMENU shared, void* widths) = 0;
  virtual HRESULT SetMenu(os::HMENU shared, void* descriptor, os::HWND object_window) = 0;
  virtual HRESULT RemoveMenus(os::HMENU shared) = 0;
  virtual HRESULT SetStatusText(const wchar_t* text) = 0;
  virtual HRESULT EnableModeless(bool enable) = 0;
  virtual HRESULT TranslateAccelerator(os::MSG* msg, os::WORD id) = 0;

 protected:
  ~IOleInPlaceFrame() = default;
};

// The object's side of the frame: keys offered to the active object.
class IOleInPlaceActiveObject : public IOleWindow {
 public:
  // The Flash and browser controls pass key messages to the hosted object through this method.
  virtual HRESULT TranslateAccelerator(os::MSG* msg) = 0;

 protected:
  ~IOleInPlaceActiveObject() = default;
};

}  // namespace DuiLib::ole
