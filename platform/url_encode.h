// Percent-encoding of URL parts.
#pragma once
#include <string>
#include <string_view>

// Percent-encodes every byte except ASCII letters, digits and "-._~", with
// upper-case hexadecimal digits.
std::string UrlEncode(std::string_view text);
