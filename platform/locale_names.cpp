/*
 * Reads the user's ISO language and country. Each part falls back to "DEFAULT_VALUE" when empty,
 * and an exception yields the fallback for the whole result.
 */
#include "platform/locale_names.h"

#include "os/base/locale.h"

std::wstring GetLocaleCountryCode() {
  try {
    std::wstring country = os::GetLocaleInfoW(os::LOCALE_USER_DEFAULT, os::LOCALE_SISO3166CTRYNAME);
    return country.empty() ? L"DEFAULT_VALUE" : country;
  } catch (...) {
    return L"DEFAULT_VALUE";
  }
}

std::wstring GetLocaleName() {
  try {
    std::wstring language = os::GetLocaleInfoW(os::LOCALE_USER_DEFAULT, os::LOCALE_SISO639LANGNAME);
    if (language.empty()) language = L"DEFAULT_VALUE";
    // The country brings its own fallback, so one unreadable part does not hide the other.
    return language + L"-" + GetLocaleCountryCode();
  } catch (...) {
    return L"DEFAULT_VALUE-DEFAULT_VALUE";
  }
}
