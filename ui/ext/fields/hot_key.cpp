/*
 * Implements the hot-key field: a label that keeps a virtual-key code and modifier flags, paints
 * status images and its text, and hands keyboard input to a CHotKeyWnd created each time it takes
 * the focus. The window, as a friend, writes the code, the flags and the text back into the
 * control. SetHotKey and SetText go the other way, into an open window. native_ links the two; it
 * is cleared by the window's final message, or by Init when no window is made. The destructor
 * detaches a window that is still open.
 */
#include "ui/ext/fields/hot_key.h"

#include <cwchar>

#include "os/gui/controls/hotkey_defs.h"
#include "os/gui/text/text_out.h"
#include "os/gui/window/window_api.h"
#include "ui/base/attribute_values.h"
#include "ui/core/paint_manager.h"
#include "ui/ext/fields/hot_key_wnd.h"

namespace DuiLib {
namespace {

// A null name matches nothing, so SetAttribute passes it on to the label.
bool Named(const wchar_t* name, const wchar_t* expected) { return name && std::wcscmp(name, expected) == 0; }

}  // namespace

CHotKeyUI::CHotKeyUI() {
  SetTextPadding({4, 3, 4, 3});
  // Opaque white, in the ARGB form that the colour attributes use.
  SetBkColor(0xFFFFFFFF);
}

CHotKeyUI::~CHotKeyUI() {
  if (native_) native_->Detach();
}

CControlUI* CHotKeyUI::Create() { return new CHotKeyUI; }

const wchar_t* CHotKeyUI::GetClass() const { return L"HotKeyUI"; }

void* CHotKeyUI::GetInterface(const wchar_t* name) {
  if (Named(name, L"HotKey")) return static_cast<CHotKeyUI*>(this);
  return CLabelUI::GetInterface(name);
}

// A disabled field is skipped by tabbing and gets no cursor handling.
std::uint32_t CHotKeyUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_TABSTOP | UIFLAG_SETCURSOR : 0; }

os::HWND CHotKeyUI::GetNativeWindow() const { return native_ ? native_->GetHWND() : nullptr; }

void CHotKeyUI::SetText(const wchar_t* text) {
  CLabelUI::SetText(text);
  // Null text reaches the native window as an empty string, after the label has stored it.
  if (native_ && native_->GetHWND()) os::SetWindowTextW(native_->GetHWND(), text ? text : L"");
  Invalidate();
}

void CHotKeyUI::SetHotKey(std::uint16_t virtual_key, std::uint16_t modifiers) {
  virtual_key_ = virtual_key;
  modifiers_ = modifiers;
  // The label's SetText is called directly, so the shown names are not also pushed through this
  // class's override into the native window.
  CLabelUI::SetText(CHotKeyWnd::GetHotKeyName(virtual_key, modifiers).GetData());
  if (native_ && native_->GetHWND()) {
    // The native control takes the modifiers in the high byte and the key in the low byte of one
    // 16-bit value. For example, flags 2 with key 0x41 give 0x0241.
    os::SendMessageW(native_->GetHWND(), os::HKM_SETHOTKEY,
                     static_cast<os::WPARAM>((modifiers << 8 | virtual_key) & 0xFFFF), 0);
  }
  Invalidate();
}

void CHotKeyUI::DropFocusIfHidden() {
  // Clearing the manager's focus while a native window is open is how a hidden field stops
  // editing.
  if (!IsVisible() && native_ && manager_) manager_->SetFocus(nullptr);
}

void CHotKeyUI::SetVisible(bool visible) {
  CControlUI::SetVisible(visible);
  DropFocusIfHidden();
}

// Recorded, unlike a field that ignores its container: hidden with it, the
// field takes no focus.
void CHotKeyUI::SetInternVisible(bool visible) {
  CLabelUI::SetInternVisible(visible);
  DropFocusIfHidden();
}

void CHotKeyUI::SetEnabled(bool enable) {
  CControlUI::SetEnabled(enable);
  // A disabled field drops the hot and focused bits too; PaintStatusImage sets the disabled bit
  // again on the next paint.
  if (!IsEnabled()) button_state_ = 0;
}

void CHotKeyUI::OpenNative() {
  // Both callers check that native_ is null first, so a fresh object is made only when no window
  // is open.
  native_ = new CHotKeyWnd;
  native_->Init(this);  // clears native_ when no window comes into being
}

void CHotKeyUI::DoEvent(UiEvent& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (parent_) {
      parent_->DoEvent(event);
    } else {
      CLabelUI::DoEvent(event);
    }
    return;
  }
  const bool enabled = IsEnabled();
  switch (event.Type) {
    case UIEVENT_SETCURSOR:
      if (!enabled) break;
      // The I-beam cursor is shown, as over a text edit, but only while the field is enabled.
      os::SetCursor(os::LoadCursorW(nullptr, os::IDC_IBEAM));
      return;
    case UIEVENT_WINDOWSIZE:
      if (native_ && manager_) manager_->SetFocusNeeded(this);
      break;
    case UIEVENT_SCROLLWHEEL:
      if (native_) return;
      break;
    case UIEVENT_SETFOCUS:
      if (!enabled) break;
      if (native_) return;
      OpenNative();
      Invalidate();
      break;
    case UIEVENT_KILLFOCUS:
      if (enabled) Invalidate();
      break;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_RBUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (!enabled) return;
      if (manager_) manager_->ReleaseCapture();
      // A click opens a window only when the field already has the focus and has none open;
      // otherwise the focus arriving through UIEVENT_SETFOCUS opens it.
      if (IsFocused() && !native_) OpenNative();
      return;
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_BUTTONUP:
    case UIEVENT_CONTEXTMENU:
      return;
    case UIEVENT_MOUSEENTER:
      if (enabled) {
        // The hot bit only chooses the hot image in PaintStatusImage.
        button_state_ |= UISTATE_HOT;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSELEAVE:
      if (enabled) {
        button_state_ &= ~UISTATE_HOT;
        Invalidate();
      }
      return;
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

void CHotKeyUI::SetNormalImage(const wchar_t* image) {
  normal_image_ = image;
  Invalidate();
}
void CHotKeyUI::SetHotImage(const wchar_t* image) {
  hot_image_ = image;
  Invalidate();
}
void CHotKeyUI::SetFocusedImage(const wchar_t* image) {
  focused_image_ = image;
  Invalidate();
}
void CHotKeyUI::SetDisabledImage(const wchar_t* image) {
  disabled_image_ = image;
  Invalidate();
}

void CHotKeyUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  if (Named(name, L"normalimage")) {
    SetNormalImage(value);
  } else if (Named(name, L"hotimage")) {
    SetHotImage(value);
  } else if (Named(name, L"focusedimage")) {
    SetFocusedImage(value);
  } else if (Named(name, L"disabledimage")) {
    SetDisabledImage(value);
  } else if (Named(name, L"nativebkcolor")) {
    SetNativeBkColor(ParseColourValue(value));
  } else {
    CLabelUI::SetAttribute(name, value);
  }
}

os::SIZE CHotKeyUI::EstimateSize(os::SIZE /*available*/) {
  // A fixed height returns the fixed size as is. Otherwise the height is one text line plus 6,
  // matching the default padding of 3 above and 3 below. For example, a 16-pixel font gives 22,
  // and with no manager the height is 6.
  if (GetFixedHeight() > 0) return GetFixedSize();
  const FontInfo* font = manager_ ? manager_->GetFontInfo(GetFont()) : nullptr;
  return {GetFixedWidth(), (font ? static_cast<int>(font->tm.tmHeight) : 0) + 6};
}

void CHotKeyUI::PaintStatusImage(os::HDC dc) {
  if (IsFocused()) {
    button_state_ |= UISTATE_FOCUSED;
  } else {
    button_state_ &= ~UISTATE_FOCUSED;
  }
  if (!IsEnabled()) {
    button_state_ |= UISTATE_DISABLED;
  } else {
    button_state_ &= ~UISTATE_DISABLED;
  }
  // Disabled outranks focused, which outranks hot; with none of them set nothing is chosen here.
  const CUIString* chosen = (button_state_ & UISTATE_DISABLED)  ? &disabled_image_
                            : (button_state_ & UISTATE_FOCUSED) ? &focused_image_
                            : (button_state_ & UISTATE_HOT)     ? &hot_image_
                                                                : nullptr;
  // If the chosen image is empty or fails to draw, the normal image is drawn instead.
  if (chosen && !chosen->IsEmpty() && DrawImage(dc, chosen->GetData())) return;
  if (!normal_image_.IsEmpty()) DrawImage(dc, normal_image_.GetData());
}

void CHotKeyUI::PaintText(os::HDC dc) {
  FillDefaultColours();
  const CUIString text = GetText();
  // A cleared key still has text, the one-character none text, so only a field never given a value
  // draws nothing here.
  if (text.IsEmpty()) return;
  os::RECT rc = TextRect();
  // The label's style is kept but forced to a single line.
  DrawLabelText(dc, rc, text.GetData(), IsEnabled() ? text_colour_ : disabled_text_colour_, font_,
                text_style_ | os::DT_SINGLELINE);
}

}  // namespace DuiLib
