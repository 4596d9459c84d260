// The list's skin attributes: the header, the selection modes and the
// items' shared look.
#include <cwchar>

#include "os/gui/text/text_out.h"
#include "ui/base/attribute_values.h"
#include "ui/ext/list/list.h"
#include "ui/ext/list/list_header.h"
#include "ui/ext/list/text_style.h"

namespace DuiLib {

void CListUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  // Names here go through IsAttributeName. "multiselect" and "itemrselected" below are compared
  // exactly with wcscmp, and for those two only the exact value "true" turns them on.
  const auto is = [name](const wchar_t* expected) { return IsAttributeName(name, expected); };
  const auto colour = [value] { return ParseColourValue(value, false); };
  // Look changes that need a repaint only, or a new layout.
  const auto repaint = [this] { Invalidate(); };
  if (is(L"header")) {
    // Only the value "hidden" hides the header; any other value shows it.
    header_->SetVisible(!IsAttributeName(value, L"hidden"));
  } else if (is(L"headerbkimage")) {
    header_->SetBkImage(value);
  } else if (is(L"scrollselect")) {
    SetScrollSelect(IsTrueValue(value));
  } else if (is(L"multiexpanding")) {
    // These ListInfo fields change without an Invalidate or NeedUpdate here, unlike the colours
    // and images below.
    info_.bMultiExpandable = IsTrueValue(value);
  } else if (is(L"itemfont")) {
    info_.nFont = ParseIntValue(value);
  } else if (is(L"itemalign")) {
    ApplyHorizontalAlign(value, &info_.uTextStyle);
  } else if (is(L"itemvalign")) {
    ApplyVerticalAlign(value, &info_.uTextStyle);
  } else if (is(L"itemendellipsis")) {
    SetStyleBit(&info_.uTextStyle, os::DT_END_ELLIPSIS, IsTrueValue(value));
  } else if (is(L"itemtextpadding")) {
    // Text padding changes the items' size, so it asks for a new layout rather than a repaint.
    info_.rcTextPadding = ParseRectValue(value);
    NeedUpdate();
  } else if (is(L"itemtextcolor")) {
    info_.dwTextColor = colour();
    repaint();
  } else if (is(L"itembkcolor")) {
    info_.dwBkColor = colour();
    repaint();
  } else if (is(L"itembkimage")) {
    info_.sBkImage = value;
    repaint();
  } else if (is(L"itemaltbk")) {
    info_.bAlternateBk = IsTrueValue(value);
    repaint();
  } else if (is(L"itemforeimage")) {
    info_.sForeImage = value;
    repaint();
  } else if (is(L"itemhotforeimage")) {
    info_.sHotForeImage = value;
    repaint();
  } else if (is(L"itemselectedforeimage")) {
    info_.sSelectedForeImage = value;
    repaint();
  } else if (is(L"itemselectedtextcolor")) {
    info_.dwSelectedTextColor = colour();
    repaint();
  } else if (is(L"itemselectedbkcolor")) {
    info_.dwSelectedBkColor = colour();
    repaint();
  } else if (is(L"itemselectedimage")) {
    info_.sSelectedImage = value;
    repaint();
  } else if (is(L"itemhottextcolor")) {
    info_.dwHotTextColor = colour();
    repaint();
  } else if (is(L"itemhotbkcolor")) {
    info_.dwHotBkColor = colour();
    repaint();
  } else if (is(L"itemhotimage")) {
    info_.sHotImage = value;
    repaint();
  } else if (is(L"itemdisabledtextcolor")) {
    info_.dwDisabledTextColor = colour();
    repaint();
  } else if (is(L"itemdisabledbkcolor")) {
    info_.dwDisabledBkColor = colour();
    repaint();
  } else if (is(L"itemdisabledimage")) {
    info_.sDisabledImage = value;
    repaint();
  } else if (is(L"itemlinecolor")) {
    info_.dwLineColor = colour();
    repaint();
  } else if (is(L"itemshowrowline")) {
    info_.bShowRowLine = IsTrueValue(value);
    repaint();
  } else if (is(L"itemshowcolumnline")) {
    info_.bShowColumnLine = IsTrueValue(value);
    repaint();
  } else if (is(L"itemshowhtml")) {
    const bool show = IsTrueValue(value);
    // A new layout is requested only when the flag actually changes, so repeating the same value
    // costs nothing.
    if (info_.bShowHtml != show) {
      info_.bShowHtml = show;
      NeedUpdate();
    }
  } else if (name && std::wcscmp(name, L"multiselect") == 0) {
    SetMultiSelect(value && std::wcscmp(value, L"true") == 0);
  } else if (name && std::wcscmp(name, L"itemrselected") == 0) {
    const bool rselected = value && std::wcscmp(value, L"true") == 0;
    // As with itemshowhtml, only an actual change triggers a new layout.
    if (info_.bRSelected != rselected) {
      info_.bRSelected = rselected;
      NeedUpdate();
    }
  } else {
    // Unknown names go to the vertical layout, which handles the list's own position, size and
    // look.
    CVerticalLayoutUI::SetAttribute(name, value);
  }
}

}  // namespace DuiLib
