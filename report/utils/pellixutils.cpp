/*
 * Validates UTF-8 by RFC 3629 rules and builds guaranteed-valid text from it. Utf8String checks
 * its bytes before storing them and counts code points. MakeValidUtf8 returns valid input
 * unchanged and otherwise converts it through a code page, falling back to a fixed text. The file
 * also has thin null-tolerant UTF-8/wide wrappers and the one-line summary of a request that
 * LogRequest writes to the SDK log.
 */
#include "report/utils/pellixutils.h"

#include <fmt/format.h>

#include <stdexcept>

#include "report/utils/log/log.h"

namespace {

// Length of the sequence that starts at text[i], 0 when it is not valid.
std::size_t ValidSequenceLength(std::string_view text, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = at(i);
  // ASCII is a one-byte sequence.
  if (lead < 0x80) return 1;
  std::size_t follow = 0;
  // The default range for the first continuation byte. The lead cases below narrow it.
  unsigned char first_lo = 0x80, first_hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    follow = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    follow = 2;
    // E0 needs A0..BF next, which excludes overlong three-byte forms.
    if (lead == 0xE0) first_lo = 0xA0;
    // ED needs 80..9F next, which excludes the surrogates D800..DFFF.
    if (lead == 0xED) first_hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    follow = 3;
    // F0 needs 90..BF next, which excludes overlong four-byte forms.
    if (lead == 0xF0) first_lo = 0x90;
    // F4 needs 80..8F next, which caps the value at U+10FFFF.
    if (lead == 0xF4) first_hi = 0x8F;
  } else {
    return 0;  // 80..BF, C0, C1, F5..FF
  }
  // The remaining bytes, lead included, must be at least follow + 1. For example, "\xE2\x82" at i
  // = 0 has 2 <= 2, so it returns 0.
  if (text.size() - i <= follow) return 0;  // cut short by the end
  for (std::size_t k = 1; k <= follow; ++k) {
    const unsigned char b = at(i + k);
    // Only the first continuation byte uses the narrowed range, and the rest use 80..BF. For
    // example, "\xE2\x82\xAC" passes with length 3.
    const unsigned char lo = k == 1 ? first_lo : 0x80, hi = k == 1 ? first_hi : 0xBF;
    if (b < lo || b > hi) return 0;
  }
  return follow + 1;
}

std::uint64_t CountCodePoints(std::string_view text) {
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    // Steps by the lead byte alone, which is enough only because callers pass text already
    // validated. For example, "a\xC3\xA9" counts 2.
    i += (b & 0xF8) == 0xF0 ? 4 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xE0) == 0xC0 ? 2 : 1;
    ++n;
  }
  return n;
}

std::string CutAtNul(std::string text) {
  const auto nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = ValidSequenceLength(text, i);
    // One bad sequence anywhere rejects the whole text.
    if (n == 0) return false;
    i += n;
  }
  return true;
}

Utf8String::Utf8String(std::string_view bytes) { *this = bytes; }

Utf8String& Utf8String::operator=(std::string_view bytes) {
  // Validation comes before any assignment, so on a throw bytes_ and code_points_ keep their old
  // values.
  if (!IsValidUtf8(bytes)) throw std::invalid_argument("Invalid UTF-8 string\n");
  bytes_.assign(bytes);
  code_points_ = CountCodePoints(bytes_);
  return *this;
}

std::string MakeValidUtf8(std::string_view text, unsigned ansi_code_page) {
  if (text.empty() || IsValidUtf8(text)) return std::string(text);
  std::string converted;
  // CP_UTF8 takes the same AnsiToWide path as the ANSI page.
  if (ansi_code_page == os::CP_ACP || ansi_code_page == os::CP_UTF8) {
    converted = os::WideToUtf8(os::AnsiToWide(text));
  } else {
    // Any other page is named for iconv as "CP" plus its number, for example "CP1252".
    converted = os::CharsetToUtf8(text, fmt::format("CP{}", ansi_code_page).c_str());
  }
  converted = CutAtNul(std::move(converted));
  // A conversion that yields nothing, or yields invalid bytes, falls back to the fixed text.
  if (!converted.empty() && IsValidUtf8(converted)) return converted;
  return "Invalid UTF-8 String";
}

std::wstring SdkUtf8ToWide(const char* text, int length) {
  if (text == nullptr) return {};
  // A negative length measures up to the first NUL, and otherwise exactly length units are read.
  const std::string_view view = length < 0 ? std::string_view(text) : std::string_view(text, length);
  return os::Utf8ToWide(view);
}

std::string SdkWideToUtf8(const wchar_t* text, int length) {
  if (text == nullptr) return {};
  const std::wstring_view view = length < 0 ? std::wstring_view(text) : std::wstring_view(text, length);
  return os::WideToUtf8(view);
}

namespace utils {

std::string RequestLogLine(std::string_view tag, std::string_view event_code,
                           const std::map<std::string, std::string>& params, std::uint32_t report_count) {
  const auto value = [&](const char* key) {
    const auto it = params.find(key);
    // A missing key yields an empty view. A present key's view points into params and is used
    // before returning.
    return it == params.end() ? std::string_view() : std::string_view(it->second);
  };
  return fmt::format("{}, event_code={}, log_id={}, event_time={}, report_count={}", tag, event_code, value("log_id"),
                     value("event_time"), report_count);
}

void LogRequest(std::string_view tag, std::string_view event_code, const std::map<std::string, std::string>& params,
                std::uint32_t report_count) {
  // Returns before the line is formatted while the log is off.
  if (!Pellix::LogEnabled()) return;
  PELLIX_LOG(Pellix::kLogInfo, "utils::LogRequest") << RequestLogLine(tag, event_code, params, report_count);
}

}  // namespace utils
