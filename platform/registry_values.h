// Typed registry values of the installer: reads and writes with their
// defaults, value deletion and key-tree deletion. None of them throws for a
// missing key or value: reads give the caller's default, writes give false.
//
// Every read opens its key with KEY_READ | KEY_WOW64_64KEY. Every write
// opens with KEY_WRITE, else creates the key (KEY_READ | KEY_WRITE), else
// tries to open it for writing once more. Registry settings of the product
// are REG_SZ or REG_QWORD only.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "os/registry/registry.h"

// The text of a REG_SZ or REG_EXPAND_SZ value (not expanded). The default
// when the value is missing, of another type, shorter than one character,
// of odd size or without a final NUL; one NUL alone reads as "".
std::wstring RegReadString(os::HKEY root, std::wstring_view sub_key, std::wstring_view name,
                           std::wstring_view default_value);
// A REG_QWORD value; the default for anything else (REG_DWORD included).
std::uint64_t RegReadQword(os::HKEY root, std::wstring_view sub_key, std::wstring_view name,
                           std::uint64_t default_value);
// Writes REG_SZ with its NUL ((length + 1) * 2 bytes). An empty name writes
// the default value; an empty name with an empty value only makes sure the
// key exists.
bool RegWriteString(os::HKEY root, std::wstring_view sub_key, std::wstring_view name, std::wstring_view value);
bool RegWriteQword(os::HKEY root, std::wstring_view sub_key, std::wstring_view name, std::uint64_t value);
// Deletes one value. True also when the key or the value does not exist.
bool RegDeleteValue(os::HKEY root, std::wstring_view sub_key, std::wstring_view name);
// True when HKLM\sub_key holds a REG_QWORD of that name.
bool HklmQwordValueExists(std::wstring_view sub_key, std::wstring_view name);
// Deletes the key with everything below it, depth first. True also when the
// key does not exist.
bool DeleteRegKeyTree(os::HKEY root, std::wstring_view sub_key);
