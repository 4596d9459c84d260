// What a list owner (list, combo box, tree view, menu) and its items share:
// the appearance record every item paints from, and the contracts between
// the owner, which keeps the selection, and its items, which keep their
// own selected flag. The owner sets each item's owner and index when the
// item is added and renumbers the items when others come or go.
//
// Threads: UI thread only, as every control.
#pragma once
#include <cstdint>

#include "os/gui/raster/gdi_types.h"
#include "ui/base/ui_string.h"
#include "ui/core/ui_event.h"

namespace DuiLib {

class CControlUI;
class CContainerUI;
class CListHeaderUI;

// Header columns an owner keeps rects for.
inline constexpr int kMaxListColumns = 32;

// GetListType values.
inline constexpr int kListTypeList = 0;
inline constexpr int kListTypeCombo = 1;
inline constexpr int kListTypeTree = 2;

// The look of every item of one owner; colours are ARGB, 0 meaning none.
struct ListInfo {
  int nColumns = 0;
  os::RECT rcColumn[kMaxListColumns] = {};
  int nFont = -1;
  unsigned uTextStyle = 0x24;  // DT_VCENTER | DT_SINGLELINE
  os::RECT rcTextPadding{};
  std::uint32_t dwTextColor = 0xFF000000;
  std::uint32_t dwBkColor = 0;
  CUIString sBkImage;
  bool bAlternateBk = false;
  std::uint32_t dwSelectedTextColor = 0xFF000000;
  std::uint32_t dwSelectedBkColor = 0xFFC1E3FF;
  CUIString sSelectedImage;
  std::uint32_t dwHotTextColor = 0xFF000000;
  std::uint32_t dwHotBkColor = 0xFFE9F5FF;
  CUIString sHotImage;
  std::uint32_t dwDisabledTextColor = 0xFFCCCCCC;
  std::uint32_t dwDisabledBkColor = 0xFFFFFFFF;
  CUIString sDisabledImage;
  CUIString sForeImage;
  CUIString sHotForeImage;
  CUIString sSelectedForeImage;
  std::uint32_t dwLineColor = 0;
  bool bShowRowLine = false;
  bool bShowColumnLine = false;
  bool bShowHtml = false;
  bool bMultiExpandable = false;
  bool bRSelected = false;
};

// The owner side, as an item sees it through GetInterface("IListOwner").
class IListOwnerUI {
 public:
  virtual ~IListOwnerUI() = default;
  virtual int GetListType() = 0;
  virtual ListInfo* GetListInfo() = 0;
  virtual int GetCurSel() const = 0;
  virtual bool SelectItem(int index, bool take_focus = false) = 0;
  virtual bool SelectMultiItem(int index, bool take_focus = false) = 0;
  virtual bool UnSelectItem(int index, bool others = false) = 0;
  virtual void DoEvent(UiEvent& event) = 0;
};

// Cell texts the application supplies in place of the items' own.
class IListTextProvider {
 public:
  virtual ~IListTextProvider() = default;
  virtual CUIString GetCellText(CControlUI* list, int index, int column) = 0;
  // state: 0 normal, 1 hot, 2 selected, 3 disabled.
  virtual std::uint32_t GetCellTextColor(CControlUI* list, int index, int column, int state) = 0;
};

// The list side ("IList"): header, body, expansion and multi-selection.
class IListUI : public IListOwnerUI {
 public:
  virtual CListHeaderUI* GetHeader() const = 0;
  virtual CContainerUI* GetBody() const = 0;
  virtual IListTextProvider* GetTextProvider() const = 0;
  virtual void SetTextProvider(IListTextProvider* provider) = 0;
  virtual bool ExpandItem(int index, bool expand = true) = 0;
  virtual int GetExpandedItem() const = 0;
  virtual void SetMultiSelect(bool multi) = 0;
  virtual bool IsMultiSelect() const = 0;
  virtual void SelectAllItems() = 0;
  virtual void UnSelectAllItems() = 0;
  virtual int GetSelectedCount() const = 0;
  virtual int GetNextSelected(int index) const = 0;
};

// The item side ("ListItem").
class IListItemUI {
 public:
  virtual ~IListItemUI() = default;
  virtual int GetIndex() const = 0;
  virtual void SetIndex(int index) = 0;
  virtual IListOwnerUI* GetOwner() = 0;
  virtual void SetOwner(CControlUI* owner) = 0;
  virtual bool IsSelected() const = 0;
  virtual bool Select(bool select = true) = 0;
  virtual bool SelectMulti(bool select = true) = 0;
  virtual bool IsExpanded() const = 0;
  virtual bool Expand(bool expand = true) = 0;
  virtual void DrawItemText(os::HDC dc, const os::RECT& item) = 0;
};

}  // namespace DuiLib
