/*
 * Builds option command lines from sorted maps and splits URLs into a base and query parameters.
 * ReplaceAll does the escaping for both quoting functions.
 */
#include "platform/command_line.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <regex>

#include "os/base/text.h"
#include "platform/text_utils.h"

namespace {
// The search resumes after the inserted text, so a replacement that contains the search text is
// not replaced again. Example: "a\b" with "\" replaced by "\\" gives "a\\b" after one pass.
template <class Str, class View>
Str ReplaceAllT(View text, View search, View replacement) {
  Str result(text);
  if (search.empty()) return result;
  typename Str::size_type pos = 0;
  while ((pos = result.find(search.data(), pos, search.size())) != Str::npos) {
    result.replace(pos, search.size(), replacement.data(), replacement.size());
    pos += replacement.size();
  }
  return result;
}
}  // namespace

std::string ReplaceAll(std::string_view text, std::string_view search, std::string_view replacement) {
  return ReplaceAllT<std::string>(text, search, replacement);
}

std::wstring ReplaceAllW(std::wstring_view text, std::wstring_view search, std::wstring_view replacement) {
  return ReplaceAllT<std::wstring>(text, search, replacement);
}

std::wstring QuoteOptionValueUtf8(std::string_view value) {
  if (value.empty()) return L"\"\" ";
  // Backslashes are doubled before quotes are escaped, so the backslash added before a quote is
  // not doubled again. Example: a"b becomes "a\"b" followed by a blank.
  std::string v = ReplaceAll(value, "\\", "\\\\");
  v = ReplaceAll(v, "\"", "\\\"");
  return os::Utf8ToWide("\"" + v + "\" ");
}

std::wstring QuoteOptionValueW(std::wstring_view value) {
  if (value.empty()) return L"\"\" ";
  std::wstring v = ReplaceAllW(value, L"\\", L"\\\\");
  v = ReplaceAllW(v, L"\"", L"\\\"");
  return L"\"" + v + L"\" ";
}

std::wstring BuildOptionCommandLineW(const std::map<std::string, std::string>& options) {
  std::wstring out;
  for (const auto& [key, value] : options) {
    out += os::Utf8ToWide(fmt::format("--{} ", key));
    out += QuoteOptionValueUtf8(value);
  }
  return out;
}

std::wstring BuildOptionCommandLineA(const std::map<std::wstring, std::wstring>& options) {
  std::wstring out;
  for (const auto& [key, value] : options) {
    out += fmt::format(L"--{} ", key);
    out += QuoteOptionValueW(value);
  }
  return out;
}

UrlQuery ParseUrlQuery(std::string_view url) {
  static const std::regex kBase("(.+)\\?", std::regex::ECMAScript);
  static const std::regex kParam("([^?&]+)=([^?&]*)", std::regex::ECMAScript);
  UrlQuery out;
  std::string text(url);
  std::smatch m;
  if (std::regex_search(text, m, kBase)) out.base = m[1].str();
  std::string rest = text;
  while (std::regex_search(rest, m, kParam)) {
    out.params[m[1].str()] = m[2].str();
    rest = m.suffix().str();
  }
  return out;
}
