/*
 * Converts by hand between UTF-8, wide (UTF-32) text, UTF-16 units and UTF-16LE bytes; other
 * charsets go through iconv. Case is folded for name comparison. Decoding goes through DecodeUtf8
 * and encoding through AppendUtf8, and both turn anything malformed or out of range into the
 * replacement character, so every conversion returns a whole string instead of failing. WideToUtf8
 * joins surrogate pairs found in wide text, and WideToUtf16 passes lone surrogates through.
 * FoldChar handles ASCII directly and sends other characters to a C.UTF-8 locale that is made on
 * first use.
 */
#include "os/base/text.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <cerrno>
#include <vector>

namespace os {
namespace {

// A Unicode scalar value: at most U+10FFFF and not a surrogate. Both the encoder and the decoder
// check against it, so neither writes nor yields an encoded surrogate.
bool IsValidScalar(char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

void AppendUtf8(std::string& out, char32_t c) {
  // Replacing invalid values first means the branches below only see scalars, so a four-byte lead
  // stays within 0xF0 to 0xF4.
  if (!IsValidScalar(c)) c = kReplacementChar;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // Example: U+00E9 becomes 0xC3 (0xC0|0x03) and 0xA9 (0x80|0x29).
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Decodes one UTF-8 sequence at text[i]; advances i. Malformed input yields
// U+FFFD and consumes the maximal invalid prefix (at least one byte).
char32_t DecodeUtf8(std::string_view text, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len;
  char32_t c;
  char32_t min;
  // Leads 0xC0 and 0xC1 fall to the else branch, because they could only start overlong two-byte
  // forms. Leads 0xF5 and above would exceed U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    c = b0 & 0x1F;
    min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    c = b0 & 0x0F;
    min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    c = b0 & 0x07;
    min = 0x10000;
  } else {
    ++i;
    return kReplacementChar;
  }
  // Each continuation byte adds six bits. A missing or non-continuation byte stops at j without
  // being consumed, so the next call starts there. Example: for E2 82 'A' the first call consumes
  // two bytes and yields U+FFFD, then 'A' decodes on its own.
  std::size_t j = i + 1;
  for (int k = 1; k < len; ++k, ++j) {
    if (j >= text.size()) {
      i = j;
      return kReplacementChar;
    }
    const auto b = static_cast<unsigned char>(text[j]);
    if ((b & 0xC0) != 0x80) {
      i = j;
      return kReplacementChar;
    }
    c = (c << 6) | (b & 0x3F);
  }
  i = j;
  // Overlong and surrogate forms are caught only after the whole sequence is read, so all their
  // bytes are consumed. Example: E0 80 80 gives c = 0, which is below 0x800, so three bytes yield
  // one U+FFFD.
  if (c < min || !IsValidScalar(c)) return kReplacementChar;
  return c;
}

locale_t Utf8Locale() {
  static locale_t loc = [] {
    // Made once and never freed. If C.UTF-8 is unavailable, newlocale returns 0 and FoldChar
    // leaves non-ASCII characters unchanged.
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}

wchar_t FoldChar(wchar_t c) {
  // ASCII is folded without the locale, so A to Z always lower even when the locale is missing.
  if (c < 0x80) return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
  locale_t loc = Utf8Locale();
  return loc ? static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), loc)) : c;
}

}  // namespace

std::wstring Utf8ToWide(std::string_view text) {
  std::wstring out;
  // text.size() is an upper bound, because each decode consumes at least one byte and yields one
  // wide character.
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) out.push_back(static_cast<wchar_t>(DecodeUtf8(text, i)));
  return out;
}

std::string WideToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<char32_t>(text[i]);
    // A UTF-16 surrogate pair carried in wide text is joined.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
      auto lo = static_cast<char32_t>(text[i + 1]);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. An unpaired surrogate
        // is not joined, and AppendUtf8 turns it into U+FFFD.
        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
        ++i;
      }
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::wstring AnsiToWide(std::string_view text) { return Utf8ToWide(text); }
std::string WideToAnsi(std::wstring_view text) { return WideToUtf8(text); }

std::u16string WideToUtf16(std::wstring_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    auto c = static_cast<char32_t>(wc);
    if (c >= 0xD800 && c <= 0xDFFF) {
      // Lone surrogates pass through unchanged so UTF-16 data round-trips.
      out.push_back(static_cast<char16_t>(c));
    } else if (c > 0x10FFFF) {
      // Values beyond U+10FFFF have no UTF-16 form and become one replacement unit.
      out.push_back(static_cast<char16_t>(kReplacementChar));
    } else if (c >= 0x10000) {
      c -= 0x10000;
      // Example: U+1F600 minus 0x10000 is 0xF600, which gives D83D (0xD800+0x3D) and DE00
      // (0xDC00+0x200).
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::wstring Utf16ToWide(std::u16string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // Unlike WideToUtf16, this replaces lone surrogates: a high surrogate without a following low
    // one and a stray low one each become U+FFFD.
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
      } else {
        c = kReplacementChar;
      }
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      c = kReplacementChar;
    }
    out.push_back(static_cast<wchar_t>(c));
  }
  return out;
}

std::string WideToUtf16le(std::wstring_view text, bool with_nul) {
  std::u16string u = WideToUtf16(text);
  // The NUL unit is appended before the byte copy, so it is written as two zero bytes like any
  // other unit.
  if (with_nul) u.push_back(u'\0');
  std::string out;
  out.resize(u.size() * 2);
  for (std::size_t i = 0; i < u.size(); ++i) {
    out[2 * i] = static_cast<char>(u[i] & 0xFF);
    out[2 * i + 1] = static_cast<char>(u[i] >> 8);
  }
  return out;
}

std::wstring Utf16leToWide(const void* data, std::size_t bytes) {
  const auto* p = static_cast<const unsigned char*>(data);
  std::u16string u;
  u.resize(bytes / 2);
  // Each unit is built low byte first from its two bytes.
  for (std::size_t i = 0; i < u.size(); ++i) u[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
  return Utf16ToWide(u);
}

std::string CharsetToUtf8(std::string_view text, const char* charset) {
  if (text.empty()) return {};
  iconv_t cd = iconv_open("UTF-8", charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  std::string out;
  std::vector<char> buf(4096);
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  while (in_left > 0) {
    char* o = buf.data();
    size_t o_left = buf.size();
    // Output is drained through the 4096-byte buffer. Whatever was converted is appended before
    // the result is checked, and E2BIG only means the buffer filled, so iconv is called again from
    // where it stopped.
    size_t r = iconv(cd, &in, &in_left, &o, &o_left);
    out.append(buf.data(), buf.size() - o_left);
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // Invalid or incomplete sequence: one replacement character, skip a byte.
      out.append("\xEF\xBF\xBD");
      ++in;
      --in_left;
    }
  }
  iconv_close(cd);
  return out;
}

std::wstring ToLowerW(std::wstring_view text) {
  std::wstring out(text);
  // Unlike ToLowerA, non-ASCII characters are folded here too, through the locale.
  for (auto& c : out) c = FoldChar(c);
  return out;
}

std::string ToLowerA(std::string_view text) {
  std::string out(text);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
  // FoldChar maps one character to one, so texts of different length can never match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldChar(a[i]) != FoldChar(b[i])) return false;
  return true;
}

// Builds two lowered copies, where EqualsNoCase compares in place.
bool EqualsNoCaseA(std::string_view a, std::string_view b) { return ToLowerA(a) == ToLowerA(b); }

}  // namespace os
