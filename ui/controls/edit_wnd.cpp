/*
 * Runs the native edit window that an edit control opens over its text area, and keeps it tied to
 * that control until one of them goes away. Init places and configures the window from the owner;
 * after that, each reflected EN_CHANGE copies the window text into the owner and announces it.
 * Colour requests are answered with a brush that BackgroundBrush caches in brush_, keyed by
 * brush_rect_. Losing the focus posts WM_CLOSE, and OnFinalMessage clears the owner's native_ link
 * and deletes the object. Detach cuts the link from the owner's side first, so later messages find
 * owner_ null.
 */
#include "ui/controls/edit_wnd.h"

#include <vector>

#include "os/gui/controls/edit_defs.h"
#include "os/gui/raster/dc.h"
#include "os/gui/raster/objects.h"
#include "os/gui/text/text_out.h"
#include "os/gui/window/rects.h"
#include "os/gui/window/window_api.h"
#include "ui/controls/edit.h"
#include "ui/core/paint_manager.h"
#include "ui/render/render_engine.h"

namespace DuiLib {
namespace {

// Timer id that HandleMessage answers by flipping blink_ and repainting; other timer ids go to the
// base class.
constexpr os::WPARAM kBlinkTimer = 6553;
// Style inside a normal paint window: a child window that scrolls horizontally, so typing is not
// limited to the visible width.
constexpr os::DWORD kChildStyle = os::WS_CHILD | os::ES_AUTOHSCROLL;
// Style over a layered paint window: a visible popup rather than a child.
constexpr os::DWORD kLayeredStyle = os::WS_POPUP | os::WS_VISIBLE | os::ES_AUTOHSCROLL;

}  // namespace

CEditWnd::~CEditWnd() { DropBrush(); }

// Worked example: pos {10,10,110,40} with padding 2 on each side gives {12,12,108,38}, height 26;
// a 16-pixel font moves top by (26-16)/2 = 5, giving {12,17,108,33}.
os::RECT CEditWnd::CalPos() const {
  if (!owner_) return os::RECT{};
  const os::RECT& pos = owner_->GetPos();
  const os::RECT pad = owner_->GetTextPadding();
  os::RECT rc{pos.left + pad.left, pos.top + pad.top, pos.right - pad.right, pos.bottom - pad.bottom};
  if (CPaintManagerUI* manager = owner_->GetManager()) {
    const int font_height = manager->GetFontInfo(owner_->GetFont())->tm.tmHeight;
    const int height = rc.bottom - rc.top;
    // A font height of 0, or one at least as tall as the area, leaves the padded rectangle
    // unchanged.
    if (font_height > 0 && font_height < height) {
      rc.top += (height - font_height) / 2;
      rc.bottom = rc.top + font_height;
    }
  }
  // Each ancestor clips the rectangle to its client area; a hidden ancestor or an empty
  // intersection yields an empty rectangle.
  for (CControlUI* parent = owner_->GetParent(); parent; parent = parent->GetParent()) {
    const os::RECT client = parent->GetClientPos();
    if (!parent->IsVisible() || !os::IntersectRect(&rc, &rc, &client)) return os::RECT{};
  }
  return rc;
}

// When window creation fails this object deletes itself, so the caller must not use the pointer
// after a failed Init.
void CEditWnd::Init(CEditUI* owner) {
  owner_ = owner;
  CPaintManagerUI* manager = owner->GetManager();
  os::RECT rc = CalPos();
  os::DWORD style = kChildStyle;
  const bool layered = manager && manager->IsLayered();
  if (layered) {
    // A layered window cannot show a child window: the edit becomes a
    // popup over it, in screen coordinates.
    os::RECT window{};
    os::GetWindowRect(manager->GetPaintWindow(), &window);
    // CalPos gives client coordinates, and the popup needs screen ones: shift by the paint
    // window's origin (and one pixel up).
    os::OffsetRect(&rc, window.left, window.top - 1);
    style = kLayeredStyle;
  }
  const unsigned text_style = owner->GetTextStyle();
  // Centre takes precedence when both the centre and right flags are set.
  if (text_style & os::DT_CENTER)
    style |= os::ES_CENTER;
  else if (text_style & os::DT_RIGHT)
    style |= os::ES_RIGHT;
  if (owner->IsPasswordMode()) style |= os::ES_PASSWORD;
  Create(manager ? manager->GetPaintWindow() : nullptr, nullptr, style, 0, rc);
  if (!hwnd_) {
    // Nothing was created, so no final message will delete this object.
    owner_->native_ = nullptr;
    delete this;
    return;
  }
  // Registered only in layered mode; Detach and OnFinalMessage remove it under the same condition.
  if (layered) manager->AddNativeWindow(owner, hwnd_);

  os::HFONT font = manager ? manager->GetFont(owner->GetFont()) : nullptr;
  SendMessage(os::WM_SETFONT, reinterpret_cast<os::WPARAM>(font), 1);
  SendMessage(os::EM_LIMITTEXT, owner->GetMaxChar());
  if (owner->IsPasswordMode()) SendMessage(os::EM_SETPASSWORDCHAR, owner->GetPasswordChar());
  os::SetWindowTextW(hwnd_, owner->GetText().GetData());
  // Clears the modified flag, so the text set just above does not count as a user change.
  SendMessage(os::EM_SETMODIFY, 0);
  SendMessage(os::EM_SETMARGINS, os::EC_LEFTMARGIN | os::EC_RIGHTMARGIN, 0);
  os::EnableWindow(hwnd_, owner->IsEnabled());
  SendMessage(os::EM_SETREADONLY, owner->IsReadOnly());
  const auto current = static_cast<os::DWORD>(os::GetWindowLongW(hwnd_, os::GWL_STYLE));
  // The owner's extra window styles are ORed onto the style the window was created with.
  os::SetWindowLongW(hwnd_, os::GWL_STYLE, static_cast<os::LONG>(current | owner->GetWindowStyles()));
  os::ShowWindow(hwnd_, os::SW_SHOWNOACTIVATE);
  os::SetFocus(hwnd_);
  const int length = os::GetWindowTextLengthW(hwnd_);
  // Auto-select selects the whole text (end 1 when the text is empty); otherwise the caret goes to
  // the end.
  if (owner->IsAutoSelAll())
    SendMessage(os::EM_SETSEL, 0, length > 0 ? length : 1);
  else
    SendMessage(os::EM_SETSEL, length, length);
  // Set last, so text changes made during setup are neither copied back nor announced by
  // OnEditChanged.
  initialised_ = true;
}

// The native window is removed from the manager before owner_ is cleared, because the manager is
// reached through the owner.
void CEditWnd::Detach() {
  if (!owner_) return;
  CPaintManagerUI* manager = owner_->GetManager();
  if (manager && manager->IsLayered() && hwnd_) manager->RemoveNativeWindow(hwnd_);
  owner_ = nullptr;
  if (!hwnd_) return;
  // Closed later rather than destroyed here: the owner may be going away
  // from inside one of this window's own messages ("textchanged",
  // "return"), and the window must outlive that message.
  os::ShowWindow(hwnd_, os::SW_HIDE);
  PostMessage(os::WM_CLOSE);
}

// Only a translucent brush is dropped; an opaque one (alpha byte 0xFF) is a solid colour that does
// not depend on what lies behind.
void CEditWnd::BackgroundChanged() {
  if (!owner_ || !brush_ || (owner_->GetNativeEditBkColor() >> 24) == 0xFF) return;
  DropBrush();
  // The repaint makes the next colour request rebuild the brush from the new content behind the
  // edit.
  if (hwnd_) os::InvalidateRect(hwnd_, nullptr, 0);
}

// owner_ is already null here when Detach ran first; in that case only the brush is freed before
// the self-delete.
void CEditWnd::OnFinalMessage(os::HWND hwnd) {
  if (owner_) {
    owner_->Invalidate();
    CPaintManagerUI* manager = owner_->GetManager();
    if (manager && manager->IsLayered()) manager->RemoveNativeWindow(hwnd);
    owner_->native_ = nullptr;
    owner_ = nullptr;
  }
  DropBrush();
  delete this;
}

// length + 1 leaves room for the terminating zero that GetWindowTextW writes.
void CEditWnd::OnEditChanged() {
  if (!initialised_ || !owner_) return;
  const int length = os::GetWindowTextLengthW(hwnd_);
  std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1, L'\0');
  os::GetWindowTextW(hwnd_, buffer.data(), length + 1);
  owner_->text_ = buffer.data();
  // A local copy of the owner, since the notify handler may detach this window and null owner_.
  CEditUI* owner = owner_;
  CPaintManagerUI* manager = owner->GetManager();
  if (manager) manager->SendNotify(owner, L"textchanged");
  // A handler may have deleted the edit, which detaches this window.
  if (owner_ && manager && manager->IsLayered()) owner_->Invalidate();
}

// Safe to call repeatedly; also forgets where the translucent brush came from.
void CEditWnd::DropBrush() {
  if (brush_) os::DeleteObject(brush_);
  brush_ = nullptr;
  brush_rect_ = os::RECT{};
}

// Builds a pattern brush from the bitmap PaintRootToBitmap returns for client_rect, then deletes
// the bitmap; returns null when no bitmap was made.
os::HBRUSH CEditWnd::TranslucentBrush(const os::RECT& client_rect) {
  os::HBITMAP picture =
      CRenderEngine::PaintRootToBitmap(owner_->GetManager(), client_rect, owner_, owner_->GetNativeEditBkColor());
  if (!picture) return nullptr;
  os::HBRUSH brush = os::CreatePatternBrush(picture);
  os::DeleteObject(picture);
  return brush;
}

os::HBRUSH CEditWnd::BackgroundBrush() {
  const std::uint32_t colour = owner_->GetNativeEditBkColor();
  // Example: 0xFF336699 is opaque, so a solid brush is made once and reused; 0x80336699 takes the
  // translucent path below.
  if ((colour >> 24) == 0xFF) {
    if (!brush_) brush_ = os::CreateSolidBrush(ArgbToColorRef(colour));
    return brush_;
  }
  // The content behind the edit, in the paint window's client coordinates.
  os::RECT rc = CalPos();
  // The cached brush is reused while the edit sits in the same place; a move changes rc and forces
  // a new picture.
  if (brush_ && os::EqualRect(&rc, &brush_rect_)) return brush_;
  DropBrush();
  brush_ = TranslucentBrush(rc);
  brush_rect_ = rc;
  return brush_;
}

os::LRESULT CEditWnd::HandleMessage(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) {
  switch (msg) {
    // The base handler runs first; WM_CLOSE is posted, so the window closes after the focus change
    // completes.
    case os::WM_KILLFOCUS: {
      const os::LRESULT result = CWindowWnd::HandleMessage(msg, wParam, lParam);
      PostMessage(os::WM_CLOSE);
      return result;
    }
    case os::WM_KEYDOWN:
      // Return and Tab are consumed (0) and never reach the built-in edit; Tab moves focus only in
      // layered mode.
      if (wParam == static_cast<os::WPARAM>(os::VK_RETURN)) {
        if (owner_ && owner_->GetManager()) owner_->GetManager()->SendNotify(owner_, L"return");
        return 0;
      }
      if (wParam == static_cast<os::WPARAM>(os::VK_TAB)) {
        if (owner_ && owner_->GetManager() && owner_->GetManager()->IsLayered()) {
          owner_->GetManager()->SetNextTabControl();
        }
        return 0;
      }
      break;
    // EN_UPDATE repaints the whole window so the background brush is drawn again under the new
    // text.
    case OCM_COMMAND: {
      const os::WORD code = os::HIWORD(wParam);
      if (code == os::EN_CHANGE)
        OnEditChanged();
      else if (code == os::EN_UPDATE)
        os::InvalidateRect(hwnd_, nullptr, 0);
      return 0;
    }
    // Text is drawn with a transparent background in the owner's colour; the returned brush paints
    // the background.
    case OCM_CTLCOLOREDIT:
    case OCM_CTLCOLORSTATIC: {
      if (!owner_) break;
      auto dc = reinterpret_cast<os::HDC>(wParam);
      os::SetBkMode(dc, os::TRANSPARENT);
      os::SetTextColor(dc, ArgbToColorRef(owner_->GetTextColor()));
      return reinterpret_cast<os::LRESULT>(BackgroundBrush());
    }
    case os::WM_TIMER:
      if (wParam == kBlinkTimer) {
        blink_ = !blink_;
        os::InvalidateRect(hwnd_, nullptr, 0);
        return 0;
      }
      break;
    default:
      break;
  }
  return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

}  // namespace DuiLib
