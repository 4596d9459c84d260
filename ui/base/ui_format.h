// printf-style wide formatting with the Windows meaning of the conversions,
// for the UI library's string. glibc's wide printf reads "%s" as narrow text
// and cannot measure its output; this formatter walks the format itself and
// formats each conversion on its own, so the output can have any length.
//
// Conversions: d i u o x X (integers), e E f F g G a A (double; "L" reads a
// long double), c (wide character), C and hc (narrow character), s (wide
// text), S and hs (narrow text, UTF-8), ls ws lc wc (wide), p (16
// upper-case hex digits), %%. Length modifiers: hh h (char, short), l and
// I32 (32-bit, as long is on Windows), ll I64 I z j t (64-bit). Flags
// "-+ #0", width and precision (digits or '*'). A null text prints
// "(null)".
//
//   L"%s=%d" with L"size", 42         -> L"size=42"
//   L"%hs|%S" with "\xC3\xA9", "a"      -> L"\u00e9|a"
//   L"%08lX" with 0xBEEFu             -> L"0000BEEF"
//
// Any other conversion (%n included) makes the whole format fail.
#pragma once
#include <cstdarg>
#include <optional>
#include <string>

namespace DuiLib {

std::optional<std::wstring> FormatWideV(const wchar_t* fmt, va_list args);

}  // namespace DuiLib
