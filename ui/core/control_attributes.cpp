// The attribute vocabulary shared by every control, and attribute lists.
#include <cstdlib>
#include <cwctype>

#include "ui/base/attribute_values.h"
#include "ui/core/control.h"
#include "ui/core/paint_manager.h"

namespace DuiLib {
namespace {

// The system cursor id of a "cursor" word, 0 for a word not known.
os::WORD CursorId(const wchar_t* word) {
  // Each word maps to one id, and IsAttributeName decides the match.
  static constexpr struct {
    const wchar_t* word;
    os::WORD id;
  } kCursors[] = {
      {L"arrow", 32512},  {L"ibeam", 32513},   {L"wait", 32514},     {L"cross", 32515},    {L"uparrow", 32516},
      {L"size", 32640},   {L"icon", 32641},    {L"sizenwse", 32642}, {L"sizenesw", 32643}, {L"sizewe", 32644},
      {L"sizens", 32645}, {L"sizeall", 32646}, {L"no", 32648},       {L"hand", 32649},
  };
  for (const auto& c : kCursors) {
    if (IsAttributeName(word, c.word)) return c.id;
  }
  return 0;
}

// "floatalign": each word (commas and/or blanks between) changes the bits.
std::uint32_t ApplyFloatAlignWords(std::uint32_t bits, const wchar_t* value) {
  CUIString text(value);
  // Commas become blanks, so "right,vcenter", "right vcenter" and "right, vcenter" all split into
  // the same words.
  text.Replace(L",", L" ");
  const wchar_t* p = text.GetData();
  while (*p) {
    while (*p == L' ') ++p;
    const wchar_t* start = p;
    while (*p && *p != L' ') ++p;
    // A word not listed below changes nothing, and a later word overrides an earlier one on the
    // same axis: starting from 0, "right vcenter" sets DT_FLOAT_RIGHT and then adds
    // DT_FLOAT_VCENTER, giving 0x6.
    const CUIString word(start, static_cast<int>(p - start));
    if (word == L"null") {
      bits = 0;
    } else if (word == L"left") {
      bits &= ~(DT_FLOAT_CENTER | DT_FLOAT_RIGHT);
    } else if (word == L"center") {
      bits = (bits & ~DT_FLOAT_RIGHT) | DT_FLOAT_CENTER;
    } else if (word == L"right") {
      bits = (bits & ~DT_FLOAT_CENTER) | DT_FLOAT_RIGHT;
    } else if (word == L"top") {
      bits &= ~(DT_FLOAT_VCENTER | DT_FLOAT_BOTTOM);
    } else if (word == L"vcenter") {
      bits = (bits & ~DT_FLOAT_BOTTOM) | DT_FLOAT_VCENTER;
    } else if (word == L"bottom") {
      bits = (bits & ~DT_FLOAT_VCENTER) | DT_FLOAT_BOTTOM;
    }
  }
  return bits;
}

// Keeps a depth count raised while a style is applied.
class DepthGuard {
 public:
  // The count rises on construction and falls on destruction, so every exit from the guarded scope
  // restores it.
  explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int& depth_;
};

}  // namespace

bool CControlUI::ApplyStyle(const wchar_t* style_name) {
  // False sends the caller on to its fallback: SetAttribute stores the value as a custom
  // attribute, and ApplyAttributeList parses it as a list.
  if (!manager_ || !style_name) return false;
  const wchar_t* list = manager_->GetStyle(style_name);
  if (!list) return false;
  // A style that names itself, directly or through others, would recurse
  // without end: deeper chains than any skin needs are cut here.
  if (style_depth_ >= kMaxStyleDepth) return true;
  const CUIString copy(list);  // the table may change while it is applied
  DepthGuard guard(style_depth_);
  // The style's text goes through ApplyAttributeList, which asks ApplyStyle first, so a style
  // whose whole text is another style's name chains, each link one level deeper.
  ApplyAttributeList(copy.GetData());
  return true;
}

void CControlUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  if (!name || !value) return;
  // A known style is applied in place; an unknown name is kept as a custom attribute named style.
  if (IsAttributeName(name, L"style")) {
    if (ApplyStyle(value)) return;
    AddCustomAttribute(name, value);
  } else if (IsAttributeName(name, L"innerstyle")) {
    // The value is applied as an attribute list (which may itself be a style name) and is never
    // stored as a custom attribute.
    ApplyAttributeList(value);
  } else if (IsAttributeName(name, L"pos")) {
    // Example: "10,20,110,60" gives fixed xy (10,20), width 100 and height 40; a negative left or
    // top takes right or bottom as the coordinate instead, while the sizes stay absolute
    // differences.
    const os::RECT r = ParseRectValue(value);
    SetFixedXY(os::SIZE{r.left >= 0 ? r.left : r.right, r.top >= 0 ? r.top : r.bottom});
    SetFixedWidth(std::abs(r.right - r.left));
    SetFixedHeight(std::abs(r.bottom - r.top));
  } else if (IsAttributeName(name, L"float")) {
    // Without a comma the value is a flag; with one it is four fractions of the parent (left, top,
    // right, bottom), such as "0,0,0.5,1", and the control always floats.
    if (CUIString(value).Find(L',') < 0) {
      SetFloat(IsTrueValue(value));
    } else {
      double v[4];
      ParseDoubleList(value, v, 4);
      SetFloatPercent(TPercentInfo{v[0], v[1], v[2], v[3]});
      SetFloat(true);
    }
  } else if (IsAttributeName(name, L"floatalign")) {
    // Starts from the current bits, so several floatalign attributes accumulate unless one of them
    // says null.
    SetFloatAlign(ApplyFloatAlignWords(float_align_, value));
  } else if (IsAttributeName(name, L"padding")) {
    SetPadding(ParseRectValue(value));
  } else if (IsAttributeName(name, L"gradient")) {
    SetGradient(value);
  } else if (IsAttributeName(name, L"bkcolor") || IsAttributeName(name, L"bkcolor1")) {
    SetBkColor(ParseColourValue(value));
  } else if (IsAttributeName(name, L"bkcolor2")) {
    SetBkColor2(ParseColourValue(value));
  } else if (IsAttributeName(name, L"bkcolor3")) {
    SetBkColor3(ParseColourValue(value));
  } else if (IsAttributeName(name, L"forecolor")) {
    SetForeColor(ParseColourValue(value));
  } else if (IsAttributeName(name, L"bordercolor")) {
    SetBorderColor(ParseColourValue(value, false));
  } else if (IsAttributeName(name, L"focusbordercolor")) {
    SetFocusBorderColor(ParseColourValue(value, false));
  } else if (IsAttributeName(name, L"colorhsl")) {
    SetColorHSL(IsTrueValue(value));
  } else if (IsAttributeName(name, L"bordersize")) {
    // A single number sets the uniform size and zeroes the per-side sizes, so PaintBorder reaches
    // its uniform branch; "1,0,1,0" sets only the sides and leaves the uniform size as it was.
    if (CUIString(value).Find(L',') < 0) {
      SetBorderSize(ParseIntValue(value));
      SetBorderSize(os::RECT{});
    } else {
      SetBorderSize(ParseRectValue(value));
    }
  } else if (IsAttributeName(name, L"leftbordersize")) {
    // A side setter changes one side only; a later single-number bordersize clears all four again.
    SetLeftBorderSize(ParseIntValue(value));
  } else if (IsAttributeName(name, L"topbordersize")) {
    SetTopBorderSize(ParseIntValue(value));
  } else if (IsAttributeName(name, L"rightbordersize")) {
    SetRightBorderSize(ParseIntValue(value));
  } else if (IsAttributeName(name, L"bottombordersize")) {
    SetBottomBorderSize(ParseIntValue(value));
  } else if (IsAttributeName(name, L"borderstyle")) {
    SetBorderStyle(ParseIntValue(value));
  } else if (IsAttributeName(name, L"borderround")) {
    SetBorderRound(ParseSizeValue(value));
  } else if (IsAttributeName(name, L"bkimage")) {
    SetBkImage(value);
  } else if (IsAttributeName(name, L"foreimage")) {
    SetForeImage(value);
  } else if (IsAttributeName(name, L"width")) {
    SetFixedWidth(ParseIntValue(value));
  } else if (IsAttributeName(name, L"height")) {
    SetFixedHeight(ParseIntValue(value));
  } else if (IsAttributeName(name, L"minwidth")) {
    SetMinWidth(ParseIntValue(value));
  } else if (IsAttributeName(name, L"minheight")) {
    SetMinHeight(ParseIntValue(value));
  } else if (IsAttributeName(name, L"maxwidth")) {
    SetMaxWidth(ParseIntValue(value));
  } else if (IsAttributeName(name, L"maxheight")) {
    SetMaxHeight(ParseIntValue(value));
  } else if (IsAttributeName(name, L"name")) {
    SetName(value);
  } else if (IsAttributeName(name, L"drag")) {
    SetDragEnable(IsTrueValue(value));
  } else if (IsAttributeName(name, L"drop")) {
    SetDropEnable(IsTrueValue(value));
  } else if (IsAttributeName(name, L"resourcetext")) {
    SetResourceText(IsTrueValue(value));
  } else if (IsAttributeName(name, L"richevent")) {
    SetRichEvent(IsTrueValue(value));
  } else if (IsAttributeName(name, L"text")) {
    SetText(value);
  } else if (IsAttributeName(name, L"tooltip")) {
    SetToolTip(value);
  } else if (IsAttributeName(name, L"userdata")) {
    SetUserData(value);
  } else if (IsAttributeName(name, L"enabled")) {
    SetEnabled(IsTrueValue(value));
  } else if (IsAttributeName(name, L"mouse")) {
    SetMouseEnabled(IsTrueValue(value));
  } else if (IsAttributeName(name, L"keyboard")) {
    SetKeyboardEnabled(IsTrueValue(value));
  } else if (IsAttributeName(name, L"visible")) {
    SetVisible(IsTrueValue(value));
  } else if (IsAttributeName(name, L"shortcut")) {
    // Only the first character of the value is kept.
    SetShortcut(value[0]);
  } else if (IsAttributeName(name, L"menu")) {
    SetContextMenuUsed(IsTrueValue(value));
  } else if (IsAttributeName(name, L"cursor")) {
    // The cursor changes only for a known word; any other word keeps the previous cursor.
    if (const os::WORD id = CursorId(value)) SetCursor(id);
  } else if (IsAttributeName(name, L"virtualwnd")) {
    SetVirtualWnd(value);
  } else {
    // Any name not matched above is kept as it stands as a custom attribute, readable later
    // through GetCustomAttribute.
    AddCustomAttribute(name, value);
  }
}

void CControlUI::ApplyAttributeList(const wchar_t* list) {
  if (!list) return;
  // A list that is exactly a known style name is applied as that style and is not parsed.
  if (ApplyStyle(list)) return;
  CUIString text(list);
  // &quot; turns back into a quote before parsing, and line breaks and tabs into blanks, so values
  // spread over several lines parse like one line.
  text.Replace(L"&quot;", L"\"");
  text.Replace(L"\r", L" ");
  text.Replace(L"\n", L" ");
  text.Replace(L"\t", L" ");
  // Blanks only, as the items are separated by blanks.
  int first = 0;
  int last = text.GetLength();
  while (first < last && text.GetAt(first) == L' ') ++first;
  while (last > first && text.GetAt(last - 1) == L' ') --last;
  text = text.Mid(first, last - first);

  const wchar_t* p = text.GetData();
  while (*p) {
    while (*p == L' ') ++p;
    if (!*p) break;
    const wchar_t* name_start = p;
    while (*p && *p != L'=') ++p;
    const CUIString name(name_start, static_cast<int>(p - name_start));
    // Each item must be name="value" with the quote right after the equals sign; anything else
    // ends parsing and leaves the earlier items applied.
    if (*p != L'=' || p[1] != L'"') return;
    p += 2;
    const wchar_t* value_start = p;
    while (*p && *p != L'"') ++p;
    if (*p != L'"') return;
    const CUIString value(value_start, static_cast<int>(p - value_start));
    // Example: width="20" height="30" calls SetAttribute("width", "20") and then
    // SetAttribute("height", "30"), in order, so a later item overrides an earlier one of the same
    // name.
    SetAttribute(name.GetData(), value.GetData());
    ++p;  // the closing quote
    // Items are separated by one blank or comma; at the end of the trimmed text this test meets
    // the terminator and returns, which is the normal exit.
    if (*p != L' ' && *p != L',') return;
    ++p;
  }
}

}  // namespace DuiLib
