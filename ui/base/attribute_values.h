// The number, colour and flag forms of skin attribute values. Every parse
// stays inside its text: a list value with fewer numbers than asked for
// gives 0 for the missing ones.
//
//   ParseIntList(L"558,2,630,30", out, 4) -> 4, out = {558, 2, 630, 30}
//   ParseIntList(L"5", out, 4)            -> 1, out = {5, 0, 0, 0}
//   ParseColourValue(L" #ff0080ff", true) -> 0xFF0080FF
//   ParseColourValue(L" #ff0080ff", false)-> 0 (the blank is not skipped)
#pragma once
#include <cstdint>

#include "os/gui/types.h"

namespace DuiLib {

// Decimal integers (optional sign), each followed by one separator
// character of any kind. Returns how many numbers were parsed before the
// text ended; out[i] for the rest is 0.
int ParseIntList(const wchar_t* text, int* out, int count);
os::RECT ParseRectValue(const wchar_t* text);
os::SIZE ParseSizeValue(const wchar_t* text);
// Decimal fractions, one separator character between them; missing ones 0.
void ParseDoubleList(const wchar_t* text, double* out, int count);
// Hexadecimal ARGB after one optional "#"; with skip_blanks, characters
// with codes 1 to 32 before it are skipped first. Six digits give alpha 0.
std::uint32_t ParseColourValue(const wchar_t* text, bool skip_blanks = true);
// True exactly for "true" without case.
bool IsTrueValue(const wchar_t* text);
// A decimal integer with an optional sign; 0 without digits, and text
// after the digits is ignored.
int ParseIntValue(const wchar_t* text);
// Whether an attribute's name is the expected one, without case.
bool IsAttributeName(const wchar_t* name, const wchar_t* expected);

}  // namespace DuiLib
