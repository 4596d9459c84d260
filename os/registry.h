// The machine's registry: hives HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER and
// HKEY_CLASSES_ROOT kept in SQLite under the machine root, shared by every
// process of the machine. Windows semantics and error codes (LONG results).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "os/error.h"

namespace os {

using LONG = std::int32_t;
using REGSAM = std::uint32_t;
using BYTE = std::uint8_t;

struct RegKeyObject;
using HKEY = RegKeyObject*;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u));
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000003u));

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

LONG RegOpenKeyExW(HKEY key, std::wstring_view sub_key, DWORD options, REGSAM sam, HKEY* result);
LONG RegCreateKeyExW(HKEY key, std::wstring_view sub_key, REGSAM sam, HKEY* result, DWORD* disposition);
// data may be null to ask for type and size; ERROR_MORE_DATA (size set) when
// the buffer is too small. name empty = the default value.
LONG RegQueryValueExW(HKEY key, std::wstring_view name, DWORD* type, BYTE* data, DWORD* size);
LONG RegSetValueExW(HKEY key, std::wstring_view name, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteValueW(HKEY key, std::wstring_view name);
// Deletes a key without sub-keys.
LONG RegDeleteKeyExW(HKEY key, std::wstring_view sub_key, REGSAM sam);
// Deletes a key with all it contains (empty sub_key: the contents of key).
LONG RegDeleteTreeW(HKEY key, std::wstring_view sub_key);
// name_len: in, the buffer's size in characters; out, the name's length.
LONG RegEnumKeyExW(HKEY key, DWORD index, wchar_t* name, DWORD* name_len);
LONG RegEnumValueW(HKEY key, DWORD index, wchar_t* name, DWORD* name_len, DWORD* type, BYTE* data,
                   DWORD* data_size);
LONG RegCloseKey(HKEY key);

}  // namespace os
