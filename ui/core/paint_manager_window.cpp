// The paint manager's binding to its window, the window attributes of the
// skin and the lists of filters, post-paint controls and native windows.
#include "os/gui/bridge/layered.h"
#include "os/gui/module/module.h"
#include "os/gui/raster/dc.h"
#include "os/gui/raster/objects.h"
#include "os/gui/window/rects.h"
#include "os/gui/window/window_api.h"
#include "ui/core/control.h"
#include "ui/core/drop_bitmap.h"
#include "ui/core/paint_manager.h"

namespace DuiLib {
namespace {

using UpdateLayeredWindowFn = os::BOOL (*)(os::HWND, os::HDC, const os::POINT*, const os::SIZE*, os::HDC,
                                           const os::POINT*, os::COLORREF, const os::BLENDFUNCTION*, os::DWORD);
using SetLayeredWindowAttributesFn = os::BOOL (*)(os::HWND, os::COLORREF, os::BYTE, os::DWORD);

// Removes the first equal pointer; false when absent.
bool RemoveFrom(CUIPtrArray& list, void* item) {
  const int index = list.Find(item);
  return index >= 0 && list.Remove(index);
}

}  // namespace

// One list shared by all managers, filled by Init. It is allocated on first use and, as a static
// pointer, never destroyed at exit.
CUIPtrArray& CPaintManagerUI::Managers() {
  static CUIPtrArray* managers = new CUIPtrArray;
  return *managers;
}

// Clears fonts, images, styles, default attributes, option groups and timers on every call. If
// hwnd is already bound and registered it stops there. Otherwise it releases the old window's DC,
// takes one for hwnd and adds the manager to Managers() only once.
void CPaintManagerUI::Init(os::HWND hwnd, const wchar_t* name) {
  name_map_.Resize(83);
  RemoveAllFonts();
  RemoveAllImages();
  RemoveAllStyles();
  RemoveAllDefaultAttributeList();
  RemoveAllOptionGroups();
  RemoveAllTimers();
  name_ = name;
  if (hwnd == paint_window_ && in_manager_list_) return;
  if (paint_dc_ && paint_window_) os::ReleaseDC(paint_window_, paint_dc_);
  paint_window_ = hwnd;
  paint_dc_ = os::GetDC(hwnd);
  if (!in_manager_list_) {
    Managers().Add(this);
    in_manager_list_ = true;
  }
}

// Replaces the root. Focus and the key, hover and click pointers are cleared, and the old root is
// deleted at the next drain rather than now. The flags make the next paint lay the tree out, send
// windowinit and place the first focus.
bool CPaintManagerUI::AttachDialog(CControlUI* root) {
  if (paint_window_) shadow_.Create(this);
  SetFocus(nullptr);
  key_ = nullptr;
  hover_ = nullptr;
  click_ = nullptr;
  if (root_) {
    post_paint_.Empty();
    AddDelayedCleanup(root_);
  }
  root_ = root;
  first_layout_ = true;
  update_needed_ = true;
  focus_needed_ = true;
  return InitControls(root, nullptr);
}

// With a root attached, only the stored size changes.
void CPaintManagerUI::SetInitSize(int cx, int cy) {
  init_size_ = os::SIZE{cx, cy};
  if (!root_ && paint_window_) {
    os::SetWindowPos(paint_window_, nullptr, 0, 0, cx, cy, os::SWP_NOZORDER | os::SWP_NOMOVE | os::SWP_NOACTIVATE);
  }
}

os::RECT CPaintManagerUI::GetSizeBox() const { return dpi_.ScaleRect(size_box_); }
os::RECT CPaintManagerUI::GetCaptionRect() const { return dpi_.ScaleRect(caption_rect_); }
os::SIZE CPaintManagerUI::GetRoundCorner() const { return dpi_.ScaleSize(round_corner_); }
os::SIZE CPaintManagerUI::GetMinInfo() const { return dpi_.ScaleSize(min_info_); }
os::SIZE CPaintManagerUI::GetMaxInfo() const { return dpi_.ScaleSize(max_info_); }

// Makes the window layered with one alpha for the whole window, through SetLayeredWindowAttributes
// found at run time. Without a window or that entry, only opacity_ changes.
void CPaintManagerUI::SetOpacity(std::uint8_t opacity) {
  opacity_ = opacity;
  if (!paint_window_) return;
  const auto set_attributes = os::ProcAs<SetLayeredWindowAttributesFn>(
      os::GetProcAddress(os::LoadLibraryW(L"User32.dll"), "SetLayeredWindowAttributes"));
  if (!set_attributes) return;
  const os::LONG ex_style = os::GetWindowLongW(paint_window_, os::GWL_EXSTYLE);
  os::SetWindowLongW(paint_window_, os::GWL_EXSTYLE, ex_style | static_cast<os::LONG>(os::WS_EX_LAYERED));
  set_attributes(paint_window_, 0, opacity, os::LWA_ALPHA);
}

// For per-pixel layering, opacity_ becomes the constant alpha of OnPaint's blend, and the
// invalidation repaints with it.
void CPaintManagerUI::SetLayeredOpacity(std::uint8_t opacity) {
  opacity_ = opacity;
  layered_changed_ = true;
  Invalidate();
}

// Before a window exists the flag is only stored. Afterwards, a child window or a missing
// UpdateLayeredWindow leaves it unchanged, and a real change forces a full layout and repaint.
void CPaintManagerUI::SetLayered(bool layered) {
  if (!paint_window_) {
    layered_ = layered;
    return;
  }
  if (layered == layered_) return;
  if (os::GetWindowLongW(paint_window_, os::GWL_STYLE) & static_cast<os::LONG>(os::WS_CHILD)) return;
  if (!os::GetProcAddress(os::LoadLibraryW(L"User32.dll"), "UpdateLayeredWindow")) return;
  layered_ = layered;
  if (root_) root_->NeedUpdate();
  Invalidate();
}

// Parses the description into a fresh DrawInfo. layered_changed_ makes PaintLayeredFixup redraw
// its background bitmap.
void CPaintManagerUI::SetLayeredImage(const wchar_t* image) {
  layered_image_text_ = image;
  layered_image_ = DrawInfo{};
  layered_image_.Parse(image, nullptr, this);
  layered_changed_ = true;
  Invalidate();
}

void CPaintManagerUI::SetCapture() {
  if (paint_window_) os::SetCapture(paint_window_);
  mouse_captured_ = true;
}

// The flag limits os::ReleaseCapture to after a SetCapture from this manager.
void CPaintManagerUI::ReleaseCapture() {
  if (mouse_captured_) os::ReleaseCapture();
  mouse_captured_ = false;
}

bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* filter) { return message_filters_.Add(filter); }
bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* filter) { return RemoveFrom(message_filters_, filter); }
bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* filter) { return pre_message_filters_.Add(filter); }
bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* filter) {
  return RemoveFrom(pre_message_filters_, filter);
}
bool CPaintManagerUI::AddTranslateAccelerator(ITranslateAccelerator* accelerator) {
  return accelerators_.Add(accelerator);
}
bool CPaintManagerUI::RemoveTranslateAccelerator(ITranslateAccelerator* accelerator) {
  return RemoveFrom(accelerators_, accelerator);
}
bool CPaintManagerUI::AddPostPaint(CControlUI* control) { return post_paint_.Add(control); }
bool CPaintManagerUI::RemovePostPaint(CControlUI* control) { return RemoveFrom(post_paint_, control); }

// native_windows_ and native_controls_ are parallel arrays kept at the same indices. A window
// already listed is refused, and PrintNativeWindows prunes destroyed windows from both arrays.
bool CPaintManagerUI::AddNativeWindow(CControlUI* control, os::HWND child) {
  if (!control || !child) return false;
  if (native_windows_.Find(child) >= 0) return false;
  return native_windows_.Add(child) && native_controls_.Add(control);
}

bool CPaintManagerUI::RemoveNativeWindow(os::HWND child) {
  const int index = native_windows_.Find(child);
  if (index < 0) return false;
  native_windows_.Remove(index);
  native_controls_.Remove(index);
  return true;
}

// Converts the child's screen rectangle into the paint window's client coordinates, which
// PrintNativeWindows uses as its blit position.
os::RECT CPaintManagerUI::GetNativeWindowRect(os::HWND child) const {
  os::RECT r{};
  os::GetWindowRect(child, &r);
  os::POINT top_left{r.left, r.top};
  os::POINT bottom_right{r.right, r.bottom};
  os::ScreenToClient(paint_window_, &top_left);
  os::ScreenToClient(paint_window_, &bottom_right);
  return os::RECT{top_left.x, top_left.y, bottom_right.x, bottom_right.y};
}

// GetKeyState sets the high bit while a key is down, so a negative value means pressed.
os::WORD CPaintManagerUI::MapKeyState() {
  os::WORD state = 0;
  if (os::GetKeyState(os::VK_LBUTTON) < 0) state |= os::MK_LBUTTON;
  if (os::GetKeyState(os::VK_RBUTTON) < 0) state |= os::MK_RBUTTON;
  if (os::GetKeyState(os::VK_SHIFT) < 0) state |= os::MK_SHIFT;
  if (os::GetKeyState(os::VK_CONTROL) < 0) state |= os::MK_CONTROL;
  if (os::GetKeyState(os::VK_MENU) < 0) state |= 0x20;  // MK_ALT
  return state;
}

// May return a control owned by another manager; OwnControlAt filters those out.
CControlUI* CPaintManagerUI::FindControl(os::POINT pt) const {
  if (!root_) return nullptr;
  return root_->FindControl(MatchControlAtPoint, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::OwnControlAt(os::POINT pt) const {
  CControlUI* control = FindControl(pt);
  return control && control->GetManager() == this ? control : nullptr;
}

}  // namespace DuiLib

namespace DuiLib {

// Sends a left button-up at the cursor before setting the image. Returns false only when the
// dropped bitmap itself went to the window; every early exit returns true.
bool CPaintManagerUI::OnDrop(ole::FORMATETC* format, ole::STGMEDIUM* medium, std::uint32_t* /*effect*/) {
  // The static control's "set image" message and its bitmap kind.
  constexpr os::UINT kSetImage = 0x0172;
  constexpr os::WPARAM kImageBitmap = 0;
  const os::HWND target = GetTargetWnd();
  if (!target || !format || !medium) return true;
  os::POINT cursor{};
  os::GetCursorPos(&cursor);
  os::ScreenToClient(target, &cursor);
  os::SendMessageW(target, os::WM_LBUTTONUP, 0, os::MAKELPARAM(cursor.x, cursor.y));
  // A dropped bitmap is handed over as it is, so the medium stays with the
  // window; any other picture is a new bitmap, and the medium is released.
  const bool as_is = format->cfFormat == ole::CF_BITMAP && medium->tymed == ole::TYMED_GDI;
  const os::HBITMAP bitmap = as_is ? medium->hBitmap : DropBitmap(*format, *medium);
  if (!bitmap) return true;
  const os::LRESULT old = os::SendMessageW(target, kSetImage, kImageBitmap, reinterpret_cast<os::LPARAM>(bitmap));
  // The set-image message returns the previously set bitmap, which is deleted here.
  if (old) os::DeleteObject(reinterpret_cast<os::HGDIOBJ>(old));
  return !as_is;
}

}  // namespace DuiLib
