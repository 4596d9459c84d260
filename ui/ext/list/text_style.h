// The alignment words of the list family's text styles ("itemalign",
// "itemvalign", a header item's "align"): each word found in the value
// edits the DT_ flags, later words winning.
//
//   ApplyHorizontalAlign(L"right", &s)   -> DT_RIGHT set, DT_CENTER cleared
//   ApplyVerticalAlign(L"bottom", &s)    -> DT_BOTTOM set, DT_VCENTER cleared
#pragma once

namespace DuiLib {

// "left" clears DT_CENTER and DT_RIGHT; "center" sets DT_CENTER; "right"
// sets DT_RIGHT (each clearing the other).
void ApplyHorizontalAlign(const wchar_t* value, unsigned* style);
// "top" clears DT_VCENTER and DT_BOTTOM; "vcenter" sets DT_VCENTER and
// DT_SINGLELINE, clearing DT_BOTTOM and DT_WORDBREAK; "bottom" sets
// DT_BOTTOM, clearing DT_VCENTER.
void ApplyVerticalAlign(const wchar_t* value, unsigned* style);
void SetStyleBit(unsigned* style, unsigned bit, bool on);

}  // namespace DuiLib
