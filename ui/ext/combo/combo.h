// The drop-down list: a closed box showing the selected item's text, and a
// pop-up window (CComboWnd) listing the items while it is open. The items
// are list elements held as the combo's children; the combo is their list
// owner with a ListInfo of its own. The children are laid out and painted
// only inside the open pop-up, which borrows them and gives them back when
// it closes.
//
// Keys and the wheel over the closed box move the selection to the next
// item that can take it; when none can, the selection stays.
//
// Threads: UI thread only.
#pragma once
#include <cstdint>

#include "ui/ext/list/list_types.h"
#include "ui/layout/container.h"

namespace DuiLib {

class CComboWnd;

class CComboUI : public CContainerUI, public IListOwnerUI {
 public:
  CComboUI();
  ~CComboUI() override;
  // Registered in the control factory under "CComboUI".
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  // "Combo" this control, "IListOwner" its IListOwnerUI part.
  void* GetInterface(const wchar_t* name) override;
  std::uint32_t GetControlFlags() const override { return UIFLAG_TABSTOP | UIFLAG_SETCURSOR; }
  // Sends "predropdown" and opens the pop-up ("dropdown").
  bool Activate() override;
  // The selected item's text, else the combo's own.
  CUIString GetText() const override;
  // A new rect closes an open pop-up.
  void SetPos(os::RECT rc, bool need_invalidate = true) override;
  void Move(os::SIZE offset, bool need_invalidate = true) override;
  void SetEnabled(bool enable = true) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  // Without a fixed height: (fixed width, default font height + 12).
  os::SIZE EstimateSize(os::SIZE available) override;
  bool DoPaint(os::HDC dc, const os::RECT& paint, CControlUI* stop) override;
  void PaintStatusImage(os::HDC dc) override;
  void PaintText(os::HDC dc) override;

  bool SetItemIndex(CControlUI* control, int index) override;
  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control) override;
  bool RemoveAt(int index) override;
  void RemoveAll() override;

  int GetListType() override { return kListTypeCombo; }
  ListInfo* GetListInfo() override { return &info_; }
  int GetCurSel() const override { return cur_sel_; }
  // An index past the last item selects the last; -1 clears the selection.
  // An item that cannot be selected (disabled, not a list item) leaves the
  // selection as it is.
  bool SelectItem(int index, bool take_focus = false) override;
  bool SelectMultiItem(int index, bool take_focus = false) override { return SelectItem(index, take_focus); }
  bool UnSelectItem(int, bool = false) override { return false; }

  CUIString GetDropBoxAttributeList() const { return drop_box_attributes_; }
  os::SIZE GetDropBoxSize() const { return drop_box_size_; }
  os::RECT GetDropBoxInset() const { return drop_box_inset_; }
  bool IsScrollSelect() const { return scroll_select_; }
  bool IsShowShadow() const { return show_shadow_; }
  unsigned GetTextStyle() const { return text_style_; }
  os::RECT GetTextPadding() const { return text_padding_; }
  // The open pop-up, or null.
  CComboWnd* GetDropWindow() const { return window_; }

 protected:
  friend class CComboWnd;
  // Called by the pop-up as its window ends.
  void DropWindowGone();
  // Selects the item the key or wheel aims at, when there is one.
  void SelectFound(int index);
  void RenumberFrom(int index);

  CComboWnd* window_ = nullptr;  // deletes itself
  int cur_sel_ = -1;
  std::uint32_t text_colour_ = 0;
  std::uint32_t disabled_text_colour_ = 0;
  int font_ = -1;
  unsigned text_style_ = 0x24;
  os::RECT text_padding_{};
  bool show_html_ = false;
  bool show_shadow_ = false;
  CUIString drop_box_attributes_;
  os::SIZE drop_box_size_{0, 150};
  os::RECT drop_box_inset_{};
  std::uint32_t button_state_ = 0;
  CUIString normal_image_;
  CUIString hot_image_;
  CUIString pushed_image_;
  CUIString focused_image_;
  CUIString disabled_image_;
  bool scroll_select_ = true;
  ListInfo info_;
};

}  // namespace DuiLib
