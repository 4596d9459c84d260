// What the vertical and the horizontal layout share: the placement of the
// children along one axis, and the draggable separator strip that resizes
// the layout itself.
//
// Placement stacks the children along the layout's axis (top to bottom or
// left to right). Children with a fixed (estimated) size along the axis
// keep it; the others share what is left, the last of them taking the
// remainder of the integer division. Float children are placed apart. The
// alignment along the axis ("childvalign" of a vertical layout, "childalign"
// of a horizontal one) moves the block only when no child shares the room;
// the alignment across it places each child. The two layouts differ in two
// points only: a vertical layout adds both scroll ranges to the room, a
// horizontal one only the vertical bar's (the width stays the client's, so
// that children fill it rather than the scrolled width); and a child's size
// across the axis comes from its estimate in a vertical layout, from its
// maximum height in a horizontal one.
//
// A positive separator size puts the strip along the bottom (vertical) or
// right (horizontal) edge, a negative one along the top or left edge, 0
// means none.
//
// A drag runs from a button press in the strip to its release. In preview
// mode the strip is drawn at its new place after each paint and the layout
// takes its new rect on release; in immediate mode the parent is laid out
// again at every move. The new size is kept as the layout's fixed height
// (vertical) or width (horizontal), unscaled like every stored size.
//
// Threads: UI thread only.
#pragma once
#include "ui/layout/container.h"

namespace DuiLib {

class CBoxLayoutUI : public CContainerUI {
 public:
  std::uint32_t GetControlFlags() const override;
  void SetPos(os::RECT rc, bool need_invalidate = true) override;
  void DoEvent(UiEvent& event) override;
  void DoPostPaint(os::HDC dc, const os::RECT& paint) override;

  void SetSepImmMode(bool immediate);
  bool IsSepImmMode() const { return immediate_; }

 protected:
  explicit CBoxLayoutUI(bool vertical) : vertical_(vertical) {}
  // The separator strip of pos, or of the new rect during a drag.
  os::RECT GetThumbRect(bool use_new_pos) const;
  // "sepimm"; the size attribute is the derived class's.
  bool SetSeparatorAttribute(const wchar_t* name, const wchar_t* value);

  int sep_size_ = 0;

 private:
  static constexpr std::uint32_t kCaptured = 0x40;
  // Moves the separator edge of the new rect by d within the min and max
  // size; false when the move is refused.
  bool MoveEdge(int d);

  const bool vertical_;
  std::uint32_t button_state_ = 0;
  os::POINT last_mouse_{};
  os::RECT new_pos_{};
  bool immediate_ = false;
};

}  // namespace DuiLib
