// The simple list items: CListElementUI, the base that takes part in the
// owner's selection and passes keys and the wheel on to the owner;
// CListLabelElementUI, a row that shows its text; and CListTextElementUI, a
// row with one text per header column whose marked-up links (at most 8 per
// row) send "link". Every colour, image, font and padding comes from the
// owner's ListInfo.
//
// Threads: UI thread only.
#pragma once
#include <cstdint>

#include "ui/base/ui_ptr_array.h"
#include "ui/core/control.h"
#include "ui/ext/list/list_item_state.h"
#include "ui/ext/list/list_types.h"

namespace DuiLib {

class CListElementUI : public CControlUI, public IListItemUI {
 public:
  const wchar_t* GetClass() const override;
  // "ListItem" the IListItemUI part, "ListElement" this control.
  void* GetInterface(const wchar_t* name) override;
  std::uint32_t GetControlFlags() const override { return 4; }
  bool Activate() override;
  void SetVisible(bool visible = true) override;
  void SetEnabled(bool enable = true) override;
  void DoEvent(UiEvent& event) override;
  // "selected" selects the item whatever its value.
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;

  int GetIndex() const override { return state_.index; }
  void SetIndex(int index) override { state_.index = index; }
  IListOwnerUI* GetOwner() override { return state_.owner; }
  void SetOwner(CControlUI* owner) override { state_.SetOwner(owner); }
  bool IsSelected() const override { return state_.selected; }
  bool Select(bool select = true) override { return state_.Select(this, select); }
  bool SelectMulti(bool select = true) override { return state_.SelectMulti(this, select); }
  bool IsExpanded() const override { return false; }
  bool Expand(bool /*expand*/ = true) override { return false; }

  void InvalidateListItem() { ListItemState::InvalidateItem(this); }
  bool IsHot() const { return (state_.button_state & ListItemState::kHot) != 0; }

 protected:
  void DrawItemBk(os::HDC dc, const os::RECT& rc) { state_.DrawBackground(this, dc, rc, false); }

  ListItemState state_;
};

class CListLabelElementUI : public CListElementUI {
 public:
  // Registered in the control factory under "CListLabelElementUI".
  static CControlUI* Create();
  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  void DoEvent(UiEvent& event) override;
  // Without owner (0, 0); a height of 0 becomes the item font's height + 8
  // + the text padding, a width of 0 the available width.
  os::SIZE EstimateSize(os::SIZE available) override;
  bool DoPaint(os::HDC dc, const os::RECT& paint, CControlUI* stop) override;
  void DrawItemText(os::HDC dc, const os::RECT& rc) override;
};

class CListTextElementUI : public CListLabelElementUI {
 public:
  static constexpr int kMaxLinks = 8;

  ~CListTextElementUI() override;
  // Registered in the control factory under "CListTextElementUI".
  static CControlUI* Create();
  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  // UIFLAG_SETCURSOR added while enabled with a link.
  std::uint32_t GetControlFlags() const override;
  void DoEvent(UiEvent& event) override;
  os::SIZE EstimateSize(os::SIZE available) override;
  void SetOwner(CControlUI* owner) override;
  void DrawItemText(os::HDC dc, const os::RECT& rc) override;

  using CListLabelElementUI::GetText;
  using CListLabelElementUI::SetText;
  // The column's text (its resource text with "resourcetext"); empty for a
  // column without one.
  CUIString GetText(int column) const;
  // Nothing without an owning list or for a column outside its columns.
  void SetText(int column, const wchar_t* text);
  int GetLinkCount() const { return link_count_; }

 protected:
  // Where column j's text goes in the row rect, and in which style.
  virtual os::RECT CellTextRect(int column, const os::RECT& rc) const;
  virtual unsigned CellTextStyle() const;
  int LinkAt(os::POINT pt) const;
  IListUI* OwnerList() const { return owner_list_; }

 private:
  int link_count_ = 0;
  os::RECT link_rects_[kMaxLinks] = {};
  CUIString link_targets_[kMaxLinks];
  int hover_link_ = -1;
  IListUI* owner_list_ = nullptr;
  CUIPtrArray texts_;  // CUIString*, owned; null entries allowed
};

}  // namespace DuiLib
