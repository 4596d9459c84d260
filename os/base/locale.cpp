/*
 * Answers language and country queries from the first non-empty of LC_ALL, LC_MESSAGES and LANG,
 * split into language and country parts and case-normalised.
 */
#include "os/base/locale.h"

#include <cstdlib>
#include <string_view>

#include "os/base/text.h"

namespace os {
namespace {

// "ll_CC.charset@modifier" -> {ll, CC}; nothing for C/POSIX/empty.
bool SplitLocale(std::string_view name, std::string* language, std::string* country) {
  // Charset and modifier are dropped first: "en_US.UTF-8@euro" becomes "en_US".
  std::size_t end = name.find_first_of(".@");
  if (end != std::string_view::npos) name = name.substr(0, end);
  if (name.empty() || name == "C" || name == "POSIX") return false;
  std::size_t sep = name.find_first_of("_-");
  *language = std::string(name.substr(0, sep));
  *country = sep == std::string_view::npos ? std::string() : std::string(name.substr(sep + 1));
  for (char c : *language)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  for (char c : *country)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  // A name such as "_US" has no language and is refused.
  return !language->empty();
}

const char* UserLocaleName() {
  // The first set variable wins even when it is C, so LC_ALL=C hides a valid LANG.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return v;
  }
  return "";
}

}  // namespace

std::wstring GetLocaleInfoW(DWORD /*locale*/, DWORD type) noexcept {
  try {
    std::string language, country;
    if (!SplitLocale(UserLocaleName(), &language, &country) ||
        (type != LOCALE_SISO639LANGNAME && type != LOCALE_SISO3166CTRYNAME)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return {};
    }
    std::string out;
    if (type == LOCALE_SISO639LANGNAME) {
      // ASCII case change by 32: "EN" gives "en", and below, the country "us" gives "US".
      for (char c : language) out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    } else {
      for (char c : country) out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      // A locale such as "de" has no country part.
      if (out.empty()) {
        SetLastError(ERROR_NOT_FOUND);
        return {};
      }
    }
    return Utf8ToWide(out);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return {};
  }
}

}  // namespace os
