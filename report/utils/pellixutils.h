// Text routines of the analytics SDK: every parameter value it sends is
// valid UTF-8, and one log line describes a request at each step of its life.
//
// Valid UTF-8 here is the strict form (RFC 3629): no overlong forms, so the
// lead bytes C0 and C1 are invalid ("\xC0\x80" is not a NUL in disguise), no
// surrogates (ED A0..BF), nothing above U+10FFFF (F4 90.., F5..FF), no cut
// sequence at the end. The JSON writer of the request store accepts exactly
// this, so no value that passes here can make it throw.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "os/base/text.h"

// A text that is always valid UTF-8, with its number of code points.
class Utf8String {
 public:
  Utf8String() = default;
  // Throws std::invalid_argument("Invalid UTF-8 string\n") for bytes that are
  // not valid UTF-8.
  explicit Utf8String(std::string_view bytes);
  // As the constructor; on failure the previous bytes stay.
  Utf8String& operator=(std::string_view bytes);

  const std::string& bytes() const { return bytes_; }
  std::uint64_t code_points() const { return code_points_; }

 private:
  std::string bytes_;
  std::uint64_t code_points_ = 0;
};

// True when every sequence of the text is valid UTF-8 (the empty text is).
bool IsValidUtf8(std::string_view text);

// The text itself when it is valid UTF-8; otherwise the bytes read in the
// given code page (the machine's ANSI code page by default; another page by
// number, e.g. 1252, through its iconv name "CP<n>"), cut at the first NUL;
// when that gives nothing valid, "Invalid UTF-8 String".
//   "\xE9", page 1252 -> "\xC3\xA9"      "\xC0\x80" -> converted, never kept
std::string MakeValidUtf8(std::string_view text, unsigned ansi_code_page = os::CP_ACP);

// The SDK's own conversions; a negative length reads up to the first zero.
std::wstring SdkUtf8ToWide(const char* text, int length = -1);
std::string SdkWideToUtf8(const wchar_t* text, int length = -1);

namespace utils {

// "<tag>, event_code=<code>, log_id=<params["log_id"]>, event_time=
// <params["event_time"]>, report_count=<n>"; a missing parameter is empty.
std::string RequestLogLine(std::string_view tag, std::string_view event_code,
                           const std::map<std::string, std::string>& params, std::uint32_t report_count);
// Writes RequestLogLine at Info level to the SDK log, function name
// "utils::LogRequest" (nothing while the SDK log is off).
void LogRequest(std::string_view tag, std::string_view event_code, const std::map<std::string, std::string>& params,
                std::uint32_t report_count);

}  // namespace utils
