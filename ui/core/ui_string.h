// The UI library's wide string.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace DuiLib {

// Wraps std::wstring; a null pointer passed to the constructor or assignment becomes an empty
// string.
class CUIString {
 public:
  CUIString() = default;
  CUIString(const wchar_t* text) : text_(text ? text : L"") {}  // NOLINT
  CUIString(std::wstring_view text) : text_(text) {}            // NOLINT

  bool IsEmpty() const { return text_.empty(); }
  // The size is narrowed to int to match the int-based API.
  int GetLength() const { return static_cast<int>(text_.size()); }
  const wchar_t* GetData() const { return text_.c_str(); }
  std::wstring_view view() const { return text_; }
  // Unchecked: index must be in [0, GetLength()).
  wchar_t GetAt(int index) const { return text_[static_cast<std::size_t>(index)]; }

  void Empty() { text_.clear(); }
  void Assign(std::wstring_view text) { text_.assign(text); }
  void Append(std::wstring_view text) { text_.append(text); }
  CUIString& operator=(const wchar_t* text) {
    text_.assign(text ? text : L"");
    return *this;
  }
  CUIString& operator=(std::wstring_view text) {
    text_.assign(text);
    return *this;
  }
  CUIString& operator+=(std::wstring_view text) {
    text_.append(text);
    return *this;
  }
  bool operator==(std::wstring_view other) const { return text_ == other; }
  // The first count characters.
  CUIString Left(int count) const {
    // substr stops at the end of the string, so a count past the length returns the whole text. A
    // negative count converts to a huge size_t and does the same.
    return CUIString(std::wstring_view(text_).substr(0, static_cast<std::size_t>(count)));
  }
  // Last position of ch, -1 when absent.
  int ReverseFind(wchar_t ch) const {
    const auto pos = text_.rfind(ch);
    // rfind's npos is turned into −1.
    return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
  }

 private:
  std::wstring text_;
};

}  // namespace DuiLib
