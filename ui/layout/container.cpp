/*
 * Holds a container's children and its two optional scroll bars, and does the work that every
 * container shares. This covers adding and removing children, with ownership set by auto_destroy_
 * and delayed_destroy_. It passes the manager, visibility, enabled state and moves down to the
 * children, and it handles painting, hit testing, and scrolling by keys and wheel. Its own SetPos
 * gives every placed child the whole scrolled client rect. Painting and FindControl walk the bars
 * and children in a fixed order and stop early once the stop control or a match is reached.
 * Attributes for inset, scrolling, padding and alignment are parsed here; all others go to
 * CControlUI.
 */
#include "ui/layout/container.h"

#include <algorithm>

#include "os/gui/window/defs.h"
#include "os/gui/window/rects.h"
#include "ui/base/attribute_values.h"
#include "ui/core/paint_manager.h"
#include "ui/render/render_engine.h"

namespace DuiLib {
namespace {

// IntersectRect returns nonzero when the rects overlap; the intersection itself is thrown away.
bool Intersects(const os::RECT& a, const os::RECT& b) {
  os::RECT tmp;
  return os::IntersectRect(&tmp, &a, &b) != 0;
}

os::RECT Intersection(const os::RECT& a, const os::RECT& b) {
  os::RECT out;
  os::IntersectRect(&out, &a, &b);
  return out;
}

// The low word of the wheel event's wParam: a line up or a line down (the
// high word carries the delta).
constexpr os::WPARAM kWheelLineUp = 0;
constexpr os::WPARAM kWheelLineDown = 1;

}  // namespace

CContainerUI::CContainerUI() = default;

// delayed_destroy_ is cleared so that RemoveAll deletes owned children now instead of handing them
// to the manager. Children are still deleted only when auto_destroy_ is set.
CContainerUI::~CContainerUI() {
  delayed_destroy_ = false;
  RemoveAll();
  delete vertical_scroll_bar_;
  delete horizontal_scroll_bar_;
}

CControlUI* CContainerUI::Create() { return new CContainerUI; }

const wchar_t* CContainerUI::GetClass() const { return L"ContainerUI"; }

// Names are compared case-insensitively, and unknown names go to the base class.
void* CContainerUI::GetInterface(const wchar_t* name) {
  if (CUIString(name).CompareNoCase(L"IContainer") == 0) return static_cast<IContainerUI*>(this);
  if (CUIString(name).CompareNoCase(L"Container") == 0) return static_cast<CContainerUI*>(this);
  return CControlUI::GetInterface(name);
}

// ---- The child list ------------------------------------------------------------

CControlUI* CContainerUI::GetItemAt(int index) const {
  // An index out of range returns null rather than reading the array.
  if (index < 0 || index >= items_.GetSize()) return nullptr;
  return static_cast<CControlUI*>(items_[index]);
}

// Does the same range check as GetItemAt.
CControlUI* CContainerUI::ChildAt(int index) const {
  if (index < 0 || index >= items_.GetSize()) return nullptr;
  return static_cast<CControlUI*>(items_[index]);
}

int CContainerUI::GetItemIndex(CControlUI* control) const { return items_.Find(control); }

// The child is taken out first, so index counts positions without it. In A,B,C,D, moving A to 2
// gives B,C,A,D. NeedUpdate runs even if the insert then fails.
bool CContainerUI::SetItemIndex(CControlUI* control, int index) {
  const int at = items_.Find(control);
  if (at < 0) return false;
  NeedUpdate();
  items_.Remove(at);
  if (items_.InsertAt(index, control)) return true;
  items_.InsertAt(at, control);  // an index out of range keeps the child where it was
  return false;
}

int CContainerUI::GetCount() const { return items_.GetSize(); }

bool CContainerUI::Add(CControlUI* control) {
  if (!control) return false;
  // The manager initializes the control before it enters the list, and does so even if the add
  // then fails.
  if (manager_) manager_->InitControls(control, this);
  if (IsVisible()) {
    NeedUpdate();
  } else {
    // A child added to a hidden container is marked internally invisible; a visible container only
    // asks for a new layout.
    control->SetInternVisible(false);
  }
  return items_.Add(control);
}

bool CContainerUI::AddAt(CControlUI* control, int index) {
  // Refused before the manager registers the control's names.
  if (!control || index < 0 || index > items_.GetSize()) return false;
  if (manager_) manager_->InitControls(control, this);
  if (IsVisible()) {
    NeedUpdate();
  } else {
    control->SetInternVisible(false);
  }
  return items_.InsertAt(index, control);
}

void CContainerUI::DestroyChild(CControlUI* control) {
  // Without auto_destroy_ the caller keeps ownership and nothing is freed.
  if (!auto_destroy_) return;
  // With delayed destroy and a manager, the manager frees the control later; otherwise it is
  // deleted at once.
  if (delayed_destroy_ && manager_) {
    manager_->AddDelayedCleanup(control);
  } else {
    delete control;
  }
}

bool CContainerUI::Remove(CControlUI* control) {
  // A null or foreign control returns false with no relayout and nothing destroyed.
  const int at = control ? items_.Find(control) : -1;
  if (at < 0) return false;
  NeedUpdate();
  items_.Remove(at);
  DestroyChild(control);
  return true;
}

bool CContainerUI::RemoveAt(int index) {
  // Going through ChildAt makes an index out of range return false.
  CControlUI* control = ChildAt(index);
  return control && Remove(control);
}

void CContainerUI::RemoveAll() {
  // Empty the list first: a child's destructor may look at its parent.
  CUIPtrArray removed;
  for (int i = 0; i < items_.GetSize(); ++i) removed.Add(items_[i]);
  items_.Empty();
  for (int i = 0; i < removed.GetSize(); ++i) DestroyChild(static_cast<CControlUI*>(removed[i]));
  NeedUpdate();
}

// ---- Propagation ---------------------------------------------------------------

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  // Children and bars get the manager first, and the container itself last.
  for (int i = 0; i < items_.GetSize(); ++i) ChildAt(i)->SetManager(manager, this, init);
  if (vertical_scroll_bar_) vertical_scroll_bar_->SetManager(manager, this, init);
  if (horizontal_scroll_bar_) horizontal_scroll_bar_->SetManager(manager, this, init);
  CControlUI::SetManager(manager, parent, init);
}

void CContainerUI::SetVisible(bool visible) {
  if (visible_ == visible) return;
  CControlUI::SetVisible(visible);
  // Children follow the container's IsVisible(), which reflects the new value after the base call.
  for (int i = 0; i < items_.GetSize(); ++i) ChildAt(i)->SetInternVisible(IsVisible());
}

void CContainerUI::SetInternVisible(bool visible) {
  CControlUI::SetInternVisible(visible);
  for (int i = 0; i < items_.GetSize(); ++i) ChildAt(i)->SetInternVisible(IsVisible());
}

void CContainerUI::SetEnabled(bool enable) {
  // The same value is written to every child, so enabling the container also enables children that
  // were disabled on their own.
  if (enabled_ == enable) return;
  enabled_ = enable;
  for (int i = 0; i < items_.GetSize(); ++i) ChildAt(i)->SetEnabled(enable);
  Invalidate();
}

void CContainerUI::SetMouseEnabled(bool enable) {
  if (vertical_scroll_bar_) vertical_scroll_bar_->SetMouseEnabled(enable);
  if (horizontal_scroll_bar_) horizontal_scroll_bar_->SetMouseEnabled(enable);
  CControlUI::SetMouseEnabled(enable);
}

void CContainerUI::Move(os::SIZE offset, bool need_invalidate) {
  // Bars and children move with need_invalidate false; hidden children and bars are not moved.
  CControlUI::Move(offset, need_invalidate);
  if (Shown(vertical_scroll_bar_)) vertical_scroll_bar_->Move(offset, false);
  if (Shown(horizontal_scroll_bar_)) horizontal_scroll_bar_->Move(offset, false);
  for (int i = 0; i < items_.GetSize(); ++i) {
    CControlUI* child = ChildAt(i);
    if (child->IsVisible()) child->Move(offset, false);
  }
}

// ---- Simple settings -----------------------------------------------------------

os::RECT CContainerUI::GetInset() const { return ScaleRect(inset_); }
void CContainerUI::SetInset(os::RECT inset) {
  inset_ = inset;
  NeedUpdate();
}
// The child padding is likewise stored unscaled and scaled on read.
int CContainerUI::GetChildPadding() const { return Scale(child_padding_); }
void CContainerUI::SetChildPadding(int padding) {
  child_padding_ = padding;
  NeedUpdate();
}
std::uint32_t CContainerUI::GetChildAlign() const { return child_align_; }
void CContainerUI::SetChildAlign(std::uint32_t align) {
  child_align_ = align;
  NeedUpdate();
}
std::uint32_t CContainerUI::GetChildVAlign() const { return child_valign_; }
void CContainerUI::SetChildVAlign(std::uint32_t align) {
  child_valign_ = align;
  NeedUpdate();
}
bool CContainerUI::IsAutoDestroy() const { return auto_destroy_; }
void CContainerUI::SetAutoDestroy(bool auto_destroy) { auto_destroy_ = auto_destroy; }
bool CContainerUI::IsDelayedDestroy() const { return delayed_destroy_; }
void CContainerUI::SetDelayedDestroy(bool delayed) { delayed_destroy_ = delayed; }
bool CContainerUI::IsMouseChildEnabled() const { return mouse_child_enabled_; }
void CContainerUI::SetMouseChildEnabled(bool enable) { mouse_child_enabled_ = enable; }

// Searches from index, clamped into [0, count - 1], either forward to the end or backward to 0,
// and returns -1 when nothing is found. An item is selectable when it has the ListItem interface
// and is visible and enabled.
int CContainerUI::FindSelectable(int index, bool forward) const {
  const int count = GetCount();
  if (count == 0) return -1;
  index = std::clamp(index, 0, count - 1);
  auto selectable = [this](int i) {
    CControlUI* child = GetItemAt(i);
    return child->GetInterface(L"ListItem") != nullptr && child->IsVisible() && child->IsEnabled();
  };
  if (forward) {
    for (int i = index; i < count; ++i) {
      if (selectable(i)) return i;
    }
    return -1;
  }
  for (int i = index; i >= 0; --i) {
    if (selectable(i)) return i;
  }
  // When the backward search finds nothing, the search repeats forward from 0.
  return FindSelectable(0, true);
}

// ---- Geometry ------------------------------------------------------------------

void CContainerUI::SetPos(os::RECT rc, bool need_invalidate) {
  // Every placed child gets the full scrolled client rect from its top-left corner, clamped to its
  // min and max. Example: an area 200 wide and a child max of 150 give a width of 150 starting at
  // area.left.
  CControlUI::SetPos(rc, need_invalidate);
  if (items_.GetSize() == 0) return;
  const os::RECT area = ScrolledRect(ClientRect());
  for (CControlUI* child : PlacedChildren(CPlacedChildren::kPlaceFloats)) {
    int w = std::min(std::max(area.right - area.left, child->GetMinWidth()), child->GetMaxWidth());
    int h = std::min(std::max(area.bottom - area.top, child->GetMinHeight()), child->GetMaxHeight());
    child->SetPos({area.left, area.top, area.left + w, area.top + h}, false);
  }
}

// Only a visible float child is placed, and its position is relative to pos_, not to the client
// rect.
void CContainerUI::SetFloatPos(int index) {
  CControlUI* child = ChildAt(index);
  if (!child || !child->IsVisible() || !child->IsFloat()) return;
  const os::SIZE xy = child->GetFixedXY();
  const int w = child->GetFixedWidth(), h = child->GetFixedHeight();
  const int W = pos_.right - pos_.left, H = pos_.bottom - pos_.top;
  const std::uint32_t align = child->GetFloatAlign();
  os::RECT rc;
  // A set alignment overrides the fixed x or y on that axis. Example: W 300 and w 100, centered,
  // give x 100; right gives x 200.
  if (align != 0) {
    int x = xy.cx, y = xy.cy;
    if (align & DT_FLOAT_CENTER) {
      x = (W - w) / 2;
    } else if (align & DT_FLOAT_RIGHT) {
      x = W - w;
    }
    if (align & DT_FLOAT_VCENTER) {
      y = (H - h) / 2;
    } else if (align & DT_FLOAT_BOTTOM) {
      y = H - h;
    }
    rc = {pos_.left + x, pos_.top + y, pos_.left + x + w, pos_.top + y + h};
  } else {
    // A negative fixed x or y anchors at the right or bottom edge. Example: W 200, x 10, w 50,
    // left and right percent 0.5 give left = pos_.left + 110 and right = pos_.left + 160. Products
    // are truncated toward zero.
    const TPercentInfo f = child->GetFloatPercent();
    const int ax = xy.cx < 0 ? pos_.right : pos_.left;
    const int ay = xy.cy < 0 ? pos_.bottom : pos_.top;
    rc.left = ax + xy.cx + static_cast<int>(W * f.left);
    rc.top = ay + xy.cy + static_cast<int>(H * f.top);
    rc.right = ax + xy.cx + w + static_cast<int>(W * f.right);
    rc.bottom = ay + xy.cy + h + static_cast<int>(H * f.bottom);
  }
  child->SetPos(rc, false);
}

// ---- Painting and hit testing ---------------------------------------------------

void CContainerUI::ChildrenToPaint(const os::RECT& /*paint*/, int* first, int* last) const {
  *first = 0;
  *last = items_.GetSize();
}

// Returns false once the stop control is reached, which ends the whole paint; a paint rect that
// misses the container counts as done. The container paints itself first, then its children, then
// its scroll bars, all clipped to paint ∩ pos_.
bool CContainerUI::DoPaint(os::HDC dc, const os::RECT& paint, CControlUI* stop) {
  if (!Intersects(paint, pos_)) return true;
  CRenderClip clip;
  CRenderClip::GenerateClip(dc, Intersection(paint, pos_), clip);
  if (!CControlUI::DoPaint(dc, paint, stop)) return false;
  return PaintChildren(dc, paint, stop) && PaintScrollBars(dc, paint, stop);
}

bool CContainerUI::PaintChildren(os::HDC dc, const os::RECT& paint, CControlUI* stop) {
  if (items_.GetSize() == 0) return true;
  const os::RECT client = ClientRect();
  // When the paint rect misses the client rect, only float children can be affected, because they
  // may lie outside it.
  if (!Intersects(paint, client)) {
    for (int i = 0; i < items_.GetSize(); ++i) {
      CControlUI* child = ChildAt(i);
      if (child == stop) return false;
      if (!child->IsVisible() || !child->IsFloat()) continue;
      if (!Intersects(paint, child->GetPos()) || !Intersects(pos_, child->GetPos())) continue;
      if (!child->Paint(dc, paint, stop)) return false;
    }
  } else {
    CRenderClip child_clip;
    CRenderClip::GenerateClip(dc, Intersection(paint, client), child_clip);
    int first = 0, last = items_.GetSize();
    // The range is narrowed only when there is no stop control, so with one every child stays in
    // the loop.
    if (!stop) ChildrenToPaint(Intersection(paint, client), &first, &last);
    for (int i = first; i < last; ++i) {
      CControlUI* child = ChildAt(i);
      if (child == stop) return false;
      if (!child->IsVisible() || !Intersects(paint, child->GetPos())) continue;
      if (child->IsFloat()) {
        if (!Intersects(pos_, child->GetPos())) continue;
        // Floats are painted under the container's clip rather than the client clip, so they may
        // draw over the inset and the bars. The client clip is restored even when painting stops.
        child_clip.SelectPreviousClip();
        const bool go_on = child->Paint(dc, paint, stop);
        child_clip.SelectOwnClip();
        if (!go_on) return false;
      } else {
        // A non-float child outside the client rect is skipped.
        if (!Intersects(client, child->GetPos())) continue;
        if (!child->Paint(dc, paint, stop)) return false;
      }
    }
  }
  return true;
}

bool CContainerUI::PaintScrollBars(os::HDC dc, const os::RECT& paint, CControlUI* stop) {
  for (CScrollBarUI* bar : {vertical_scroll_bar_, horizontal_scroll_bar_}) {
    if (!Shown(bar) || !Intersects(paint, bar->GetPos())) continue;
    // Reaching a bar that is the stop control ends the paint.
    if (bar == stop || !bar->Paint(dc, paint, stop)) return false;
  }
  return true;
}

CControlUI* CContainerUI::FindControl(FINDCONTROLPROC proc, void* data, std::uint32_t flags) {
  // A hidden or disabled container hides its whole subtree from searches that ask for visible or
  // enabled controls.
  if ((flags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
  if ((flags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
  const bool hit_test = (flags & UIFIND_HITTEST) != 0;
  // During a hit test, data points to a POINT; a point outside pos_ means nothing in this subtree
  // matches.
  if (hit_test && !os::PtInRect(&pos_, *static_cast<const os::POINT*>(data))) return nullptr;
  // With UIFIND_UPDATETEST, a container that the proc accepts returns null for its whole subtree.
  if ((flags & UIFIND_UPDATETEST) && proc(this, data) != nullptr) return nullptr;

  // In a hit test, the container and its bars take part only when mouse_enabled_ is set, and its
  // children only when mouse_child_enabled_ is set.
  const bool offer_self = !hit_test || mouse_enabled_;
  if ((flags & UIFIND_ME_FIRST) && offer_self) {
    if (CControlUI* found = proc(this, data)) return found;
  }
  if (!hit_test || mouse_enabled_) {
    // The bars are searched before the children.
    for (CScrollBarUI* bar : {vertical_scroll_bar_, horizontal_scroll_bar_}) {
      if (!bar) continue;
      if (CControlUI* found = bar->FindControl(proc, data, flags)) return found;
    }
  }
  if (!hit_test || mouse_child_enabled_) {
    const os::RECT client = ClientRect();
    const int count = items_.GetSize();
    // TOP_FIRST searches from the last child down, which is the child painted last.
    const bool top_first = (flags & UIFIND_TOP_FIRST) != 0;
    for (int k = 0; k < count; ++k) {
      CControlUI* child = ChildAt(top_first ? count - 1 - k : k);
      CControlUI* found = child->FindControl(proc, data, flags);
      if (!found) continue;
      // A non-float match from a hit test counts only when the point lies in the client rect, so
      // points over the inset or the bars do not reach children.
      if (!hit_test || found->IsFloat() || os::PtInRect(&client, *static_cast<const os::POINT*>(data))) {
        return found;
      }
    }
  }
  // Without ME_FIRST, the container offers itself only after the bars and children.
  if (!(flags & UIFIND_ME_FIRST) && offer_self) return proc(this, data);
  return nullptr;
}

// ---- Events --------------------------------------------------------

void CContainerUI::DoEvent(UiEvent& event) {
  // With the mouse disabled, mouse events go on to the parent, or to the base handler when there
  // is no parent.
  if (!mouse_enabled_ && IsMouseEvent(event.Type)) {
    if (parent_) {
      parent_->DoEvent(event);
    } else {
      CControlUI::DoEvent(event);
    }
    return;
  }
  // Focus events only update focused_ and go no further.
  if (event.Type == UIEVENT_SETFOCUS) {
    focused_ = true;
    return;
  }
  if (event.Type == UIEVENT_KILLFOCUS) {
    focused_ = false;
    return;
  }
  if (ScrollByEvent(event)) return;
  CControlUI::DoEvent(event);
}

bool CContainerUI::ScrollByEvent(const UiEvent& event) {
  if (event.Type != UIEVENT_KEYDOWN && event.Type != UIEVENT_SCROLLWHEEL) return false;
  // The vertical bar wins; the horizontal one is used only when the vertical bar is missing,
  // hidden or disabled.
  const bool vertical = vertical_scroll_bar_ && vertical_scroll_bar_->IsVisible() && vertical_scroll_bar_->IsEnabled();
  const bool horizontal =
      !vertical && horizontal_scroll_bar_ && horizontal_scroll_bar_->IsVisible() && horizontal_scroll_bar_->IsEnabled();
  if (!vertical && !horizontal) return false;
  using Step = void (CContainerUI::*)();
  // The key or wheel code, and the step it takes on each bar.
  static constexpr struct {
    bool wheel;
    os::WPARAM code;
    Step vertical_step;
    Step horizontal_step;
  } kSteps[] = {
      {false, os::VK_PRIOR, &CContainerUI::PageUp, &CContainerUI::PageLeft},
      {false, os::VK_NEXT, &CContainerUI::PageDown, &CContainerUI::PageRight},
      {false, os::VK_END, &CContainerUI::EndDown, &CContainerUI::EndRight},
      {false, os::VK_HOME, &CContainerUI::HomeUp, &CContainerUI::HomeLeft},
      {false, os::VK_UP, &CContainerUI::LineUp, &CContainerUI::LineLeft},
      {false, os::VK_DOWN, &CContainerUI::LineDown, &CContainerUI::LineRight},
      {true, kWheelLineUp, &CContainerUI::LineUp, &CContainerUI::LineLeft},
      {true, kWheelLineDown, &CContainerUI::LineDown, &CContainerUI::LineRight},
  };
  const bool wheel = event.Type == UIEVENT_SCROLLWHEEL;
  // A wheel event uses the low word of wParam, a key event uses chKey.
  const os::WPARAM code = wheel ? (event.wParam & 0xFFFF) : static_cast<os::WPARAM>(event.chKey);
  Step step = nullptr;
  for (const auto& s : kSteps) {
    // No code appears twice for the same kind, so at most one entry matches; an unmatched key is
    // left to the base handler.
    if (s.wheel == wheel && s.code == code) step = vertical ? s.vertical_step : s.horizontal_step;
  }
  if (!step) return false;
  (this->*step)();
  return true;
}

// A registered style name is replaced by its attribute list; otherwise the value itself is applied
// as the list.
void CContainerUI::ApplyScrollBarStyle(CScrollBarUI* bar, const wchar_t* style) {
  if (!bar) return;
  const wchar_t* registered = manager_ ? manager_->GetStyle(style) : nullptr;
  bar->ApplyAttributeList(registered ? registered : style);
}

// ---- Attributes -----------------------------------------------------------------

void CContainerUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  const CUIString n(name);
  if (n.CompareNoCase(L"inset") == 0) {
    SetInset(ParseRectValue(value));
  } else if (n.CompareNoCase(L"mousechild") == 0) {
    SetMouseChildEnabled(IsTrueValue(value));
  } else if (n.CompareNoCase(L"vscrollbar") == 0) {
    // Each bar attribute passes the other bar's present state (non-null) back unchanged.
    EnableScrollBar(IsTrueValue(value), horizontal_scroll_bar_ != nullptr);
  } else if (n.CompareNoCase(L"vscrollbarstyle") == 0) {
    // The style attribute enables the bar first, so a bar exists to apply the style to.
    vertical_scroll_bar_style_ = value;
    EnableScrollBar(true, horizontal_scroll_bar_ != nullptr);
    ApplyScrollBarStyle(vertical_scroll_bar_, value);
  } else if (n.CompareNoCase(L"hscrollbar") == 0) {
    EnableScrollBar(vertical_scroll_bar_ != nullptr, IsTrueValue(value));
  } else if (n.CompareNoCase(L"hscrollbarstyle") == 0) {
    horizontal_scroll_bar_style_ = value;
    EnableScrollBar(vertical_scroll_bar_ != nullptr, true);
    ApplyScrollBarStyle(horizontal_scroll_bar_, value);
  } else if (n.CompareNoCase(L"scrollstepsize") == 0) {
    SetScrollStepSize(ParseIntValue(value));
  } else if (n.CompareNoCase(L"fixedscrollbar") == 0) {
    SetFixedScrollbar(IsTrueValue(value));
  } else if (n.CompareNoCase(L"showscrollbar") == 0) {
    SetShowScrollbar(IsTrueValue(value));
  } else if (n.CompareNoCase(L"childpadding") == 0) {
    SetChildPadding(ParseIntValue(value));
  } else if (n == L"childalign") {
    const CUIString v(value);
    if (v == L"left")
      child_align_ = kAlignLeft;
    else if (v == L"center")
      child_align_ = kAlignCenter;
    else if (v == L"right")
      child_align_ = kAlignRight;
  } else if (n == L"childvalign") {
    const CUIString v(value);
    if (v == L"top")
      child_valign_ = kAlignTop;
    else if (v == L"vcenter")
      child_valign_ = kAlignVCenter;
    else if (v == L"bottom")
      child_valign_ = kAlignBottom;
  } else {
    // Any other name goes to CControlUI.
    CControlUI::SetAttribute(name, value);
  }
}

}  // namespace DuiLib
