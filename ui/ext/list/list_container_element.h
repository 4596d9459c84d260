// A list row made of arbitrary child controls: a horizontal layout that
// takes part in its owner's selection like the simple items, paints the
// owner's row background (with the fore images) under its children, lines
// its children up under the header's columns, and, given a fixed width in
// a list, places itself in a grid of such rows.
//
// Threads: UI thread only.
#pragma once
#include <cstdint>

#include "ui/ext/list/list_item_state.h"
#include "ui/ext/list/list_types.h"
#include "ui/layout/horizontal_layout.h"

namespace DuiLib {

class CListContainerElementUI : public CHorizontalLayoutUI, public IListItemUI {
 public:
  // Registered in the control factory under "CListContainerElementUI".
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  // "ListItem" the IListItemUI part, "ListContainerElement" this control.
  void* GetInterface(const wchar_t* name) override;
  std::uint32_t GetControlFlags() const override { return 4; }
  bool Activate() override;
  void SetPos(os::RECT rc, bool need_invalidate = true) override;
  void SetVisible(bool visible = true) override;
  // The item alone: its children keep their own enabled state.
  void SetEnabled(bool enable = true) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  bool DoPaint(os::HDC dc, const os::RECT& paint, CControlUI* stop) override;

  int GetIndex() const override { return state_.index; }
  void SetIndex(int index) override { state_.index = index; }
  IListOwnerUI* GetOwner() override { return state_.owner; }
  void SetOwner(CControlUI* owner) override { state_.SetOwner(owner); }
  bool IsSelected() const override { return state_.selected; }
  bool Select(bool select = true) override { return state_.Select(this, select); }
  bool SelectMulti(bool select = true) override { return state_.SelectMulti(this, select); }
  bool IsExpanded() const override { return false; }
  bool Expand(bool /*expand*/ = true) override { return false; }
  void DrawItemText(os::HDC dc, const os::RECT& rc) override;

  // The row background and grid lines.
  virtual void DrawItemBk(os::HDC dc, const os::RECT& rc);

  void InvalidateListItem() { ListItemState::InvalidateItem(this); }
  bool IsHot() const { return (state_.button_state & ListItemState::kHot) != 0; }

 protected:
  ListItemState state_;
};

}  // namespace DuiLib
