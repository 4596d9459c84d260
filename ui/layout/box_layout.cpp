/*
 * Lays out a box container's children along one axis and runs the drag of its separator strip.
 * SetPos works through BoxAxis, which maps "main" and "cross" to the screen axes so that one code
 * path serves both orientations. A measuring pass sums the fixed sizes and counts the children
 * whose estimate along the axis is 0, then a placing pass gives each child a rect, and the needed
 * content size goes to ProcessScrollBar. Sums run in the 64-bit Wide type and are narrowed through
 * ClampCoord or ClampToInt. The drag keeps its state in button_state_, last_mouse_ and new_pos_:
 * DoEvent starts and ends it, MoveEdge resizes new_pos_ at each move, and DoPostPaint draws the
 * preview.
 */
#include "ui/layout/box_layout.h"

#include <algorithm>
#include <cstdint>

#include "os/gui/window/rects.h"
#include "ui/base/attribute_values.h"
#include "ui/base/coord_limit.h"
#include "ui/core/paint_manager.h"
#include "ui/render/render_engine.h"

namespace DuiLib {

namespace {

using Wide = std::int64_t;

// One axis of a box layout seen from the layout: "main" runs along the
// stacking direction, "cross" across it; "lead" is the top or left side,
// "trail" the bottom or right side.
struct BoxAxis {
  // Set once from the layout's vertical_ flag; every accessor below swaps the screen axes on this
  // flag alone.
  bool vertical;

  int Main(const os::SIZE& s) const { return vertical ? s.cy : s.cx; }
  int Cross(const os::SIZE& s) const { return vertical ? s.cx : s.cy; }
  os::SIZE Size(int main, int cross) const { return vertical ? os::SIZE{cross, main} : os::SIZE{main, cross}; }

  // Extents are taken in Wide, so right minus left cannot overflow int even for extreme
  // coordinates.
  Wide MainExtent(const os::RECT& r) const { return vertical ? Wide{r.bottom} - r.top : Wide{r.right} - r.left; }
  Wide CrossExtent(const os::RECT& r) const { return vertical ? Wide{r.right} - r.left : Wide{r.bottom} - r.top; }
  int MainLead(const os::RECT& r) const { return vertical ? r.top : r.left; }
  int MainTrail(const os::RECT& r) const { return vertical ? r.bottom : r.right; }
  int CrossLead(const os::RECT& r) const { return vertical ? r.left : r.top; }
  int CrossTrail(const os::RECT& r) const { return vertical ? r.right : r.bottom; }
  Wide MainPadding(const os::RECT& p) const { return Wide{MainLead(p)} + MainTrail(p); }
  Wide CrossPadding(const os::RECT& p) const { return Wide{CrossLead(p)} + CrossTrail(p); }
  // Builds a screen rect from main and cross edges and narrows each through ClampCoord, so the
  // placing pass can pass in its Wide positions directly.
  os::RECT Rect(Wide main_lead, Wide main_trail, Wide cross_lead, Wide cross_trail) const {
    os::RECT r;
    (vertical ? r.top : r.left) = ClampCoord(main_lead);
    (vertical ? r.bottom : r.right) = ClampCoord(main_trail);
    (vertical ? r.left : r.top) = ClampCoord(cross_lead);
    (vertical ? r.right : r.bottom) = ClampCoord(cross_trail);
    return r;
  }

  int MainMin(const CControlUI* c) const { return vertical ? c->GetMinHeight() : c->GetMinWidth(); }
  int MainMax(const CControlUI* c) const { return vertical ? c->GetMaxHeight() : c->GetMaxWidth(); }
  int CrossMin(const CControlUI* c) const { return vertical ? c->GetMinWidth() : c->GetMinHeight(); }
  int CrossMax(const CControlUI* c) const { return vertical ? c->GetMaxWidth() : c->GetMaxHeight(); }
  // The fixed size, else the maximum.
  int MainLimit(const CControlUI* c) const {
    const int fixed = vertical ? c->GetFixedHeight() : c->GetFixedWidth();
    return fixed > 0 ? fixed : MainMax(c);
  }
  int CrossLimit(const CControlUI* c) const {
    const int fixed = vertical ? c->GetFixedWidth() : c->GetFixedHeight();
    return fixed > 0 ? fixed : CrossMax(c);
  }
};

// The alignment values of one screen axis: y for "childvalign", x for
// "childalign".
struct AxisAlignment {
  std::uint32_t center;
  std::uint32_t end;
};
// Alignments are compared with ==, so a value must equal center or end exactly to take effect; any
// other value is treated as start.
constexpr AxisAlignment kYAlignment{kAlignVCenter, kAlignBottom};
constexpr AxisAlignment kXAlignment{kAlignCenter, kAlignRight};

}  // namespace

// The base call stores rc first, and ClientRect then gives the room. An empty layout still calls
// ProcessScrollBar, with a zero content size.
void CBoxLayoutUI::SetPos(os::RECT rc, bool need_invalidate) {
  CControlUI::SetPos(rc, need_invalidate);
  rc = ClientRect();
  if (items_.GetSize() == 0) {
    ProcessScrollBar(rc, 0, 0);
    return;
  }
  const BoxAxis axis{vertical_};
  const Wide padding = GetChildPadding();
  // The main bar scrolls along the stacking direction, the cross bar across it.
  CScrollBarUI* const main_bar = vertical_ ? vertical_scroll_bar_ : horizontal_scroll_bar_;
  CScrollBarUI* const cross_bar = vertical_ ? horizontal_scroll_bar_ : vertical_scroll_bar_;
  const bool main_scrolls = Shown(main_bar), cross_scrolls = Shown(cross_bar);
  const std::uint32_t main_align = vertical_ ? child_valign_ : child_align_;
  const std::uint32_t cross_align = vertical_ ? child_align_ : child_valign_;
  const AxisAlignment main_values = vertical_ ? kYAlignment : kXAlignment;
  const AxisAlignment cross_values = vertical_ ? kXAlignment : kYAlignment;

  // The scrolled content: the bars' ranges add to the room (a horizontal
  // layout's own bar excepted).
  Wide avail_main = axis.MainExtent(rc), avail_cross = axis.CrossExtent(rc);
  // With a shown bar, the room becomes the client extent plus that bar's range, so children are
  // sized against the whole scrolled content.
  if (cross_scrolls) avail_cross += cross_bar->GetScrollRange();
  if (vertical_ && main_scrolls) avail_main += main_bar->GetScrollRange();

  // Measuring pass: the fixed sizes along the axis, and how many children
  // share the rest.
  int count = 0, adjustables = 0;
  Wide fixed = 0, needed_cross = 0;
  for (CControlUI* child : PlacedChildren()) {
    const os::RECT p = child->GetPadding();
    // Each child estimates against the room, capped by its fixed size or else its maximum; across
    // the axis its own padding is taken off the room first.
    const os::SIZE sz = child->EstimateSize(
        axis.Size(ClampToInt(std::min<Wide>(avail_main, axis.MainLimit(child))),
                  ClampToInt(std::min<Wide>(avail_cross - axis.CrossPadding(p), axis.CrossLimit(child)))));
    int main = axis.Main(sz);
    // An estimate of 0 along the axis marks a child that shares the leftover room; here it adds
    // only its padding to fixed.
    if (main == 0) {
      ++adjustables;
    } else {
      main = std::min(std::max(main, axis.MainMin(child)), axis.MainMax(child));
    }
    fixed += main + axis.MainPadding(p);
    // The cross size is raised to at least 0 and CrossMin, then capped by CrossMax, so CrossMax
    // wins when the two conflict.
    const int cross = std::min(std::max({axis.Cross(sz), 0, axis.CrossMin(child)}), axis.CrossMax(child));
    needed_cross = std::max(needed_cross, cross + axis.CrossPadding(p));
    ++count;
  }
  // Gaps go only between children: 3 children with padding 10 add 20.
  fixed += std::max(0, count - 1) * padding;
  // Example: room 300, one child of 50 and two sharing children, padding 10. Then fixed = 50 + 20
  // = 70 and share = (300 - 70) / 2 = 115. Content that overflows gives a share of 0 rather than a
  // negative one.
  const Wide share = adjustables > 0 ? std::max<Wide>(0, (avail_main - fixed) / adjustables) : 0;

  Wide at = axis.MainLead(rc);
  // A scrolling layout starts at minus the scroll position. Alignment along the axis applies only
  // when nothing scrolls and no child shares the room, because sharing children already fill it.
  if (main_scrolls) {
    at -= main_bar->GetScrollPos();
  } else if (adjustables == 0) {
    if (main_align == main_values.center) {
      // Room 300 with fixed 100 starts the block 100 in; overflowing content gives a negative
      // offset.
      at += (avail_main - fixed) / 2;
    } else if (main_align == main_values.end) {
      at += avail_main - fixed;
    }
  }

  // Placing pass.
  Wide remaining = avail_main, remaining_fixed = fixed, needed_main = 0;
  int adjusted = 0;
  bool first = true;
  for (CControlUI* child : PlacedChildren(CPlacedChildren::kPlaceFloats)) {
    const os::RECT p = child->GetPadding();
    remaining -= axis.MainLead(p);
    const int main_limit = axis.MainLimit(child);
    const int cross_limit = ClampToInt(std::min<Wide>(axis.CrossLimit(child), avail_cross - axis.CrossPadding(p)));
    // This child's padding and the gap before it (none for the first child) leave remaining_fixed
    // here, so it holds only what follows.
    remaining_fixed -= axis.MainPadding(p) + (first ? 0 : padding);
    first = false;
    // This estimate is capped by the room still left, not by the whole room used in the measuring
    // pass.
    const os::SIZE sz = child->EstimateSize(axis.Size(ClampToInt(std::min<Wide>(remaining, main_limit)), cross_limit));
    int main = axis.Main(sz);
    if (main == 0) {
      ++adjusted;
      // Continuing the example: after the 50 child and the first sharer (115 plus a gap of 10),
      // remaining is 115 and remaining_fixed is 0, so the last sharer gets 115. With a room of 301
      // the share stays 115 and the last sharer gets 116.
      main = ClampToInt(adjusted == adjustables ? std::max<Wide>(0, remaining - remaining_fixed - axis.MainTrail(p))
                                                : share);
      // The share is still clamped to the child's min and max, so the children can end up over- or
      // underfilling the room.
      main = std::min(std::max(main, axis.MainMin(child)), axis.MainMax(child));
    } else {
      main = std::min(std::max(main, axis.MainMin(child)), axis.MainMax(child));
      // A fixed child's clamped size leaves remaining_fixed, which then tracks only the children
      // still to be placed.
      remaining_fixed -= main;
    }
    // Across the axis: the estimate in a vertical layout, the maximum height
    // (not the estimate) in a horizontal one; none fills the room.
    int cross = vertical_ ? std::max(axis.Cross(sz), 0) : child->GetMaxHeight();
    if (cross == 0) cross = ClampToInt(avail_cross - axis.CrossPadding(p));
    // The clamps run in order: not negative, capped by cross_limit, then raised to CrossMin, so
    // CrossMin wins over the limit.
    cross = std::max(std::min(std::max(cross, 0), cross_limit), axis.CrossMin(child));

    Wide cross_lead = 0, cross_trail = 0;
    if (cross_align == cross_values.center) {
      // A centered child sits on the client rect's middle, moved by half the scroll range minus
      // the scroll position; its own padding plays no part.
      Wide c = (Wide{axis.CrossLead(rc)} + axis.CrossTrail(rc)) / 2;
      if (cross_scrolls) c += cross_bar->GetScrollRange() / 2 - cross_bar->GetScrollPos();
      cross_lead = c - cross / 2;
      cross_trail = cross_lead + cross;
    } else if (cross_align == cross_values.end) {
      // End alignment measures from the trailing edge, pushed out by the range not yet scrolled,
      // so the child sits at the far end of the content.
      Wide c = axis.CrossTrail(rc);
      if (cross_scrolls) c += Wide{cross_bar->GetScrollRange()} - cross_bar->GetScrollPos();
      cross_lead = c - axis.CrossTrail(p) - cross;
      cross_trail = c - axis.CrossTrail(p);
    } else {
      // Start alignment measures from the leading edge, moved back by the scroll position, plus
      // the child's leading padding.
      const Wide c = Wide{axis.CrossLead(rc)} - (cross_scrolls ? cross_bar->GetScrollPos() : 0);
      cross_lead = c + axis.CrossLead(p);
      cross_trail = c + axis.CrossLead(p) + cross;
    }
    // Children are placed with need_invalidate false.
    child->SetPos(axis.Rect(at + axis.MainLead(p), at + axis.MainLead(p) + main, cross_lead, cross_trail), false);

    // The cursor moves past the child, its padding and the gap that follows it.
    at += main + padding + axis.MainPadding(p);
    needed_main += main + axis.MainPadding(p);
    remaining -= main + padding + axis.MainTrail(p);
  }
  // The gaps are added once after the loop, as in fixed; needed_cross comes from the measuring
  // pass.
  needed_main += std::max(0, count - 1) * padding;
  // axis.Size turns main and cross back into width and height for ProcessScrollBar.
  const os::SIZE needed = axis.Size(ClampCoord(needed_main), ClampCoord(needed_cross));
  ProcessScrollBar(rc, needed.cx, needed.cy);
}

// The cursor flag is asked for only when a separator exists and the layout is enabled.
std::uint32_t CBoxLayoutUI::GetControlFlags() const { return IsEnabled() && sep_size_ != 0 ? UIFLAG_SETCURSOR : 0; }

// Example: rect top 0, bottom 100. A sep of 4 gives the strip 96..100 and a sep of -4 gives 0..4.
// The vertical strip is kept inside the rect; the horizontal one is not.
os::RECT CBoxLayoutUI::GetThumbRect(bool use_new_pos) const {
  const int sep = Scale(sep_size_);
  if (sep == 0) return {};
  // During a drag the strip of new_pos_ can be asked for, so the preview follows the pointer.
  const os::RECT rc = use_new_pos ? new_pos_ : pos_;
  if (vertical_) {
    if (sep > 0) return {rc.left, std::max(rc.bottom - sep, rc.top), rc.right, rc.bottom};
    return {rc.left, rc.top, rc.right, std::min(rc.top - sep, rc.bottom)};
  }
  if (sep > 0) return {rc.right - sep, rc.top, rc.right, rc.bottom};
  return {rc.left, rc.top, rc.left - sep, rc.bottom};
}

void CBoxLayoutUI::SetSepImmMode(bool immediate) {
  if (immediate_ == immediate) return;
  // Leaving preview mode during a drag drops the post-paint registration made at button down,
  // which ends the drawing of the preview.
  if ((button_state_ & kCaptured) && !immediate_ && manager_) manager_->RemovePostPaint(this);
  immediate_ = immediate;
}

bool CBoxLayoutUI::SetSeparatorAttribute(const wchar_t* name, const wchar_t* value) {
  // Only "sepimm" is handled; false lets the caller try its other attributes.
  if (CUIString(name).CompareNoCase(L"sepimm") != 0) return false;
  SetSepImmMode(IsTrueValue(value));
  return true;
}

bool CBoxLayoutUI::MoveEdge(int d) {
  // A positive size moves the bottom or right edge and a negative one the top or left edge; the
  // opposite edge stays where it is.
  const bool far_edge = sep_size_ > 0;  // bottom or right moves
  os::RECT rc = new_pos_;
  auto size_of = [this](const os::RECT& r) { return vertical_ ? r.bottom - r.top : r.right - r.left; };
  // Rewrites the moving edge so that the size becomes exactly size.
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
  // A move that reaches the min or max snaps to it; if new_pos_ already sits at that bound, the
  // move is refused. Example: min 50, size 52, d -10 gives 42, which snaps to 50; a further shrink
  // then returns false.
  if (size_of(rc) <= min) {
    if (size_of(new_pos_) <= min) return false;
    set_size(min);
  }
  if (size_of(rc) >= max) {
    if (size_of(new_pos_) >= max) return false;
    set_size(max);
  }
  // The old strip is taken before new_pos_ changes, so its area can be invalidated.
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
  // Immediate mode commits the rect and lays out the parent at once; preview mode only repaints
  // the strips.
  if (immediate_) {
    pos_ = new_pos_;
    NeedParentUpdate();
  } else if (manager_) {
    // The union covers where the strip was, where it is now and the committed strip at pos_, so
    // the previous preview gets erased.
    os::RECT area = old_strip;
    const os::RECT now = GetThumbRect(true), current = GetThumbRect(false);
    os::UnionRect(&area, &area, &now);
    os::UnionRect(&area, &area, &current);
    manager_->Invalidate(area);
  }
  return true;
}

void CBoxLayoutUI::DoEvent(UiEvent& event) {
  // Without a separator every event goes straight to the container.
  if (sep_size_ != 0) {
    const os::POINT pt = event.ptMouse;
    if (event.Type == UIEVENT_BUTTONDOWN && IsEnabled()) {
      const os::RECT strip = GetThumbRect(false);
      if (os::PtInRect(&strip, pt)) {
        button_state_ |= kCaptured;
        last_mouse_ = pt;
        // The drag starts from the committed rect, and new_pos_ then moves with the pointer.
        new_pos_ = pos_;
        if (!immediate_ && manager_) manager_->AddPostPaint(this);
        return;
      }
    }
    if (event.Type == UIEVENT_BUTTONUP && (button_state_ & kCaptured)) {
      // The release commits the previewed rect and lays out the parent again.
      pos_ = new_pos_;
      button_state_ &= ~kCaptured;
      if (!immediate_ && manager_) manager_->RemovePostPaint(this);
      NeedParentUpdate();
      return;
    }
    if (event.Type == UIEVENT_MOUSEMOVE && (button_state_ & kCaptured)) {
      const int d = vertical_ ? pt.y - last_mouse_.y : pt.x - last_mouse_.x;
      // last_mouse_ is updated even when the move is ignored, so ignored distance is dropped
      // rather than saved for later.
      last_mouse_ = pt;
      const int p = vertical_ ? pt.y : pt.x;
      const int s = Scale(sep_size_);
      // The move is ignored while the pointer has not passed the strip in
      // the direction of the move.
      bool ignore = false;
      if (vertical_ && s > 0) {
        ignore = (d > 0 && p < new_pos_.bottom + s) || (d < 0 && p > new_pos_.bottom);
      } else if (vertical_) {
        ignore = (d > 0 && p < new_pos_.top) || (d < 0 && p > new_pos_.top + s);
      } else if (s > 0) {
        // Example: right 200, s 4. A move to the right counts only once x reaches 196, and a move
        // to the left only once x is at most 200.
        ignore = (d > 0 && p < new_pos_.right - s) || (d < 0 && p > new_pos_.right);
      } else {
        ignore = (d > 0 && p < new_pos_.left) || (d < 0 && p > new_pos_.left - s);
      }
      if (!ignore) MoveEdge(d);
      return;
    }
    if (event.Type == UIEVENT_SETCURSOR && IsEnabled()) {
      const os::RECT strip = GetThumbRect(false);
      if (os::PtInRect(&strip, pt)) {
        // The resize cursor follows the axis: north-south for vertical, west-east for horizontal.
        os::SetCursor(os::LoadCursorW(nullptr, vertical_ ? os::IDC_SIZENS : os::IDC_SIZEWE));
        return;
      }
    }
  }
  // All other events, including a press outside the strip, take the container's handling.
  CContainerUI::DoEvent(event);
}

// Runs after each paint while a preview drag has registered the layout, and draws the strip of
// new_pos_, not the one of pos_.
void CBoxLayoutUI::DoPostPaint(os::HDC dc, const os::RECT& /*paint*/) {
  if ((button_state_ & kCaptured) && !immediate_) {
    CRenderEngine::DrawColor(dc, GetThumbRect(true), 0xAA000000);
  }
}

}  // namespace DuiLib
