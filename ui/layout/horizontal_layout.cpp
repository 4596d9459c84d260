/*
 * Registration, class name, interface lookup and attributes of the left-to-right box layout, which
 * passes false to the box layout base; separator settings go to that base.
 */
#include "ui/layout/horizontal_layout.h"

#include "ui/base/attribute_values.h"

namespace DuiLib {

CControlUI* CHorizontalLayoutUI::Create() { return new CHorizontalLayoutUI; }

const wchar_t* CHorizontalLayoutUI::GetClass() const { return L"HorizontalLayoutUI"; }

void* CHorizontalLayoutUI::GetInterface(const wchar_t* name) {
  if (CUIString(name).CompareNoCase(L"HorizontalLayout") == 0) return static_cast<CHorizontalLayoutUI*>(this);
  return CContainerUI::GetInterface(name);
}

void CHorizontalLayoutUI::SetSepWidth(int width) { sep_size_ = width; }
// The separator width is stored unscaled and scaled on read.
int CHorizontalLayoutUI::GetSepWidth() const { return Scale(sep_size_); }

void CHorizontalLayoutUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  // Only "sepwidth" is handled here; other separator attributes go to SetSeparatorAttribute, the
  // rest to the container.
  if (CUIString(name).CompareNoCase(L"sepwidth") == 0) {
    SetSepWidth(ParseIntValue(value));
  } else if (!SetSeparatorAttribute(name, value)) {
    CContainerUI::SetAttribute(name, value);
  }
}

}  // namespace DuiLib
