// The combo's skin attributes: the box text, its state images, the pop-up
// and the items' shared look.
#include <string_view>

#include "os/gui/text/text_out.h"
#include "ui/base/attribute_values.h"
#include "ui/ext/combo/combo.h"
#include "ui/ext/list/text_style.h"

namespace DuiLib {

namespace {

// Plain substring test, null-safe; several words in one value each apply, in the order checked
// below.
bool Has(const wchar_t* value, const wchar_t* word) {
  return value && std::wstring_view(value).find(word) != std::wstring_view::npos;
}

}  // namespace

// Each skin name sets one field; names not listed here go to CContainerUI.
void CComboUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  const auto is = [name](const wchar_t* expected) { return IsAttributeName(name, expected); };
  const auto colour = [value] { return ParseColourValue(value, false); };
  const auto image = [this, value](CUIString& slot) {
    slot = value;
    Invalidate();
  };
  using os::DT_BOTTOM, os::DT_CENTER, os::DT_EDITCONTROL, os::DT_RIGHT, os::DT_SINGLELINE, os::DT_VCENTER,
      os::DT_WORDBREAK;
  if (is(L"align")) {
    // "left" also clears DT_SINGLELINE, unlike "center".
    if (Has(value, L"left")) text_style_ &= ~(DT_CENTER | DT_RIGHT | DT_SINGLELINE);
    if (Has(value, L"center")) text_style_ = (text_style_ & ~DT_RIGHT) | DT_CENTER;
    if (Has(value, L"right")) text_style_ = (text_style_ & ~(DT_CENTER | DT_SINGLELINE)) | DT_RIGHT;
  } else if (is(L"valign")) {
    // Each valign choice forces DT_SINGLELINE, since DrawText honours DT_VCENTER and DT_BOTTOM
    // only on single lines.
    if (Has(value, L"top")) text_style_ = (text_style_ & ~(DT_VCENTER | DT_BOTTOM)) | DT_SINGLELINE;
    if (Has(value, L"vcenter")) text_style_ = (text_style_ & ~DT_BOTTOM) | DT_VCENTER | DT_SINGLELINE;
    if (Has(value, L"bottom")) text_style_ = (text_style_ & ~DT_VCENTER) | DT_BOTTOM | DT_SINGLELINE;
  } else if (is(L"endellipsis")) {
    SetStyleBit(&text_style_, os::DT_END_ELLIPSIS, IsTrueValue(value));
  } else if (is(L"wordbreak")) {
    // DT_EDITCONTROL makes wrapped text break as in an edit control. Turning wordbreak off returns
    // to single-line text.
    if (IsTrueValue(value))
      text_style_ = (text_style_ & ~DT_SINGLELINE) | DT_WORDBREAK | DT_EDITCONTROL;
    else
      text_style_ = (text_style_ & ~(DT_WORDBREAK | DT_EDITCONTROL)) | DT_SINGLELINE;
  } else if (is(L"font")) {
    // Index into the manager's fonts; -1 is the default.
    font_ = ParseIntValue(value);
    Invalidate();
  } else if (is(L"textcolor")) {
    // A parsed 0 is later replaced by the default colour in PaintText.
    text_colour_ = colour();
    Invalidate();
  } else if (is(L"disabledtextcolor")) {
    disabled_text_colour_ = colour();
    Invalidate();
  } else if (is(L"textpadding")) {
    text_padding_ = ParseRectValue(value);
    Invalidate();
  } else if (is(L"showhtml") || is(L"showshadow")) {
    // One branch serves both flags; the repaint happens only on a real change.
    bool& flag = is(L"showhtml") ? show_html_ : show_shadow_;
    const bool next = IsTrueValue(value);
    if (flag != next) {
      flag = next;
      Invalidate();
    }
  } else if (is(L"normalimage")) {
    image(normal_image_);
  } else if (is(L"hotimage")) {
    image(hot_image_);
  } else if (is(L"pushedimage")) {
    image(pushed_image_);
  } else if (is(L"focusedimage")) {
    image(focused_image_);
  } else if (is(L"disabledimage")) {
    image(disabled_image_);
  } else if (is(L"scrollselect")) {
    // Read by the box's wheel handling and by the open pop-up's wheel and key forwarding.
    scroll_select_ = IsTrueValue(value);
  } else if (is(L"dropbox")) {
    // Applied to the pop-up's layout only when it opens, so no repaint here.
    drop_box_attributes_ = value;
  } else if (is(L"dropboxsize")) {
    // cx 0 means the box width; cy caps the pop-up height.
    drop_box_size_ = ParseSizeValue(value);
  } else if (is(L"dropboxinset")) {
    drop_box_inset_ = ParseRectValue(value);
  } else if (is(L"itemfont")) {
    // Item attributes fill info_, the ListInfo the items get from their owner through GetListInfo.
    info_.nFont = ParseIntValue(value);
    Invalidate();
  } else if (is(L"itemalign")) {
    ApplyHorizontalAlign(value, &info_.uTextStyle);
  } else if (is(L"itemvalign")) {
    ApplyVerticalAlign(value, &info_.uTextStyle);
  } else if (is(L"itemendellipsis")) {
    SetStyleBit(&info_.uTextStyle, os::DT_END_ELLIPSIS, IsTrueValue(value));
  } else if (is(L"itemtextpadding")) {
    info_.rcTextPadding = ParseRectValue(value);
    Invalidate();
  } else if (is(L"itemtextcolor")) {
    info_.dwTextColor = colour();
    Invalidate();
  } else if (is(L"itembkcolor")) {
    info_.dwBkColor = colour();
  } else if (is(L"itembkimage")) {
    info_.sBkImage = value;
  } else if (is(L"itemaltbk")) {
    info_.bAlternateBk = IsTrueValue(value);
  } else if (is(L"itemselectedtextcolor")) {
    info_.dwSelectedTextColor = colour();
  } else if (is(L"itemselectedbkcolor")) {
    info_.dwSelectedBkColor = colour();
  } else if (is(L"itemselectedimage")) {
    info_.sSelectedImage = value;
  } else if (is(L"itemhottextcolor")) {
    info_.dwHotTextColor = colour();
  } else if (is(L"itemhotbkcolor")) {
    info_.dwHotBkColor = colour();
  } else if (is(L"itemhotimage")) {
    info_.sHotImage = value;
  } else if (is(L"itemdisabledtextcolor")) {
    info_.dwDisabledTextColor = colour();
  } else if (is(L"itemdisabledbkcolor")) {
    info_.dwDisabledBkColor = colour();
  } else if (is(L"itemdisabledimage")) {
    info_.sDisabledImage = value;
  } else if (is(L"itemlinecolor")) {
    info_.dwLineColor = colour();
  } else if (is(L"itemshowhtml")) {
    const bool show = IsTrueValue(value);
    if (info_.bShowHtml != show) {
      info_.bShowHtml = show;
      Invalidate();
    }
  } else {
    // Unknown names fall back to the container's attributes.
    CContainerUI::SetAttribute(name, value);
  }
}

}  // namespace DuiLib
