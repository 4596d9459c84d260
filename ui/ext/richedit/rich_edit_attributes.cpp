// The skin attributes of the rich edit control.
#include <cwchar>
#include <string_view>

#include "ui/base/attribute_values.h"
#include "ui/ext/richedit/rich_edit.h"

namespace DuiLib {

// Names are matched exactly unless any_case is used. A flag is on only for the exact value "true";
// any other value, or a null value, means off. Names not handled here go to the container.
void CRichEditUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  if (!name) return;
  const std::wstring_view n = name;
  const std::wstring_view v = value ? value : L"";
  // Turning off the style-bit flags below (the scroll bars, readonly, password) never clears a bit
  // that is already set.
  const bool on = v == L"true";
  const auto any_case = [name](const wchar_t* expected) { return IsAttributeName(name, expected); };

  // vscrollbar, hscrollbar and autovscroll have no return, so CContainerUI::SetAttribute also
  // receives them.
  if (n == L"vscrollbar") {
    if (on) style_ |= os::ES_DISABLENOSCROLL | os::WS_VSCROLL;
  } else if (n == L"hscrollbar") {
    if (on) style_ |= os::ES_DISABLENOSCROLL | os::WS_HSCROLL;
  } else if (n == L"autovscroll") {
    if (on) style_ |= os::ES_AUTOVSCROLL;
  } else if (n == L"autohscroll") {
    if (on) style_ |= os::ES_AUTOHSCROLL;
    return;
  } else if (any_case(L"multiline")) {
    SetMultiLine(on);
    return;
  } else if (n == L"wanttab") {
    SetWantTab(on);
    return;
  } else if (n == L"wantreturn") {
    SetWantReturn(on);
    return;
  } else if (n == L"wantctrlreturn") {
    SetWantCtrlReturn(on);
    return;
  } else if (n == L"transparent") {
    SetTransparent(on);
    return;
  } else if (n == L"rich") {
    SetRich(on);
    return;
  } else if (n == L"readonly") {
    // Keeps read_only_ in step with ES_READONLY, because the context menu reads the field.
    if (on) {
      style_ |= os::ES_READONLY;
      read_only_ = true;
    }
    return;
  } else if (n == L"password") {
    if (on) style_ |= os::ES_PASSWORD;
    return;
  } else if (n == L"align") {
    // Substring tests run in order. "left" clears both alignments first, so "left center" ends
    // centred, while "center right" sets both bits.
    if (v.find(L"left") != v.npos) style_ &= ~(os::ES_CENTER | os::ES_RIGHT);
    if (v.find(L"center") != v.npos) style_ |= os::ES_CENTER;
    if (v.find(L"right") != v.npos) style_ |= os::ES_RIGHT;
    return;
  } else if (n == L"font") {
    SetFont(ParseIntValue(value ? value : L""));
    return;
  } else if (n == L"textcolor") {
    SetTextColor(ParseColourValue(value ? value : L"", true));
    return;
  } else if (any_case(L"maxchar")) {
    SetLimitText(ParseIntValue(value ? value : L""));
    return;
  } else if (any_case(L"normalimage")) {
    SetNormalImage(value);
    return;
  } else if (any_case(L"hotimage")) {
    SetHotImage(value);
    return;
  } else if (any_case(L"focusedimage")) {
    SetFocusedImage(value);
    return;
  } else if (any_case(L"disabledimage")) {
    SetDisabledImage(value);
    return;
  } else if (any_case(L"textpadding")) {
    // The safe list parser: a short value gives 0 for the missing sides.
    SetTextPadding(ParseRectValue(value ? value : L""));
    return;
  } else if (any_case(L"tipvalue")) {
    SetTipValue(value);
    return;
  } else if (any_case(L"tipvaluecolor")) {
    SetTipValueColor(value);
    return;
  } else if (any_case(L"tipvaluealign")) {
    // The last matching word wins: "left right" gives right alignment, and a value with none of
    // the words leaves the alignment as it was.
    if (v.find(L"left") != v.npos) tip_value_align_ = os::DT_SINGLELINE;
    if (v.find(L"center") != v.npos) tip_value_align_ = os::DT_SINGLELINE | os::DT_CENTER;
    if (v.find(L"right") != v.npos) tip_value_align_ = os::DT_SINGLELINE | os::DT_RIGHT;
    return;
  }
  CContainerUI::SetAttribute(name, value);
}

}  // namespace DuiLib
