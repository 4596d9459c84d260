// The control that owns child controls: the child list with its inset,
// padding and alignment, the placement of "float" children, hit testing
// into the children and their clipped painting, and the optional vertical
// and horizontal scroll bars that scroll the children by keys, wheel and
// the bars themselves. Every layout derives from it.
//
// Ownership: the container owns its scroll bars, and its children while
// auto-destroy is on (a removed child is deleted at once, or through the
// manager's delayed clean-up when delayed destroy is on and a manager
// exists). Children point back to it as their parent.
//
// Threads: UI thread only, as every control.
#pragma once
#include <cstdint>

#include "ui/base/ui_ptr_array.h"
#include "ui/core/control.h"
#include "ui/layout/placed_children.h"
#include "ui/layout/scroll_bar.h"

namespace DuiLib {

// The child list, as other code sees it through GetInterface("IContainer").
class IContainerUI {
 public:
  virtual ~IContainerUI() = default;
  virtual CControlUI* GetItemAt(int index) const = 0;
  virtual int GetItemIndex(CControlUI* control) const = 0;
  virtual bool SetItemIndex(CControlUI* control, int index) = 0;
  virtual int GetCount() const = 0;
  virtual bool Add(CControlUI* control) = 0;
  virtual bool AddAt(CControlUI* control, int index) = 0;
  virtual bool Remove(CControlUI* control) = 0;
  virtual bool RemoveAt(int index) = 0;
  virtual void RemoveAll() = 0;
};

// Child alignment values of "childalign" and "childvalign".
inline constexpr std::uint32_t kAlignLeft = 0;     // DT_LEFT
inline constexpr std::uint32_t kAlignCenter = 1;   // DT_CENTER
inline constexpr std::uint32_t kAlignRight = 2;    // DT_RIGHT
inline constexpr std::uint32_t kAlignTop = 0;      // DT_TOP
inline constexpr std::uint32_t kAlignVCenter = 4;  // DT_VCENTER
inline constexpr std::uint32_t kAlignBottom = 8;   // DT_BOTTOM

class CContainerUI : public CControlUI, public IContainerUI {
 public:
  CContainerUI();
  ~CContainerUI() override;

  // Registered in the control factory under "CContainerUI".
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  // "IContainer" gives the IContainerUI part, "Container" this container.
  void* GetInterface(const wchar_t* name) override;

  CControlUI* GetItemAt(int index) const override;
  int GetItemIndex(CControlUI* control) const override;
  bool SetItemIndex(CControlUI* control, int index) override;
  int GetCount() const override;
  // With a manager the child is initialised first; a hidden container
  // hides the child's inherited visibility.
  bool Add(CControlUI* control) override;
  // An index equal to the count appends; other indexes out of range fail.
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control) override;
  bool RemoveAt(int index) override;
  void RemoveAll() override;

  void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
  // pos minus the scaled inset.
  os::RECT GetClientPos() const override;
  void SetPos(os::RECT rc, bool need_invalidate = true) override;
  void Move(os::SIZE offset, bool need_invalidate = true) override;
  void SetVisible(bool visible = true) override;
  void SetInternVisible(bool visible = true) override;
  void SetEnabled(bool enable = true) override;
  void SetMouseEnabled(bool enable = true) override;
  CControlUI* FindControl(FINDCONTROLPROC proc, void* data, std::uint32_t flags) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  bool DoPaint(os::HDC dc, const os::RECT& paint, CControlUI* stop) override;

  virtual os::RECT GetInset() const;
  virtual void SetInset(os::RECT inset);
  virtual int GetChildPadding() const;
  virtual void SetChildPadding(int padding);
  virtual std::uint32_t GetChildAlign() const;
  virtual void SetChildAlign(std::uint32_t align);
  virtual std::uint32_t GetChildVAlign() const;
  virtual void SetChildVAlign(std::uint32_t align);
  virtual bool IsAutoDestroy() const;
  virtual void SetAutoDestroy(bool auto_destroy);
  virtual bool IsDelayedDestroy() const;
  virtual void SetDelayedDestroy(bool delayed);
  virtual bool IsMouseChildEnabled() const;
  virtual void SetMouseChildEnabled(bool enable = true);
  // The index of a visible, enabled "ListItem" item (GetItemAt) from index
  // on (or down to 0 backward, then forward from 0); -1 when there is none.
  virtual int FindSelectable(int index, bool forward = true) const;

  // Places the float child at the index from its fixed position and size,
  // its float-align bits or its float fractions.
  virtual void SetFloatPos(int index);

  // cx from the horizontal bar, cy from the vertical one; 0 for a bar that
  // is missing or hidden.
  virtual os::SIZE GetScrollPos() const;
  virtual os::SIZE GetScrollRange() const;
  // Moves the non-float children by the change and, with notify, sends
  // "scroll" (wParam: the vertical position in lines, counted from 1).
  virtual void SetScrollPos(os::SIZE pos, bool notify = true);
  // Only positive sizes are stored; 0 means the default step.
  virtual void SetScrollStepSize(int size);
  virtual int GetScrollStepSize() const;
  // A line is the step size, else the default font's height + 8 (8 without
  // a manager) vertically and 8 horizontally; a page is the client size.
  virtual void LineUp();
  virtual void LineDown();
  virtual void PageUp();
  virtual void PageDown();
  virtual void HomeUp();
  virtual void EndDown();
  virtual void LineLeft();
  virtual void LineRight();
  virtual void PageLeft();
  virtual void PageRight();
  virtual void HomeLeft();
  virtual void EndRight();
  // Creates the missing bars asked for (with the "VScrollBar"/"HScrollBar"
  // default attributes) and deletes those no longer asked for.
  virtual void EnableScrollBar(bool enable_vertical = true, bool enable_horizontal = false);
  virtual CScrollBarUI* GetVerticalScrollBar() const;
  virtual CScrollBarUI* GetHorizontalScrollBar() const;
  // Shows, hides and places the bars for content of the required size in
  // rc, and lays the container out again when a bar appears or goes.
  // Within a relayout that a bar change started, a bar may still appear
  // but is never hidden, so content whose height depends on its width
  // cannot make the bars flip for ever.
  virtual void ProcessScrollBar(os::RECT rc, int cx_required, int cy_required);

  bool IsFixedScrollbar() const { return fixed_scrollbar_; }
  void SetFixedScrollbar(bool fixed);
  void SetShowScrollbar(bool show);

 protected:
  // pos minus the scaled inset, minus the visible bars' thickness.
  os::RECT ClientRect() const;
  // pos minus the scaled inset.
  os::RECT InsetRect() const;
  // rc moved and stretched to the whole scrolled content by the visible
  // bars' positions and ranges.
  os::RECT ScrolledRect(os::RECT rc) const;
  // Whether the bar exists and is visible.
  static bool Shown(const CScrollBarUI* bar) { return bar && bar->IsVisible(); }
  // Key and wheel scrolling through the vertical bar, else the horizontal
  // one; false when the event is not a scroll or no bar takes it.
  bool ScrollByEvent(const UiEvent& event);
  // Moves the scroll position by a step; with notification.
  void ScrollBy(int dx, int dy);
  // The steps: a line and a page in each direction.
  int VerticalLine() const;
  int HorizontalLine() const;
  int VerticalPage() const;
  int HorizontalPage() const;
  // The manager's style of that name, else the text as an attribute list.
  void ApplyScrollBarStyle(CScrollBarUI* bar, const wchar_t* style);
  // The visible, non-float children from the index on, which the layouts
  // place; a placing walk places the float children on the way.
  CPlacedChildren PlacedChildren(CPlacedChildren::Floats floats = CPlacedChildren::kSkipFloats, int from = 0) {
    return CPlacedChildren(this, items_, floats, from);
  }
  // The children a paint of the rect walks over the client: [*first,
  // *last) of the child list; all of them here. A container that knows
  // where its children lie may narrow the range to the children that meet
  // the rect, float children included.
  virtual void ChildrenToPaint(const os::RECT& paint, int* first, int* last) const;
  // DoPaint's two walks, for a container that paints more of its own
  // between them: the children (float ones unclipped by the client area),
  // then the shown scroll bars. False when the paint stopped at stop.
  bool PaintChildren(os::HDC dc, const os::RECT& paint, CControlUI* stop);
  bool PaintScrollBars(os::HDC dc, const os::RECT& paint, CControlUI* stop);
  // The container's own child at the index (null out of range). A derived
  // container may answer GetItemAt from elsewhere (a list answers with its
  // body's items); the container's own walks use this.
  CControlUI* ChildAt(int index) const;
  // Deletes a removed child, at once or through the delayed clean-up.
  void DestroyChild(CControlUI* control);

  CUIPtrArray items_;
  os::RECT inset_{};
  int child_padding_ = 0;
  std::uint32_t child_align_ = kAlignLeft;
  std::uint32_t child_valign_ = kAlignTop;
  bool auto_destroy_ = true;
  bool delayed_destroy_ = true;
  bool mouse_child_enabled_ = true;
  int scroll_step_size_ = 0;  // unscaled
  bool fixed_scrollbar_ = false;
  bool show_scrollbar_ = true;
  CScrollBarUI* vertical_scroll_bar_ = nullptr;    // owned
  CScrollBarUI* horizontal_scroll_bar_ = nullptr;  // owned
  CUIString vertical_scroll_bar_style_;
  CUIString horizontal_scroll_bar_style_;
  // Relayouts started by ProcessScrollBar still running.
  int scroll_relayouts_ = 0;
};

}  // namespace DuiLib
