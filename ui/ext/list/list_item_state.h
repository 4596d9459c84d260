// What every list item keeps and does the same way, whether it is a simple
// item (CListElementUI) or a container item (CListContainerElementUI): its
// index, selected flag, hot bit and owner; the selection handshake with the
// owner; the repaint clipped to the scrolling owner; the row background
// and grid lines and the row text drawn from the owner's ListInfo; and the
// mouse rules of a selectable row.
//
// Threads: UI thread only.
#pragma once
#include <cstdint>

#include "ui/core/control.h"
#include "ui/ext/list/list_types.h"

namespace DuiLib {

class ListItemState {
 public:
  static constexpr std::uint32_t kHot = 0x08;

  int index = -1;
  bool selected = false;
  std::uint32_t button_state = 0;
  IListOwnerUI* owner = nullptr;

  void SetOwner(CControlUI* owner_control);
  // Selecting first clears the owner's other selected items; the owner is
  // then told of a change of the flag. Deselecting touches only this item.
  // False for a disabled item.
  bool Select(CControlUI* self, bool select);
  // The flag alone, without the owner; false for a disabled item.
  bool SelectMulti(CControlUI* self, bool select);
  // A hidden selected item gives up the selection silently and moves the
  // owner's selection away.
  void AfterSetVisible(CControlUI* self);
  // Activate and its "itemactivate".
  bool Activate(CControlUI* self, bool activated);
  // The mouse rules of a row: selection clicks, "itemclick", hot bit with
  // "mouseenter"/"mouseleave"; true when the event was one of them.
  bool HandleRowMouse(CControlUI* self, UiEvent& event);

  // The item's repaint, clipped to the client area of its scrolling
  // parents; nothing for a hidden item or when nothing of it shows.
  static void InvalidateItem(CControlUI* self);
  // The row background (colour, state images, own or shared background,
  // and with fore_images the fore images of container items) and the grid
  // lines. Simple items stop after the shared background image.
  void DrawBackground(CControlUI* self, os::HDC dc, const os::RECT& rc, bool fore_images) const;
  // The item's text in the owner's look.
  void DrawText(CControlUI* self, os::HDC dc, const os::RECT& rc) const;
  // The text colour of the item's state.
  std::uint32_t TextColour(const CControlUI* self) const;
};

}  // namespace DuiLib
