// The UI library's wide string. Short texts (names, attribute values, class
// names) live in an inline buffer; text of 63 characters or more lives in a
// heap block sized exactly to it.
//
// "Characters" are wchar_t units (UTF-32 here). A plain value type: one
// owner, one thread.
#pragma once
#include <cstdarg>
#include <string_view>

namespace DuiLib {

class CUIString {
 public:
  static constexpr int kInlineSize = 64;
  // The longest text kept inline; a length of 63 moves the text to the heap.
  static constexpr int kMaxInlineLength = 62;

  CUIString();
  CUIString(wchar_t ch);  // NOLINT: a one-character text
  // length -1 means up to the NUL; a null text is the empty text.
  CUIString(const wchar_t* text, int length = -1);  // NOLINT
  CUIString(const CUIString& other);
  ~CUIString();

  // Copies at most length units (stopping early at a NUL). The text may lie
  // inside this string's own text.
  void Assign(const wchar_t* text, int length = -1);
  // Appends text; a null text is ignored. The text may be this string's own.
  void Append(const wchar_t* text);

  CUIString& operator=(const CUIString& other);
  CUIString& operator=(const wchar_t* text);  // null empties the string
  CUIString& operator+=(const CUIString& other);
  CUIString& operator+=(const wchar_t* text);
  CUIString& operator+=(wchar_t ch);
  CUIString operator+(const CUIString& other) const;

  bool operator==(const wchar_t* text) const { return Compare(text) == 0; }
  bool operator!=(const wchar_t* text) const { return Compare(text) != 0; }
  bool operator<(const wchar_t* text) const { return Compare(text) < 0; }
  // wcscmp; a null text counts as empty.
  int Compare(const wchar_t* text) const;
  // Compares with A-Z folded to lower case (no other characters are folded).
  int CompareNoCase(const wchar_t* text) const;

  int GetLength() const;
  bool IsEmpty() const { return data_[0] == L'\0'; }
  // Frees a heap block; back to the empty inline text.
  void Empty();
  const wchar_t* GetData() const { return data_; }
  std::wstring_view view() const { return data_; }

  // The unit at index; 0 outside 0..length-1.
  wchar_t GetAt(int index) const;
  // Overwrites the unit at index; ignored outside 0..length-1. Writing a NUL
  // shortens the text.
  void SetAt(int index, wchar_t ch);

  // Index of the first occurrence at or after start, -1 when absent. start
  // must be 0 or lie in 1..length, else -1. An empty sub is found at start.
  int Find(const wchar_t* sub, int start = 0) const;
  // The same for one character; start must be 0 or lie in 1..length-1.
  int Find(wchar_t ch, int start = 0) const;
  // Index of the last occurrence, -1 when absent.
  int ReverseFind(wchar_t ch) const;

  // The first n characters, n clipped to 0..length.
  CUIString Left(int n) const;
  // The last n characters; the whole text when n exceeds the length, empty
  // for n <= 0.
  CUIString Right(int n) const;
  // n characters from start; a negative n or a run past the end is cut to
  // the end. Empty when start lies outside 0..length.
  CUIString Mid(int start, int n = -1) const;

  // Replaces every occurrence of from, left to right; a replacement text is
  // never searched again. Returns the number of replacements (0 for an empty
  // or null from).
  int Replace(const wchar_t* from, const wchar_t* to);
  // A-Z to lower case, in place (no other characters change).
  void MakeLower();
  // White space as iswspace defines it in the C locale.
  void TrimLeft();
  void TrimRight();
  void Trim();

  // printf-style formatting with the Windows meaning of the conversions
  // ("%s" and "%c" take wide text, "%S" and "%hs" narrow UTF-8 text, "%l" is
  // 32-bit, "%I64" 64-bit; see ui_format.h). Any length. Returns the length,
  // or -1 for a format that cannot be used; the string is then empty.
  int Format(const wchar_t* fmt, ...);
  int InnerFormat(const wchar_t* fmt, va_list args);
  // Like Format into a 64-unit buffer: output longer than 63 characters is
  // cut to 63 and -1 returned; -1 and the empty text when formatting fails.
  int FormatShort(const wchar_t* fmt, ...);

 private:
  bool OnHeap() const { return data_ != buffer_; }

  wchar_t* data_;  // buffer_ or a malloc'ed block of exactly length + 1 units
  wchar_t buffer_[kInlineSize];
};

}  // namespace DuiLib
