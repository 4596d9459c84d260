/*
 * Edits DT_ text format bits from the alignment words found in an attribute value. Words are found
 * by substring search and checked in a fixed order, so the last check wins whatever order the
 * words appear in: "right left" ends right-aligned. Because the search is by substring, "vcenter"
 * also counts as "center" for horizontal alignment.
 */
#include "ui/ext/list/text_style.h"

#include <string_view>

#include "os/gui/text/text_out.h"

namespace DuiLib {

namespace {

// A null value matches no word.
bool Has(const wchar_t* value, const wchar_t* word) {
  return value && std::wstring_view(value).find(word) != std::wstring_view::npos;
}

}  // namespace

void ApplyHorizontalAlign(const wchar_t* value, unsigned* style) {
  if (Has(value, L"left")) *style &= ~(os::DT_CENTER | os::DT_RIGHT);
  if (Has(value, L"center")) *style = (*style & ~os::DT_RIGHT) | os::DT_CENTER;
  if (Has(value, L"right")) *style = (*style & ~os::DT_CENTER) | os::DT_RIGHT;
}

void ApplyVerticalAlign(const wchar_t* value, unsigned* style) {
  if (Has(value, L"top")) *style &= ~(os::DT_VCENTER | os::DT_BOTTOM);
  if (Has(value, L"vcenter"))
    *style = (*style & ~(os::DT_BOTTOM | os::DT_WORDBREAK)) | os::DT_VCENTER | os::DT_SINGLELINE;
  if (Has(value, L"bottom")) *style = (*style & ~os::DT_VCENTER) | os::DT_BOTTOM;
}

// Sets or clears the bits in bit without touching the others.
void SetStyleBit(unsigned* style, unsigned bit, bool on) { *style = on ? (*style | bit) : (*style & ~bit); }

}  // namespace DuiLib
