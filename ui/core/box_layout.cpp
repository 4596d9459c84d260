/*
 * Lets a box layout be resized by dragging a separator strip on one of its edges. The sign of
 * sep_size_ picks the edge: positive means bottom or right, negative means top or left, and its
 * magnitude is the strip thickness. Button down inside the strip captures the drag and copies pos_
 * into new_pos_. Each mouse move feeds its delta to MoveEdge, which clamps the size and stores it
 * as the fixed size. In immediate mode the position applies at once. Otherwise a preview strip is
 * painted after everything else and button up commits it.
 */
#include "ui/core/box_layout.h"

#include <algorithm>

#include "os/gui/window/rects.h"
#include "ui/core/attribute_values.h"
#include "ui/core/paint_manager.h"
#include "ui/core/render_engine.h"

namespace DuiLib {

std::uint32_t CBoxLayoutUI::GetControlFlags() const {
  // The sizing cursor event is requested only when a separator exists.
  return IsEnabled() && sep_size_ != 0 ? UIFLAG_SETCURSOR : 0;
}

os::RECT CBoxLayoutUI::GetThumbRect(bool use_new_pos) const {
  const int sep = Scale(sep_size_);
  if (sep == 0) return {};
  const os::RECT rc = use_new_pos ? new_pos_ : pos_;
  if (vertical_) {
    // The strip is kept inside the rectangle. For example, with top 0, bottom 4 and sep 6, it
    // becomes 0..4.
    if (sep > 0) return {rc.left, std::max(rc.bottom - sep, rc.top), rc.right, rc.bottom};
    // A negative size puts the strip at the top, with a thickness of -sep.
    return {rc.left, rc.top, rc.right, std::min(rc.top - sep, rc.bottom)};
  }
  if (sep > 0) return {rc.right - sep, rc.top, rc.right, rc.bottom};
  return {rc.left, rc.top, rc.left - sep, rc.bottom};
}

void CBoxLayoutUI::SetSepImmMode(bool immediate) {
  if (immediate_ == immediate) return;
  // A deferred drag in progress has a post-paint registered. Switching modes drops it, so no stale
  // preview stays drawn.
  if ((button_state_ & kCaptured) && !immediate_ && manager_) manager_->RemovePostPaint(this);
  immediate_ = immediate;
}

bool CBoxLayoutUI::SetSeparatorAttribute(const wchar_t* name, const wchar_t* value) {
  if (CUIString(name).CompareNoCase(L"sepimm") != 0) return false;
  SetSepImmMode(IsTrueValue(value));
  return true;
}

bool CBoxLayoutUI::MoveEdge(int d) {
  // A positive separator moves the far edge, so the near edge stays anchored.
  const bool far_edge = sep_size_ > 0;  // bottom or right moves
  os::RECT rc = new_pos_;
  auto size_of = [this](const os::RECT& r) { return vertical_ ? r.bottom - r.top : r.right - r.left; };
  auto set_size = [&](int size) {
    if (vertical_) {
      (far_edge ? rc.bottom : rc.top) = far_edge ? rc.top + size : rc.bottom - size;
    } else {
      (far_edge ? rc.right : rc.left) = far_edge ? rc.left + size : rc.right - size;
    }
  };
  if (vertical_) {
    (far_edge ? rc.bottom : rc.top) += d;
  } else {
    (far_edge ? rc.right : rc.left) += d;
  }
  const int min = vertical_ ? GetMinHeight() : GetMinWidth();
  const int max = vertical_ ? GetMaxHeight() : GetMaxWidth();
  // Reaching the bound clamps to it once. If the size was already at the bound, the move is
  // refused. For example, with min 50, size 60 and d = -20, the size is set to 50, and a further
  // drag refuses.
  if (size_of(rc) <= min) {
    if (size_of(new_pos_) <= min) return false;
    set_size(min);
  }
  if (size_of(rc) >= max) {
    if (size_of(new_pos_) >= max) return false;
    set_size(max);
  }
  // The old preview strip is taken before new_pos_ changes, so the invalidation also erases where
  // the preview was.
  const os::RECT old_strip = GetThumbRect(true);
  new_pos_ = rc;
  // Stored sizes are unscaled: the new size in device pixels goes back
  // through the scaler.
  const int size = manager_ ? manager_->GetDPIObj()->ScaleBack(size_of(rc)) : size_of(rc);
  if (vertical_) {
    SetFixedHeight(size);
  } else {
    SetFixedWidth(size);
  }
  if (immediate_) {
    // Immediate mode applies the position now and relayouts the parent on every move.
    pos_ = new_pos_;
    NeedParentUpdate();
  } else if (manager_) {
    // Without immediate mode, only the union of the old preview, the new preview and the real
    // strip is repainted.
    os::RECT area = old_strip;
    const os::RECT now = GetThumbRect(true), current = GetThumbRect(false);
    os::UnionRect(&area, &area, &now);
    os::UnionRect(&area, &area, &current);
    manager_->Invalidate(area);
  }
  return true;
}

void CBoxLayoutUI::DoEvent(UiEvent& event) {
  if (sep_size_ != 0) {
    const os::POINT pt = event.ptMouse;
    if (event.Type == UIEVENT_BUTTONDOWN && IsEnabled()) {
      const os::RECT strip = GetThumbRect(false);
      if (os::PtInRect(&strip, pt)) {
        button_state_ |= kCaptured;
        last_mouse_ = pt;
        // The drag starts from the current position, so every later move is relative to it.
        new_pos_ = pos_;
        if (!immediate_ && manager_) manager_->AddPostPaint(this);
        return;
      }
    }
    if (event.Type == UIEVENT_BUTTONUP && (button_state_ & kCaptured)) {
      // Button up commits the previewed rectangle and ends the capture.
      pos_ = new_pos_;
      button_state_ &= ~kCaptured;
      if (!immediate_ && manager_) manager_->RemovePostPaint(this);
      NeedParentUpdate();
      return;
    }
    if (event.Type == UIEVENT_MOUSEMOVE && (button_state_ & kCaptured)) {
      // last_mouse_ advances even when the move is ignored, so deltas never pile up.
      const int d = vertical_ ? pt.y - last_mouse_.y : pt.x - last_mouse_.x;
      last_mouse_ = pt;
      const int p = vertical_ ? pt.y : pt.x;
      const int s = Scale(sep_size_);
      // The move is ignored while the pointer has not passed the strip in
      // the direction of the move.
      bool ignore = false;
      // For example, a right-edge strip at right 200 with s 4: moving right at x 190 is ignored,
      // while at 198 it resizes.
      if (vertical_ && s > 0) {
        ignore = (d > 0 && p < new_pos_.bottom + s) || (d < 0 && p > new_pos_.bottom);
      } else if (vertical_) {
        ignore = (d > 0 && p < new_pos_.top) || (d < 0 && p > new_pos_.top + s);
      } else if (s > 0) {
        ignore = (d > 0 && p < new_pos_.right - s) || (d < 0 && p > new_pos_.right);
      } else {
        ignore = (d > 0 && p < new_pos_.left) || (d < 0 && p > new_pos_.left - s);
      }
      // A refused move (at min or max) changes nothing.
      if (!ignore) MoveEdge(d);
      return;
    }
    if (event.Type == UIEVENT_SETCURSOR && IsEnabled()) {
      const os::RECT strip = GetThumbRect(false);
      if (os::PtInRect(&strip, pt)) {
        os::SetCursor(os::LoadCursorW(nullptr, vertical_ ? os::IDC_SIZENS : os::IDC_SIZEWE));
        return;
      }
    }
  }
  CContainerUI::DoEvent(event);
}

void CBoxLayoutUI::DoPostPaint(os::HDC dc, const os::RECT& /*paint*/) {
  if ((button_state_ & kCaptured) && !immediate_) {
    // The preview strip is drawn at the dragged position only in deferred mode.
    CRenderEngine::DrawColor(dc, GetThumbRect(true), 0xAA000000);
  }
}

}  // namespace DuiLib
