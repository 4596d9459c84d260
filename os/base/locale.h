// The user's locale, as the layer answers locale queries: taken from the
// environment (LC_ALL, then LC_MESSAGES, then LANG; "en_US.UTF-8" is English,
// United States). "C", "POSIX" or nothing set is no locale: queries fail.
#pragma once
#include <string>

#include "os/base/error.h"

namespace os {

inline constexpr DWORD LOCALE_USER_DEFAULT = 0x0400;
inline constexpr DWORD LOCALE_SISO639LANGNAME = 0x0059;
inline constexpr DWORD LOCALE_SISO3166CTRYNAME = 0x005A;

// The item's text ("en", "US"); empty with ERROR_INVALID_PARAMETER for an
// unknown item or locale, ERROR_NOT_FOUND when the locale has no such part.
std::wstring GetLocaleInfoW(DWORD locale, DWORD type) noexcept;

}  // namespace os
