// Text conversions of the stand-in layer. Wide text is wchar_t (UTF-32 on
// Linux). None of these throws: invalid input becomes U+FFFD.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace os {

inline constexpr unsigned CP_ACP = 0;  // the ANSI code page: UTF-8 here
inline constexpr unsigned CP_UTF8 = 65001;
inline constexpr wchar_t kReplacementChar = 0xFFFD;

std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);
// The ANSI code page is UTF-8, so these equal the UTF-8 conversions.
std::wstring AnsiToWide(std::string_view text);
std::string WideToAnsi(std::wstring_view text);

// UTF-16 code units (surrogate pairs for characters beyond the BMP).
std::u16string WideToUtf16(std::wstring_view text);
std::wstring Utf16ToWide(std::u16string_view text);

// UTF-16LE bytes, optionally followed by a NUL unit (two zero bytes).
std::string WideToUtf16le(std::wstring_view text, bool with_nul = false);
// Decodes UTF-16LE bytes; an odd trailing byte is ignored.
std::wstring Utf16leToWide(const void* data, std::size_t bytes);

// Converts text in the named charset (iconv name, e.g. "GBK") to UTF-8.
// Invalid sequences become U+FFFD; an unknown charset returns the input.
std::string CharsetToUtf8(std::string_view text, const char* charset);

// ASCII-only case folding, as the layer compares names.
std::wstring ToLowerW(std::wstring_view text);
std::string ToLowerA(std::string_view text);
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);
bool EqualsNoCaseA(std::string_view a, std::string_view b);

}  // namespace os
