// Private-profile (INI) files, as GetPrivateProfileString and
// WritePrivateProfileString treat them: "[section]" lines and "key=value"
// lines; section and key names compare without case and are trimmed, a
// value is trimmed and loses one pair of enclosing quotes; lines starting
// with ';' are comments; the first match wins. Files are ANSI (UTF-8) text;
// a write ends every line it touches with CR LF and replaces the whole file
// through a temporary file, so readers never see half a file. The folder of
// the file must exist.
#pragma once
#include <string>
#include <string_view>

#include "os/base/error.h"

namespace os {

// The value of key in section, at most size - 1 characters (size 0: empty),
// or default_value when the file, the section or the key is missing.
std::wstring GetPrivateProfileStringW(std::wstring_view section, std::wstring_view key, std::wstring_view default_value,
                                      DWORD size, std::wstring_view file);
std::string GetPrivateProfileStringA(std::string_view section, std::string_view key, std::string_view default_value,
                                     DWORD size, std::string_view file);

// The value's leading decimal digits (after an optional sign) as a number;
// 0 for a value without digits; default_value when the key is missing.
int GetPrivateProfileIntW(std::wstring_view section, std::wstring_view key, int default_value, std::wstring_view file);
int GetPrivateProfileIntA(std::string_view section, std::string_view key, int default_value, std::string_view file);

// Replaces the key's value, or adds the key at the end of its section, or
// adds the section at the end of the file (created when missing). False when
// the file cannot be written.
bool WritePrivateProfileStringW(std::wstring_view section, std::wstring_view key, std::wstring_view value,
                                std::wstring_view file);

}  // namespace os
