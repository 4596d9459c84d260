// The user's locale as ISO names. Never throws.
#pragma once
#include <string>

// ISO 3166 country of the user's locale ("US"), or "DEFAULT_VALUE".
std::wstring GetLocaleCountryCode();
// ISO 639 language, "-", country ("en-US"); a part that cannot be read is
// "DEFAULT_VALUE".
std::wstring GetLocaleName();
