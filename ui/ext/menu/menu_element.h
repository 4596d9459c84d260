// One menu item: a list container row with a text, an optional icon (or a
// check mark for check items) and expand arrow, or a separator line. The
// menu items it holds form its submenu, opened in a window of its own when
// the pointer or the right arrow key reaches the item. A click on a leaf
// toggles its check state (check items only) in the application's check
// map, posts the command record to the application's window and closes
// every menu.
//
// Threads: UI thread only.
#pragma once
#include <cstdint>

#include "ui/ext/list/list_container_element.h"

namespace DuiLib {

class CMenuWnd;

class CMenuElementUI : public CListContainerElementUI {
 public:
  CMenuElementUI();
  ~CMenuElementUI() override;
  // Registered in the control factory under "CMenuElementUI".
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  // "MenuElement" this item.
  void* GetInterface(const wchar_t* name) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  os::SIZE EstimateSize(os::SIZE available) override;
  bool DoPaint(os::HDC dc, const os::RECT& paint, CControlUI* stop) override;
  void DrawItemText(os::HDC dc, const os::RECT& rc) override;

  // The state in the application's check map under the item's name; false
  // without name or map.
  bool GetChecked() const;
  void SetChecked(bool checked);
  void SetIcon(const wchar_t* icon) { icon_ = icon; }
  void SetIconSize(os::SIZE size) { icon_size_ = size; }
  bool GetCheckItem() const { return check_item_; }
  void SetCheckItem(bool check_item) { check_item_ = check_item; }
  void SetShowExplandIcon(bool show) { show_expand_ = show; }
  void SetLineColor(std::uint32_t colour) { line_colour_ = colour; }
  void SetLinePadding(os::RECT padding) { line_padding_ = padding; }
  // Makes the item a separator: 6 high unless sized otherwise, and out of
  // reach of the mouse.
  void SetLineType();
  bool IsLine() const { return draw_line_; }
  os::RECT GetLinePadding() const { return line_padding_; }
  os::SIZE GetIconSize() const { return icon_size_; }

  // Opens the submenu window (closing the sibling submenus first).
  void CreateMenuWnd();
  CMenuWnd* GetSubMenuWnd() const { return sub_menu_; }
  // The submenu window ended.
  void SubMenuGone();
  // Whether the item holds menu items of its own.
  bool HasSubItems() const;

 private:
  // Shows the sub-items; whether there are any.
  bool ShowSubItems();
  void SelectInOwner(int index);
  void PostCommand();
  void DrawItemIcon(os::HDC dc);
  void DrawItemExpland(os::HDC dc);

  CMenuWnd* sub_menu_ = nullptr;  // deletes itself
  bool draw_line_ = false;
  std::uint32_t line_colour_ = 0xFFBCBFC4;
  os::RECT line_padding_{29, 0, 7, 0};
  os::SIZE icon_size_{16, 16};
  CUIString icon_;
  bool check_item_ = false;
  bool show_expand_ = false;
};

}  // namespace DuiLib
