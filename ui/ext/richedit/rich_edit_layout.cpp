// Layout, painting and scrolling of the rich edit control.
#include <algorithm>

#include "os/gui/text/text_out.h"
#include "os/gui/window/rects.h"
#include "os/gui/window/window_api.h"
#include "ui/ext/richedit/rich_edit.h"
#include "ui/ext/richedit/txt_win_host.h"
#include "ui/render/render_engine.h"

namespace DuiLib {
namespace {

bool Intersects(const os::RECT& a, const os::RECT& b) {
  os::RECT out{};
  return os::IntersectRect(&out, &a, &b) != 0;
}

os::RECT Intersection(const os::RECT& a, const os::RECT& b) {
  os::RECT out{};
  os::IntersectRect(&out, &a, &b);
  return out;
}

// A bar counts only when it exists and is visible.
int BarWidth(const CScrollBarUI* bar) { return bar && bar->IsVisible() ? bar->GetFixedWidth() : 0; }
int BarHeight(const CScrollBarUI* bar) { return bar && bar->IsVisible() ? bar->GetFixedHeight() : 0; }

}  // namespace

void CRichEditUI::SetPos(os::RECT rc, bool need_invalidate) {
  CControlUI::SetPos(rc, need_invalidate);
  const os::RECT inset = GetInset();
  // r is the control's rectangle inside its inset; the host and the bars are placed within it.
  const os::RECT r{pos_.left + inset.left, pos_.top + inset.top, pos_.right - inset.right, pos_.bottom - inset.bottom};
  // view is the scrolled content area: r shifted by the scroll positions and stretched by the
  // ranges. For example, with r.top 0, r.bottom 100, vbar position 30, range 200 and width 10,
  // view runs from -30 to 270 and loses 10 on the right.
  os::RECT view = r;
  CScrollBarUI* vbar = vertical_scroll_bar_;
  CScrollBarUI* hbar = horizontal_scroll_bar_;
  const bool vbar_was_visible = Shown(vbar);
  if (vbar_was_visible) {
    view.top -= vbar->GetScrollPos();
    view.bottom += vbar->GetScrollRange() - vbar->GetScrollPos();
    view.right -= vbar->GetFixedWidth();
  }
  if (Shown(hbar)) {
    view.left -= hbar->GetScrollPos();
    view.right += hbar->GetScrollRange() - hbar->GetScrollPos();
    view.bottom -= hbar->GetFixedHeight();
  }

  if (host_) {
    const os::RECT p = GetTextPadding();
    // The host's client rect is r minus the text padding and the visible bars.
    host_->SetClientRect(os::RECT{r.left + p.left, r.top + p.top, r.right - BarWidth(vbar) - p.right,
                                  r.bottom - BarHeight(hbar) - p.bottom});
    // Runs when the text services just hid the vertical bar, or while the bar is forced. The text
    // is measured at a width that includes the bar. If it is taller than the padded view, the bar
    // is shown at position 0 and kept forced; otherwise a forced bar is hidden again.
    if (vbar && ((vbar_was_visible && !vbar->IsVisible()) || vertical_bar_fixing_)) {
      os::LONG width = (view.right - p.right) - (view.left + p.left) + vbar->GetFixedWidth();
      os::LONG height = 0;
      const os::SIZEL extent{-1, -1};
      host_->GetTextServices()->TxGetNaturalSize(os::DVASPECT_CONTENT, manager_ ? manager_->GetPaintDC() : nullptr,
                                                 nullptr, nullptr, os::TXTNS_FITTOCONTENT, &extent, &width, &height);
      if (height > (view.bottom - p.bottom) - (view.top + p.top)) {
        vbar->SetVisible(true);
        vbar->SetScrollPos(0);
        vertical_bar_fixing_ = true;
      } else if (vertical_bar_fixing_) {
        vbar->SetVisible(false);
        vertical_bar_fixing_ = false;
      }
    }
  }

  // The vertical bar sits at the right edge, stopping short of a visible horizontal bar.
  if (Shown(vbar)) vbar->SetPos(os::RECT{r.right - vbar->GetFixedWidth(), r.top, r.right, r.bottom - BarHeight(hbar)});
  if (Shown(hbar))
    hbar->SetPos(os::RECT{r.left, r.bottom - hbar->GetFixedHeight(), r.right - BarWidth(vbar), r.bottom});

  // Floating children use their own float position. Every other visible child is placed at view's
  // top-left and sized to view, clamped to its min and max.
  for (int i = 0; i < items_.GetSize(); ++i) {
    CControlUI* child = ChildAt(i);
    if (!child->IsVisible()) continue;
    if (child->IsFloat()) {
      SetFloatPos(i);
      continue;
    }
    // A max below the min is treated as the min. For example, with view width 300: min 50, max 200
    // gives 200, and min 50, max 0 gives 50.
    const int width = std::clamp(static_cast<int>(view.right - view.left), child->GetMinWidth(),
                                 std::max(child->GetMinWidth(), child->GetMaxWidth()));
    const int height = std::clamp(static_cast<int>(view.bottom - view.top), child->GetMinHeight(),
                                  std::max(child->GetMinHeight(), child->GetMaxHeight()));
    child->SetPos(os::RECT{view.left, view.top, view.left + width, view.top + height}, false);
  }
}

void CRichEditUI::Move(os::SIZE offset, bool need_invalidate) {
  CContainerUI::Move(offset, need_invalidate);
  if (!host_) return;
  const os::RECT inset = GetInset();
  // Only the host's client rect is reset from the new position, the inset and the visible bars.
  host_->SetClientRect(os::RECT{pos_.left + inset.left, pos_.top + inset.top,
                                pos_.right - inset.right - BarWidth(vertical_scroll_bar_),
                                pos_.bottom - inset.bottom - BarHeight(horizontal_scroll_bar_)});
}

bool CRichEditUI::DoPaint(os::HDC dc, const os::RECT& paint, CControlUI* stop) {
  // A control outside the paint area counts as painted.
  if (!Intersects(paint, pos_)) return true;
  CRenderClip clip;
  CRenderClip::GenerateClip(dc, Intersection(paint, pos_), clip);
  // The base class paints the background, status images and border, within the clip set just
  // above.
  if (!CControlUI::DoPaint(dc, paint, stop)) return false;

  if (host_) {
    os::RECT update = paint;
    const os::RECT client = host_->GetControlRect();
    // The text services draw into the paint DC, inside the host's client rect.
    host_->GetTextServices()->TxDraw(os::DVASPECT_CONTENT, 0, nullptr, nullptr, dc, nullptr, &client, nullptr, &update,
                                     nullptr, 0, os::TXTVIEW_ACTIVE);
    // While the vertical bar is forced, the text is remeasured on each paint. Once it fits,
    // NeedUpdate asks for a new layout so SetPos can hide the bar.
    if (vertical_bar_fixing_ && vertical_scroll_bar_) {
      os::LONG width = (client.right - client.left) + vertical_scroll_bar_->GetFixedWidth();
      os::LONG height = 0;
      const os::SIZEL extent{-1, -1};
      host_->GetTextServices()->TxGetNaturalSize(os::DVASPECT_CONTENT, dc, nullptr, nullptr, os::TXTNS_FITTOCONTENT,
                                                 &extent, &width, &height);
      if (height <= client.bottom - client.top) NeedUpdate();
    }
  }

  if (!PaintChildren(dc, paint, stop)) return false;

  // The caret: the window system draws none, so it is drawn here.
  if (host_ && IsFocused() && host_->IsShowCaret() && draw_caret_ && manager_ &&
      os::IsCaretShown(manager_->GetPaintWindow())) {
    const os::RECT caret = CaretRect();
    const os::POINT top{caret.left, caret.top};
    // The caret is skipped when its top-left point lies outside the control.
    if (os::PtInRect(&pos_, top)) {
      const int width = std::max(1, host_->GetCaretWidth());
      // A line of the caret's width, centred on it: a width of 2 draws at left + 1.
      const os::RECT line{caret.left + width / 2, caret.top, caret.left + width / 2, caret.bottom};
      std::uint32_t colour = text_colour_;
      // On layered windows a pure-black colour goes through NudgePureBlack. Either way the alpha
      // is forced opaque.
      if (manager_->IsLayered()) colour = NudgePureBlack(colour);
      CRenderEngine::DrawLine(dc, line, width, colour | 0xFF000000u);
    }
  }

  if (!PaintScrollBars(dc, paint, stop)) return false;

  // The tip text shows only when it is set, the control is unfocused, and the text is empty.
  // Single-line controls also centre it vertically.
  if (!tip_value_.IsEmpty() && !IsFocused() && GetText().IsEmpty()) {
    const os::RECT p = GetTextPadding();
    os::RECT rc{pos_.left + p.left, pos_.top + p.top, pos_.right - p.right, pos_.bottom - p.bottom};
    unsigned style = tip_value_align_;
    if (!(style_ & os::ES_MULTILINE)) style |= os::DT_VCENTER;
    CRenderEngine::DrawText(dc, manager_, rc, tip_value_.GetData(), tip_value_colour_, font_, style);
  }
  return true;
}

void CRichEditUI::PaintStatusImage(os::HDC dc) {
  // The focused and disabled bits are recomputed on every paint, while the hot bit is only read
  // here.
  button_state_ = IsFocused() ? (button_state_ | UISTATE_FOCUSED) : (button_state_ & ~UISTATE_FOCUSED);
  button_state_ = !IsEnabled() ? (button_state_ | UISTATE_DISABLED) : (button_state_ & ~UISTATE_DISABLED);
  // Disabled takes priority over focused, and focused over hot.
  const CUIString* chosen = (button_state_ & UISTATE_DISABLED)  ? &disabled_image_
                            : (button_state_ & UISTATE_FOCUSED) ? &focused_image_
                            : (button_state_ & UISTATE_HOT)     ? &hot_image_
                                                                : nullptr;
  // Falls back to the normal image when no state image is set or the state image fails to draw.
  if (chosen && !chosen->IsEmpty() && DrawImage(dc, chosen->GetData())) return;
  if (!normal_image_.IsEmpty()) DrawImage(dc, normal_image_.GetData());
}

os::RECT CRichEditUI::CaretRect() const {
  os::POINT pt{};
  // The system caret's position, relative to the paint window's client area, gives the rectangle.
  // Its width is at least 1, and its height is 0 without a host.
  os::GetCaretPos(&pt);
  const int width = host_ ? std::max(1, host_->GetCaretWidth()) : 1;
  const int height = host_ ? host_->GetCaretHeight() : 0;
  return os::RECT{pt.x, pt.y, pt.x + width, pt.y + height};
}

void CRichEditUI::InvalidateCaret() {
  if (!manager_) return;
  os::RECT rc = CaretRect();
  os::RECT out{};
  if (!os::IntersectRect(&out, &rc, &pos_)) return;
  rc = out;
  // The rectangle is clipped by every ancestor. If it vanishes at any level, nothing is
  // invalidated.
  for (CControlUI* parent = parent_; parent; parent = parent->GetParent()) {
    const os::RECT bounds = parent->GetPos();
    if (!os::IntersectRect(&out, &rc, &bounds)) return;
    rc = out;
  }
  manager_->Invalidate(rc);
}

// ---- Scrolling ------------------------------------------------------------------------------

void CRichEditUI::SendScroll(os::UINT msg, os::WORD request) {
  os::LRESULT result = 0;
  TxSendMessage(msg, request, 0, &result);
}

void CRichEditUI::LineUp() { SendScroll(os::WM_VSCROLL, os::SB_LINEUP); }

void CRichEditUI::LineDown() {
  CScrollBarUI* vbar = vertical_scroll_bar_;
  // For a plain-text control with a visible bar, a line-down that fails to move the bar jumps it
  // to the end of its range. For example, a position of 480 both before and after the scroll
  // becomes the range.
  const bool plain = !rich_ && Shown(vbar);
  const int before = plain ? vbar->GetScrollPos() : 0;
  SendScroll(os::WM_VSCROLL, os::SB_LINEDOWN);
  if (plain && vbar->GetScrollPos() <= before) vbar->SetScrollPos(vbar->GetScrollRange());
}

void CRichEditUI::PageUp() { SendScroll(os::WM_VSCROLL, os::SB_PAGEUP); }
void CRichEditUI::PageDown() { SendScroll(os::WM_VSCROLL, os::SB_PAGEDOWN); }
void CRichEditUI::HomeUp() { SendScroll(os::WM_VSCROLL, os::SB_TOP); }
void CRichEditUI::EndDown() { SendScroll(os::WM_VSCROLL, os::SB_BOTTOM); }
void CRichEditUI::LineLeft() { SendScroll(os::WM_HSCROLL, os::SB_LINELEFT); }
void CRichEditUI::LineRight() { SendScroll(os::WM_HSCROLL, os::SB_LINERIGHT); }
void CRichEditUI::PageLeft() { SendScroll(os::WM_HSCROLL, os::SB_PAGELEFT); }
void CRichEditUI::PageRight() { SendScroll(os::WM_HSCROLL, os::SB_PAGERIGHT); }
void CRichEditUI::HomeLeft() { SendScroll(os::WM_HSCROLL, os::SB_LEFT); }
void CRichEditUI::EndRight() { SendScroll(os::WM_HSCROLL, os::SB_RIGHT); }

void CRichEditUI::SetScrollPos(os::SIZE pos, bool) {
  CScrollBarUI* vbar = vertical_scroll_bar_;
  CScrollBarUI* hbar = horizontal_scroll_bar_;
  int dy = 0;
  int dx = 0;
  if (Shown(vbar)) {
    const int old = vbar->GetScrollPos();
    // The bars clamp the request, so the deltas measure the real movement: asking for 1000 on a
    // range of 600 moves to 600.
    vbar->SetScrollPos(pos.cy);
    dy = vbar->GetScrollPos() - old;
  }
  if (Shown(hbar)) {
    const int old = hbar->GetScrollPos();
    hbar->SetScrollPos(pos.cx);
    dx = hbar->GetScrollPos() - old;
  }
  // The whole position goes to the text services in one message that
  // carries 32 bits (a scroll message's thumb position has only 16), so
  // texts taller than 65,535 pixels scroll to where the bar says.
  if (dy != 0 || dx != 0) {
    os::POINT to{};
    os::LRESULT result = 0;
    // The current position is read first, so the axis that did not change keeps its value.
    TxSendMessage(os::EM_GETSCROLLPOS, 0, reinterpret_cast<os::LPARAM>(&to), &result);
    if (dx != 0) to.x = hbar->GetScrollPos();
    if (dy != 0) to.y = vbar->GetScrollPos();
    const int set = to.y;
    TxSendMessage(os::EM_SETSCROLLPOS, 0, reinterpret_cast<os::LPARAM>(&to), &result);
    // For plain text scrolled downward, a bar left at or above the requested position is set back
    // to it.
    if (dy > 0 && !rich_ && Shown(vbar) && vbar->GetScrollPos() <= set) vbar->SetScrollPos(set);
  }
}

}  // namespace DuiLib
