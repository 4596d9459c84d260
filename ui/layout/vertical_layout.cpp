/*
 * Names the vertical box layout and reads its separator attributes; the stacking itself comes from
 * CBoxLayoutUI, which is constructed with true.
 */
#include "ui/layout/vertical_layout.h"

#include "ui/base/attribute_values.h"

namespace DuiLib {

CControlUI* CVerticalLayoutUI::Create() { return new CVerticalLayoutUI; }

const wchar_t* CVerticalLayoutUI::GetClass() const { return L"VerticalLayoutUI"; }

void* CVerticalLayoutUI::GetInterface(const wchar_t* name) {
  if (CUIString(name).CompareNoCase(L"VerticalLayout") == 0) return static_cast<CVerticalLayoutUI*>(this);
  return CContainerUI::GetInterface(name);
}

// The height is stored unscaled, and GetSepHeight scales it on every read.
void CVerticalLayoutUI::SetSepHeight(int height) { sep_size_ = height; }
int CVerticalLayoutUI::GetSepHeight() const { return Scale(sep_size_); }

void CVerticalLayoutUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  if (CUIString(name).CompareNoCase(L"sepheight") == 0) {
    SetSepHeight(ParseIntValue(value));
  } else if (!SetSeparatorAttribute(name, value)) {
    CContainerUI::SetAttribute(name, value);
  }
}

}  // namespace DuiLib
