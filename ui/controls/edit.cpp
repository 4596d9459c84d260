/*
 * A single-line edit field that paints itself as a label until it gets the focus, then opens a
 * native edit window over its text area. The field's settings go straight to an open native window
 * by message or style change, and are otherwise only stored for when it opens. DoEvent opens the
 * window on a focus or a click while focused, forwards clicks to it with coordinates in the text
 * area, and swallows mouse events the window handles itself. Hiding the field takes the focus away
 * so that the window closes. Painting picks an image by disabled, focused and hot, then shows the
 * tip, password characters or the text.
 */
#include "ui/controls/edit.h"

#include <cwchar>
#include <string>

#include "os/gui/controls/edit_defs.h"
#include "os/gui/text/text_out.h"
#include "os/gui/window/rects.h"
#include "os/gui/window/window_api.h"
#include "ui/base/attribute_values.h"
#include "ui/controls/button.h"
#include "ui/controls/edit_wnd.h"
#include "ui/core/paint_manager.h"
#include "ui/render/render_engine.h"
#include "ui/render/resource_manager.h"

namespace DuiLib {

CEditUI::CEditUI() {
  // Default inner margins: 4 on the left and right, 3 on the top and bottom.
  text_padding_ = os::RECT{4, 3, 4, 3};
  bk_color_ = 0xFFFFFFFF;
}

CEditUI::~CEditUI() {
  if (native_) native_->Detach();
  native_ = nullptr;
}

CControlUI* CEditUI::Create() { return new CEditUI; }

const wchar_t* CEditUI::GetClass() const { return L"EditUI"; }

void* CEditUI::GetInterface(const wchar_t* name) {
  if (IsAttributeName(name, L"Edit")) return this;
  return CLabelUI::GetInterface(name);
}

std::uint32_t CEditUI::GetControlFlags() const { return IsEnabled() ? (UIFLAG_TABSTOP | UIFLAG_SETCURSOR) : 0; }

os::HWND CEditUI::GetNativeEditHWND() const { return native_ ? native_->GetHWND() : nullptr; }

void CEditUI::SetText(const wchar_t* text) {
  text_ = text;
  // An open window gets the new text at once; without one, the text is only stored and painted.
  if (native_) os::SetWindowTextW(native_->GetHWND(), text_.GetData());
  Invalidate();
}

void CEditUI::SetMaxChar(unsigned max_char) {
  max_char_ = max_char;
  if (native_) native_->SendMessage(os::EM_LIMITTEXT, max_char_);
}

void CEditUI::SetReadOnly(bool read_only) {
  if (read_only_ == read_only) return;
  read_only_ = read_only;
  if (native_) native_->SendMessage(os::EM_SETREADONLY, read_only_);
  Invalidate();
}

void CEditUI::SetPasswordMode(bool password) {
  if (password_ == password) return;
  password_ = password;
  Invalidate();
  if (!native_) return;
  // The style bit is flipped on the live window too, so password mode follows an open edit.
  auto style = static_cast<os::DWORD>(os::GetWindowLongW(native_->GetHWND(), os::GWL_STYLE));
  style = password_ ? (style | os::ES_PASSWORD) : (style & ~os::ES_PASSWORD);
  os::SetWindowLongW(native_->GetHWND(), os::GWL_STYLE, static_cast<os::LONG>(style));
}

void CEditUI::SetPasswordChar(wchar_t ch) {
  if (password_char_ == ch) return;
  password_char_ = ch;
  if (native_) native_->SendMessage(os::EM_SETPASSWORDCHAR, password_char_);
  Invalidate();
}

void CEditUI::SetNumberOnly(bool number_only) {
  // Only the stored extra styles change; an open native window keeps its style until it opens
  // again.
  if (number_only)
    window_styles_ |= os::ES_NUMBER;
  else
    window_styles_ &= ~os::ES_NUMBER;
}

bool CEditUI::IsNumberOnly() const { return (window_styles_ & os::ES_NUMBER) != 0; }

CUIString CEditUI::GetTipValue() const {
  if (!IsResourceText()) return tip_value_;
  return CResourceManager::GetInstance()->GetText(tip_value_.GetData());
}

void CEditUI::SetNormalImage(const wchar_t* image) {
  normal_image_ = image;
  Invalidate();
}
void CEditUI::SetHotImage(const wchar_t* image) {
  hot_image_ = image;
  Invalidate();
}
void CEditUI::SetFocusedImage(const wchar_t* image) {
  focused_image_ = image;
  Invalidate();
}
void CEditUI::SetDisabledImage(const wchar_t* image) {
  disabled_image_ = image;
  Invalidate();
}

void CEditUI::SetEnabled(bool enable) {
  CControlUI::SetEnabled(enable);
  // Disabling clears every state bit, so the field no longer shows as hot.
  if (!IsEnabled()) state_ = 0;
}

void CEditUI::SetPos(os::RECT rc, bool need_invalidate) {
  CControlUI::SetPos(rc, need_invalidate);
  if (!native_) return;
  // CalPos gives the native window's rectangle for the new position, so it stays over the text
  // area.
  const os::RECT r = native_->CalPos();
  os::SetWindowPos(native_->GetHWND(), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   os::SWP_NOZORDER | os::SWP_NOACTIVATE);
}

void CEditUI::Move(os::SIZE offset, bool need_invalidate) {
  CControlUI::Move(offset, need_invalidate);
  if (!native_) return;
  const os::RECT r = native_->CalPos();
  // SWP_NOSIZE moves the window and keeps its size, since a move does not resize the field.
  os::SetWindowPos(native_->GetHWND(), nullptr, r.left, r.top, 0, 0,
                   os::SWP_NOZORDER | os::SWP_NOACTIVATE | os::SWP_NOSIZE);
}

void CEditUI::DropFocusIfOpen() {
  if (native_ && manager_) manager_->SetFocus(nullptr);
}

void CEditUI::SetVisible(bool visible) {
  CControlUI::SetVisible(visible);
  // Hiding the field, directly or through a hidden parent, takes the focus away so that an open
  // window does not float over nothing.
  if (!IsVisible()) DropFocusIfOpen();
}

void CEditUI::SetInternVisible(bool visible) {
  CControlUI::SetInternVisible(visible);
  if (!IsVisible()) DropFocusIfOpen();
}

void CEditUI::OpenNativeWindow() {
  native_ = new CEditWnd;
  native_->Init(this);
}

void CEditUI::DoEvent(UiEvent& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (parent_)
      parent_->DoEvent(event);
    else
      CLabelUI::DoEvent(event);
    return;
  }
  const bool inside = os::PtInRect(&pos_, event.ptMouse) != 0;
  switch (event.Type) {
    case UIEVENT_SETCURSOR:
      if (IsEnabled()) {
        os::SetCursor(os::LoadCursorW(nullptr, os::IDC_IBEAM));
        return;
      }
      break;
    case UIEVENT_WINDOWSIZE:
      // After a resize the manager is asked to give the focus back to this field while its window
      // is open.
      if (native_ && manager_) manager_->SetFocusNeeded(this);
      break;
    case UIEVENT_SCROLLWHEEL:
      // With the native window open, the wheel is swallowed here.
      if (native_) return;
      break;
    case UIEVENT_SETFOCUS:
      if (IsEnabled()) {
        // An already open window is not opened twice; this keeps at most one per edit.
        if (native_) return;
        OpenNativeWindow();
        Invalidate();
      }
      break;
    case UIEVENT_KILLFOCUS:
      if (IsEnabled()) Invalidate();
      break;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK: {
      if (!IsEnabled()) return;
      // Capture is released so that the native window, not the manager, receives the mouse from
      // here on.
      if (manager_) manager_->ReleaseCapture();
      if (!native_) {
        // A click on a field that is not yet focused opens nothing here.
        if (!IsFocused()) return;
        OpenNativeWindow();
        if (native_ && inside) {
          const int length = os::GetWindowTextLengthW(native_->GetHWND());
          // On opening from a click inside, the whole text is selected. An empty text still passes
          // an end of 1, so the range is never 0 to 0.
          native_->SendMessage(os::EM_SETSEL, 0, length > 0 ? length : 1);
        }
        return;
      }
      // With auto select-all on, a click in an open window keeps the current selection.
      if (auto_sel_all_) return;
      const os::RECT pad = GetTextPadding();
      // Mouse coordinates become text-area coordinates. Example: pos_.left 100, pad.left 4 and
      // mouse x 130 give x 26.
      const int x = event.ptMouse.x - (pos_.left + pad.left);
      const int y = event.ptMouse.y - (pos_.top + pad.top);
      // The selection is cleared first, so the forwarded button-down places a caret instead of
      // extending the old selection.
      native_->SendMessage(os::EM_SETSEL, 0, 0);
      native_->SendMessage(os::WM_LBUTTONDOWN, event.wParam, os::MAKELPARAM(x & 0xFFFF, y & 0xFFFF));
      return;
    }
    // Moves, releases and context menus are left to the native window and never reach the label.
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_BUTTONUP:
    case UIEVENT_CONTEXTMENU:
      return;
    case UIEVENT_MOUSEENTER:
      // Hot is set only once, and only when the pointer is really inside, so repeated enters do
      // not repaint.
      if (inside && IsEnabled() && (state_ & UISTATE_HOT) == 0) {
        state_ |= UISTATE_HOT;
        Invalidate();
      }
      break;
    case UIEVENT_MOUSELEAVE:
      if (IsEnabled()) {
        state_ &= ~UISTATE_HOT;
        Invalidate();
      }
      return;
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

void CEditUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  auto is = [name](const wchar_t* n) { return IsAttributeName(name, n); };
  if (is(L"readonly"))
    SetReadOnly(IsTrueValue(value));
  else if (is(L"numberonly"))
    SetNumberOnly(IsTrueValue(value));
  else if (std::wcscmp(name, L"autoselall") == 0)
    SetAutoSelAll(std::wcscmp(value, L"true") == 0);
  else if (is(L"password"))
    SetPasswordMode(IsTrueValue(value));
  else if (is(L"passwordchar"))
    SetPasswordChar(value[0]);
  else if (is(L"maxchar"))
    SetMaxChar(static_cast<unsigned>(ParseIntValue(value)));
  else if (is(L"normalimage"))
    SetNormalImage(value);
  else if (is(L"hotimage"))
    SetHotImage(value);
  else if (is(L"focusedimage"))
    SetFocusedImage(value);
  else if (is(L"disabledimage"))
    SetDisabledImage(value);
  else if (is(L"tipvalue"))
    SetTipValue(value);
  else if (is(L"tipvaluecolor"))
    SetTipValueColor(ParseColourValue(value, false));
  else if (is(L"nativetextcolor"))
    SetNativeEditTextColor(ParseColourValue(value, false));
  else if (is(L"nativebkcolor"))
    SetNativeEditBkColor(ParseColourValue(value, false));
  else
    CLabelUI::SetAttribute(name, value);
}

os::SIZE CEditUI::EstimateSize(os::SIZE available) {
  if (fixed_size_.cy != 0 || !manager_) return CControlUI::EstimateSize(available);
  // Without a fixed height the height is the font height plus 6. Example: tmHeight 16 gives 22,
  // with the fixed width kept.
  return os::SIZE{fixed_size_.cx, manager_->GetFontInfo(font_)->tm.tmHeight + 6};
}

void CEditUI::PaintStatusImage(os::HDC dc) {
  // The window is painting the edit's area, so what lies behind an open
  // native window may have changed.
  if (native_) native_->BackgroundChanged();
  if (IsFocused())
    state_ |= UISTATE_FOCUSED;
  else
    state_ &= ~UISTATE_FOCUSED;
  if (!IsEnabled())
    state_ |= UISTATE_DISABLED;
  else
    state_ &= ~UISTATE_DISABLED;
  const CUIString* chosen = nullptr;
  // Focus wins over hot here, the reverse of the button's order, so a focused edit keeps its
  // focused image under the pointer.
  if (state_ & UISTATE_DISABLED)
    chosen = &disabled_image_;
  else if (state_ & UISTATE_FOCUSED)
    chosen = &focused_image_;
  else if (state_ & UISTATE_HOT)
    chosen = &hot_image_;
  if (chosen && !chosen->IsEmpty() && DrawImage(dc, chosen->GetData())) return;
  if (!normal_image_.IsEmpty()) DrawImage(dc, normal_image_.GetData());
}

void CEditUI::PaintText(os::HDC dc) {
  FillDefaultColours();
  const CUIString text = GetText();
  const CUIString tip = GetTipValue();
  CUIString shown;
  std::uint32_t colour = text_colour_;
  // A text equal to the tip is shown as the tip in the tip colour, as if the field were empty.
  if (text.IsEmpty() || text == tip.GetData()) {
    shown = tip;
    colour = tip_value_colour_;
  } else if (password_) {
    // One password character per character of the text; for example "abc" is shown as "***".
    shown = CUIString(std::wstring(text.view().size(), password_char_).c_str());
  } else {
    shown = text;
  }
  // Disabled wins over everything, the tip colour too.
  if (!IsEnabled()) colour = disabled_text_colour_;
  if (shown.IsEmpty()) return;
  os::RECT rc = TextRect();
  // DT_SINGLELINE is always added, whatever text_style_ holds.
  CRenderEngine::DrawText(dc, manager_, rc, shown.GetData(), colour, font_, text_style_ | os::DT_SINGLELINE);
}

}  // namespace DuiLib
