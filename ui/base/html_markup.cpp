/*
 * Recognises the tag, escape and text-run syntax of the render engine's marked-up text, and turns
 * tag arguments into numbers, colours, font specs and image specs. The tag, escape and run readers
 * work on raw pointers into NUL-terminated text. Their conditions short-circuit, so they stop at
 * the terminator and never read past it. Tag::argument is a view into that same text. The argument
 * parsers read such views and return owned copies in FontSpec and ImageSpec. Words are split on
 * spaces and tabs only, through SkipBlanks and NextWord.
 */
#include "ui/base/html_markup.h"

#include <algorithm>
#include <cwctype>

namespace DuiLib::html {
namespace {

bool IsOpen(wchar_t c) { return c == L'<' || c == L'{'; }
bool IsClose(wchar_t c) { return c == L'>' || c == L'}'; }
bool IsLower(wchar_t c) { return c >= L'a' && c <= L'z'; }
bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

const wchar_t* SkipToClose(const wchar_t* p) {
  while (*p && !IsClose(*p)) ++p;
  return p;
}

std::wstring_view SkipBlanks(std::wstring_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

// The next blank-separated word, taken off the front of text.
std::wstring_view NextWord(std::wstring_view& text) {
  text = SkipBlanks(text);
  std::size_t n = 0;
  while (n < text.size() && !IsBlank(text[n])) ++n;
  const std::wstring_view word = text.substr(0, n);
  text.remove_prefix(n);
  return word;
}

std::wstring Lower(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return out;
}

// The value of key='value' in text, or nothing.
bool QuotedValue(std::wstring_view text, std::wstring_view key, std::wstring* value) {
  // A match counts only at the start or after a blank, and only when it is followed directly by
  // ='. For example, in "restype='x'" the key "res" is found at 0 but is followed by "type", so it
  // is skipped.
  for (std::size_t at = text.find(key); at != std::wstring_view::npos; at = text.find(key, at + 1)) {
    if (at > 0 && !IsBlank(text[at - 1])) continue;
    std::wstring_view rest = text.substr(at + key.size());
    if (rest.size() < 2 || rest[0] != L'=' || rest[1] != L'\'') continue;
    rest.remove_prefix(2);
    // Without a closing quote, find gives npos and the value runs to the end of the text.
    const std::size_t quote = rest.find(L'\'');
    *value = std::wstring(rest.substr(0, quote));
    return true;
  }
  return false;
}

}  // namespace

bool ReadOpenTag(const wchar_t* p, Tag* tag) {
  // Each test runs only when the one before it passed, so no character after a NUL is read. "<3"
  // fails on the letter test, and "<bx" fails because the third character is neither a space nor a
  // bracket.
  if (!IsOpen(p[0]) || !IsLower(p[1]) || !(p[2] == L' ' || IsClose(p[2]))) return false;
  const wchar_t* arg = p + 2;
  while (IsBlank(*arg)) ++arg;
  const wchar_t* close = SkipToClose(arg);
  tag->letter = p[1];
  tag->argument = std::wstring_view(arg, static_cast<std::size_t>(close - arg));
  // When there is no closing bracket, end stays on the NUL, so a caller advancing to end never
  // passes the terminator.
  tag->end = *close ? close + 1 : close;
  return true;
}

bool ReadCloseTag(const wchar_t* p, Tag* tag) {
  if (!IsOpen(p[0]) || p[1] != L'/' || !IsLower(p[2])) return false;
  const wchar_t* close = SkipToClose(p + 3);
  tag->letter = p[2];
  tag->argument = {};
  tag->end = *close ? close + 1 : close;
  return true;
}

wchar_t ReadEscape(const wchar_t* p) {
  if (p[0] == L'<' && (p[1] == L'{' || p[1] == L'}') && p[2] == L'>') return p[1];
  if (p[0] == L'{' && (p[1] == L'<' || p[1] == L'>') && p[2] == L'}') return p[1];
  return 0;
}

bool IsRawEnd(const wchar_t* p) { return IsOpen(p[0]) && p[1] == L'/' && p[2] == L'r' && IsClose(p[3]); }

int RunLength(const wchar_t* p, bool raw) {
  // Only a leading blank is a run by itself. From 'a' in "ab cd<x", the run is "ab cd", which is 5
  // characters.
  if (p[0] == L' ') return 1;
  int n = 1;
  // The scan starts at index 1, so the first character always belongs to the run. This is how a
  // '<' or '{' that failed to read as a tag is drawn as text.
  for (; p[n] && p[n] != L'\n'; ++n) {
    if (raw ? IsRawEnd(p + n) : IsOpen(p[n])) break;
  }
  return n;
}

int ParseNumber(std::wstring_view text) {
  text = SkipBlanks(text);
  bool negative = false;
  if (!text.empty() && (text.front() == L'-' || text.front() == L'+')) {
    negative = text.front() == L'-';
    text.remove_prefix(1);
  }
  long long value = 0;
  for (wchar_t c : text) {
    if (!IsDigit(c)) break;
    // Clamping after each digit keeps value at most kMaxNumber, so value * 10 cannot overflow. For
    // example, "99999999" gives 1048576.
    value = std::min<long long>(value * 10 + (c - L'0'), kMaxNumber);
  }
  // A lone sign or a non-digit start leaves value at 0.
  return static_cast<int>(negative ? -value : value);
}

std::uint32_t ParseColour(std::wstring_view text) {
  text = SkipBlanks(text);
  if (!text.empty() && text.front() == L'#') text.remove_prefix(1);
  std::uint32_t value = 0;
  for (wchar_t c : text) {
    int digit = -1;
    if (IsDigit(c)) digit = c - L'0';
    if (c >= L'a' && c <= L'f') digit = c - L'a' + 10;
    if (c >= L'A' && c <= L'F') digit = c - L'A' + 10;
    if (digit < 0) break;
    // Each digit shifts in four bits, so "#FF0000" gives 0xFF0000. With more than eight digits,
    // the earlier ones are shifted out.
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  return value;
}

FontSpec ParseFontSpec(std::wstring_view argument) {
  FontSpec spec;
  std::wstring_view rest = SkipBlanks(argument);
  // A leading digit means a font id, and everything after it is ignored.
  if (!rest.empty() && IsDigit(rest.front())) {
    spec.id = ParseNumber(rest);
    return spec;
  }
  spec.face = std::wstring(NextWord(rest));
  rest = SkipBlanks(rest);
  // The size is read only when the second word starts with a digit. "Arial bold" keeps size 10 and
  // passes "bold" on to the style check.
  if (!rest.empty() && IsDigit(rest.front())) spec.size = ParseNumber(NextWord(rest));
  // The style words are searched as substrings of the lower-cased remainder, so "BOLD" and
  // "semibold" both set bold.
  const std::wstring words = Lower(rest);
  spec.bold = words.find(L"bold") != std::wstring::npos;
  spec.underline = words.find(L"underline") != std::wstring::npos;
  spec.italic = words.find(L"italic") != std::wstring::npos;
  return spec;
}

ImageSpec ParseImageSpec(std::wstring_view argument) {
  ImageSpec spec;
  // The key='value' form is chosen when "file='" or "res='" appears anywhere in the argument.
  if (argument.find(L"file='") != std::wstring_view::npos || argument.find(L"res='") != std::wstring_view::npos) {
    // The file value is preferred; res is read only when file is absent.
    if (!QuotedValue(argument, L"file", &spec.name)) QuotedValue(argument, L"res", &spec.name);
    QuotedValue(argument, L"restype", &spec.type);
    return spec;
  }
  std::wstring_view rest = argument;
  spec.name = std::wstring(NextWord(rest));
  const std::wstring_view count = NextWord(rest);
  if (!count.empty()) spec.count = ParseNumber(count);
  if (spec.count < 1) spec.count = 1;
  const std::wstring_view index = NextWord(rest);
  if (!index.empty()) spec.index = ParseNumber(index);
  // An index that does not fit the count, for example "img 3 5", falls back to 0.
  if (spec.index < 0 || spec.index >= spec.count) spec.index = 0;
  return spec;
}

}  // namespace DuiLib::html
