/*
 * Implements CUIString with data_ pointing either at the inline buffer_ or at a malloc'ed block,
 * told apart by OnHeap. Assign and Append are the two writers the other members build on; each
 * frees an old block only after the new text is in place, and an allocation failure throws
 * std::bad_alloc before the string changes. No length is stored: GetLength and the range checks
 * measure with wcslen on each call.
 */
#include "ui/base/ui_string.h"

#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <new>

#include "ui/base/ui_format.h"

namespace DuiLib {
namespace {

// Throws rather than returning null, so callers never see a null block and keep their old storage.
wchar_t* AllocateUnits(std::size_t count) {
  auto* block = static_cast<wchar_t*>(std::malloc(count * sizeof(wchar_t)));
  if (!block) throw std::bad_alloc();
  return block;
}

constexpr std::size_t kMaxInline = CUIString::kMaxInlineLength;

// Folds only ASCII A-Z; CompareNoCase and MakeLower share this rule.
wchar_t FoldAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + (L'a' - L'A')) : c; }

}  // namespace

CUIString::CUIString() : data_(buffer_) { buffer_[0] = L'\0'; }

CUIString::CUIString(wchar_t ch) : data_(buffer_) {
  buffer_[0] = ch;
  buffer_[1] = L'\0';
}

CUIString::CUIString(const wchar_t* text, int length) : data_(buffer_) {
  buffer_[0] = L'\0';
  Assign(text, length);
}

// data_ must point at this object's own buffer_ before Assign, never at other's storage.
CUIString::CUIString(const CUIString& other) : data_(buffer_) {
  buffer_[0] = L'\0';
  Assign(other.data_);
}

CUIString::~CUIString() {
  if (OnHeap()) std::free(data_);
}

void CUIString::Assign(const wchar_t* text, int length) {
  if (!text) text = L"";
  // Copying stops early at a NUL in the source, so only the units up to it
  // count.
  const std::size_t n = length < 0 ? std::wcslen(text) : wcsnlen(text, static_cast<std::size_t>(length));
  // Up to 62 units stay inline even when the string was on the heap, so shortening a long text
  // frees its block.
  if (n <= kMaxInline) {
    // wmemmove: the text may lie inside the inline buffer or the heap block,
    // which is freed only after the copy.
    std::wmemmove(buffer_, text, n);
    buffer_[n] = L'\0';
    if (OnHeap()) std::free(data_);
    data_ = buffer_;
  } else if (OnHeap() && std::wcslen(data_) >= n) {
    std::wmemmove(data_, text, n);
    data_[n] = L'\0';
  } else {
    // Longer text that does not fit the current block gets a fresh block of n + 1 units.
    wchar_t* block = AllocateUnits(n + 1);
    std::wmemcpy(block, text, n);
    block[n] = L'\0';
    if (OnHeap()) std::free(data_);
    data_ = block;
  }
}

void CUIString::Append(const wchar_t* text) {
  if (!text) return;
  const std::size_t current = std::wcslen(data_);
  const std::size_t added = std::wcslen(text);
  const std::size_t n = current + added;
  // A short result stays in buffer_; a string coming back from the heap first copies its current
  // text into buffer_.
  if (n <= kMaxInline) {
    // The text may be this string's own: take it before the storage moves.
    wchar_t tail[kInlineSize];
    std::wmemcpy(tail, text, added);
    if (OnHeap()) {
      std::wmemcpy(buffer_, data_, current);
      std::free(data_);
      data_ = buffer_;
    }
    std::wmemcpy(buffer_ + current, tail, added);
    buffer_[n] = L'\0';
    return;
  }
  // A new block is filled before the old one is freed, so appending the
  // string to itself reads live memory.
  wchar_t* block = AllocateUnits(n + 1);
  std::wmemcpy(block, data_, current);
  std::wmemcpy(block + current, text, added);
  block[n] = L'\0';
  if (OnHeap()) std::free(data_);
  data_ = block;
}

CUIString& CUIString::operator=(const CUIString& other) {
  if (this != &other) Assign(other.data_);
  return *this;
}

CUIString& CUIString::operator=(const wchar_t* text) {
  Assign(text);
  return *this;
}

CUIString& CUIString::operator+=(const CUIString& other) {
  Append(other.data_);
  return *this;
}

CUIString& CUIString::operator+=(const wchar_t* text) {
  Append(text);
  return *this;
}

CUIString& CUIString::operator+=(wchar_t ch) {
  const wchar_t text[2] = {ch, L'\0'};
  Append(text);
  return *this;
}

CUIString CUIString::operator+(const CUIString& other) const {
  CUIString result(*this);
  result.Append(other.data_);
  return result;
}

int CUIString::Compare(const wchar_t* text) const { return std::wcscmp(data_, text ? text : L""); }

int CUIString::CompareNoCase(const wchar_t* text) const {
  if (!text) text = L"";
  const wchar_t* a = data_;
  for (;; ++a, ++text) {
    const wchar_t ca = FoldAscii(*a);
    const wchar_t cb = FoldAscii(*text);
    // Compares folded units, so L"_" sorts before L"A" here (0x5F against 'a', 0x61), though
    // wcscmp puts it after (0x5F against 0x41).
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == L'\0') return 0;
  }
}

int CUIString::GetLength() const { return static_cast<int>(std::wcslen(data_)); }

void CUIString::Empty() {
  if (OnHeap()) std::free(data_);
  data_ = buffer_;
  buffer_[0] = L'\0';
}

wchar_t CUIString::GetAt(int index) const {
  if (index < 0 || index >= GetLength()) return L'\0';
  return data_[index];
}

void CUIString::SetAt(int index, wchar_t ch) {
  if (index < 0 || index >= GetLength()) return;
  data_[index] = ch;
}

int CUIString::Find(const wchar_t* sub, int start) const {
  if (!sub) return -1;
  const int length = GetLength();
  // start equal to length is allowed and searches the empty tail, so an empty sub is then found at
  // length.
  if (start != 0 && (start < 1 || start > length)) return -1;
  const wchar_t* hit = std::wcsstr(data_ + start, sub);
  return hit ? static_cast<int>(hit - data_) : -1;
}

int CUIString::Find(wchar_t ch, int start) const {
  const int length = GetLength();
  if (start != 0 && (start < 1 || start >= length)) return -1;
  // wcschr also matches the terminator, so a NUL ch is found at the length.
  const wchar_t* hit = std::wcschr(data_ + start, ch);
  return hit ? static_cast<int>(hit - data_) : -1;
}

int CUIString::ReverseFind(wchar_t ch) const {
  // As with Find, searching for NUL gives the length.
  const wchar_t* hit = std::wcsrchr(data_, ch);
  return hit ? static_cast<int>(hit - data_) : -1;
}

CUIString CUIString::Left(int n) const {
  const int length = GetLength();
  if (n < 0) n = 0;
  if (n > length) n = length;
  return CUIString(data_, n);
}

CUIString CUIString::Right(int n) const {
  const int length = GetLength();
  if (n <= 0) return CUIString();
  if (n > length) n = length;
  return CUIString(data_ + length - n, n);
}

CUIString CUIString::Mid(int start, int n) const {
  const int length = GetLength();
  if (start < 0 || start > length) return CUIString();
  // Mid(2) of L"hello" is L"llo"; Mid(5) is empty, and Mid(6) is empty too through the first
  // check.
  if (n < 0 || n > length - start) n = length - start;
  return CUIString(data_ + start, n);
}

int CUIString::Replace(const wchar_t* from, const wchar_t* to) {
  if (!from || !*from) return 0;
  // Copies: either text may point into this string.
  const CUIString old_text(from);
  const CUIString new_text(to);
  const int from_length = old_text.GetLength();
  const int to_length = new_text.GetLength();
  int count = 0;
  // Each search restarts past the inserted text: L"aaa" with "a" to "ba" becomes L"baaa",
  // L"babaa", then L"bababa", 3 replacements. The restart index never passes the new length, since
  // i + from_length lay within the old one.
  for (int i = Find(old_text.data_, 0); i >= 0; i = Find(old_text.data_, i + to_length)) {
    CUIString replaced = Left(i);
    replaced += new_text;
    replaced += Mid(i + from_length);
    *this = replaced;
    ++count;
  }
  return count;
}

void CUIString::MakeLower() {
  for (wchar_t* p = data_; *p; ++p) *p = FoldAscii(*p);
}

void CUIString::TrimLeft() {
  int skipped = 0;
  while (data_[skipped] && std::iswspace(static_cast<wint_t>(data_[skipped]))) ++skipped;
  // Assign copies from inside this string, which it supports; a text of only white space becomes
  // empty.
  if (skipped > 0) Assign(data_ + skipped, GetLength() - skipped);
}

void CUIString::TrimRight() {
  // run marks the start of the current white-space run and is reset by any other character, so at
  // the end it marks the trailing run, cut off with a NUL in place.
  wchar_t* run = nullptr;
  for (wchar_t* p = data_; *p; ++p) {
    if (std::iswspace(static_cast<wint_t>(*p))) {
      if (!run) run = p;
    } else {
      run = nullptr;
    }
  }
  if (run) *run = L'\0';
}

void CUIString::Trim() {
  TrimLeft();
  TrimRight();
}

int CUIString::Format(const wchar_t* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const int result = InnerFormat(fmt, args);
  va_end(args);
  return result;
}

int CUIString::InnerFormat(const wchar_t* fmt, va_list args) {
  const auto text = FormatWideV(fmt, args);
  // The length is returned as int, so longer output is refused and the string emptied.
  if (!text || text->size() > 0x7FFFFFFF) {
    Empty();
    return -1;
  }
  Assign(text->c_str(), static_cast<int>(text->size()));
  return static_cast<int>(text->size());
}

int CUIString::FormatShort(const wchar_t* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const auto text = FormatWideV(fmt, args);
  va_end(args);
  if (!text) {
    Empty();
    return -1;
  }
  // 63 units, the most a 64-unit buffer holds with its NUL; a 70-unit result keeps its first 63
  // and returns -1.
  constexpr std::size_t kRoom = kInlineSize - 1;
  if (text->size() > kRoom) {
    Assign(text->c_str(), static_cast<int>(kRoom));
    return -1;
  }
  Assign(text->c_str(), static_cast<int>(text->size()));
  return static_cast<int>(text->size());
}

}  // namespace DuiLib
