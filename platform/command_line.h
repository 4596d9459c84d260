// Option command lines for the programs the installer starts, and the URL
// query parser.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

// Every occurrence of search replaced; the search resumes after the inserted
// text. An empty search text leaves the text unchanged.
std::string ReplaceAll(std::string_view text, std::string_view search, std::string_view replacement);
std::wstring ReplaceAllW(std::wstring_view text, std::wstring_view search, std::wstring_view replacement);

// The value in double quotes with every backslash doubled and every quote
// escaped, followed by one blank.
std::wstring QuoteOptionValueUtf8(std::string_view value);
std::wstring QuoteOptionValueW(std::wstring_view value);

// "--key "value" " for every entry in key order.
std::wstring BuildOptionCommandLineW(const std::map<std::string, std::string>& options);
std::wstring BuildOptionCommandLineA(const std::map<std::wstring, std::wstring>& options);

struct UrlQuery {
  std::string base;
  std::unordered_map<std::string, std::string> params;
};

UrlQuery ParseUrlQuery(std::string_view url);
