/*
 * Converts skin attribute text into ints, doubles, rects, sizes, colours and flags with the C
 * wide-string parsers, giving 0 for missing or null input.
 */
#include "ui/base/attribute_values.h"

#include <cwchar>

#include "ui/base/ui_string.h"

namespace DuiLib {

int ParseIntList(const wchar_t* text, int* out, int count) {
  for (int i = 0; i < count; ++i) out[i] = 0;
  if (!text) return 0;
  const wchar_t* p = text;
  int read = 0;
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      // One separator character, but never past the terminator.
      if (!*p) break;
      ++p;
    }
    wchar_t* end = nullptr;
    // An empty field still counts: "1,,3" reads 3 numbers, {1, 0, 3}, since wcstol returns 0 and
    // leaves end at p there.
    out[i] = static_cast<int>(std::wcstol(p, &end, 10));
    p = end;
    ++read;
  }
  return read;
}

os::RECT ParseRectValue(const wchar_t* text) {
  int v[4];
  ParseIntList(text, v, 4);
  return os::RECT{v[0], v[1], v[2], v[3]};
}

os::SIZE ParseSizeValue(const wchar_t* text) {
  int v[2];
  ParseIntList(text, v, 2);
  return os::SIZE{v[0], v[1]};
}

void ParseDoubleList(const wchar_t* text, double* out, int count) {
  for (int i = 0; i < count; ++i) out[i] = 0;
  if (!text) return;
  const wchar_t* p = text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      // Unlike ParseIntList, nothing is returned, so callers cannot tell parsed zeros from missing
      // ones.
      if (!*p) return;
      ++p;
    }
    wchar_t* end = nullptr;
    out[i] = std::wcstod(p, &end);
    p = end;
  }
}

std::uint32_t ParseColourValue(const wchar_t* text, bool skip_blanks) {
  if (!text) return 0;
  if (skip_blanks) {
    while (*text >= 1 && *text <= 32) ++text;
  }
  if (*text == L'#') ++text;
  // Any text after the hex digits is ignored.
  return static_cast<std::uint32_t>(std::wcstoul(text, nullptr, 16));
}

bool IsTrueValue(const wchar_t* text) { return text && CUIString(text).CompareNoCase(L"true") == 0; }

int ParseIntValue(const wchar_t* text) { return text ? static_cast<int>(std::wcstol(text, nullptr, 10)) : 0; }

bool IsAttributeName(const wchar_t* name, const wchar_t* expected) {
  return name && CUIString(name).CompareNoCase(expected) == 0;
}

}  // namespace DuiLib
