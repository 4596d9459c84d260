// The machine's registry: hives HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER and
// HKEY_CLASSES_ROOT kept in SQLite under the machine root, shared by every
// process of the machine. Windows semantics and error codes (LONG results).
//
// Storage: <machine root>/registry.db (WAL, long busy time-out); every change
// is one transaction, so processes that write at once never lose a change.
// Another machine root has a registry of its own. The database file is a
// shared object of the machine (os/base/security.h: owner and group only).
//
// Keys and values: names compare without case (and keep the case they were
// made with); the empty value name is the key's default value; a value is a
// type and raw bytes, stored as given. String types (REG_SZ, REG_EXPAND_SZ,
// REG_MULTI_SZ) hold UTF-16LE bytes as on Windows, so a caller writes the
// terminating NUL itself (RegStringBytes) and a reader can meet odd sizes or
// a missing NUL. Sub-keys enumerate in name order, values in the order they
// were first set.
//
// Access: a handle allows what it was opened for (KEY_READ, KEY_WRITE, ...;
// KEY_WOW64_64KEY and KEY_WOW64_32KEY are accepted and change nothing: there
// is one view). Anything that changes HKEY_LOCAL_MACHINE (opening with write
// rights, creating keys, setting or deleting values and keys) needs
// elevation (os::IsElevated: euid 0 or the test switch) and fails with
// ERROR_ACCESS_DENIED otherwise. A handle whose key was deleted (by any
// process) gives ERROR_KEY_DELETED.
//
// HKEY_CURRENT_USER is the hive of the session user (os::UserName), so that
// it goes with the user's known folders.
//
// HKEY_CLASSES_ROOT merges HKLM\Software\Classes and HKCU\Software\Classes
// key by key, by this rule:
//   - a key named through HKEY_CLASSES_ROOT (opened, queried, deleted) is the
//     HKCU\Software\Classes key of that path when it exists, else the
//     HKLM\Software\Classes key; the classes root itself is the user's;
//   - creating a key that exists in neither makes it under HKLM when the
//     caller is elevated, else under HKCU (the user's own registration);
//   - enumerating the sub-keys of a key opened through HKEY_CLASSES_ROOT
//     lists the names of both hives once each; values are those of the key
//     the rule picked.
// HKEY_USERS is not offered (ERROR_INVALID_HANDLE).
//
// Every committed change moves the registry's change stamp
// (os/registry/change_stamp.h), by which readers in any process may keep
// what they read until the registry changes.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "os/base/error.h"
#include "os/base/scoped.h"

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
LONG RegEnumValueW(HKEY key, DWORD index, wchar_t* name, DWORD* name_len, DWORD* type, BYTE* data, DWORD* data_size);
LONG RegCloseKey(HKEY key);
// Owns an opened key (never a predefined root) and closes it with RegCloseKey.
using ScopedKey = Scoped<HKEY, RegCloseKey>;
// RegDeleteKeyExW without a view.
LONG RegDeleteKeyW(HKEY key, std::wstring_view sub_key);

// Helpers of the layer (no Windows counterpart).

// The REG_SZ bytes of a text: UTF-16LE with its terminating NUL.
std::string RegStringBytes(std::wstring_view text);

struct RegValue {
  DWORD type = REG_NONE;
  std::string data;  // raw bytes
};
// Reads one value (opened with KEY_READ); nothing when the key or the value
// is missing or cannot be read.
std::optional<RegValue> RegGetValue(HKEY root, std::wstring_view sub_key, std::wstring_view name);
// Creates the key when needed and sets the value; a Windows error code.
LONG RegPutValue(HKEY root, std::wstring_view sub_key, std::wstring_view name, DWORD type, std::string_view data);

// The key and everything below it in the text form of a registry export
// file ("Windows Registry Editor Version 5.00", [full key] sections,
// "name"=value lines with dword:, hex(b):, hex(2): and so on, lines ended
// by CRLF). ERROR_FILE_NOT_FOUND when the key does not exist.
LONG RegExportKey(HKEY root, std::wstring_view sub_key, std::wstring* text);
// The name of a predefined root ("HKEY_CURRENT_USER"), empty for others.
std::wstring RegRootName(HKEY root);
// Parses "HKLM", "HKEY_LOCAL_MACHINE", "HKCU", "HKCR" ... (any case);
// nothing for other text.
std::optional<HKEY> RegRootFromName(std::wstring_view name);

}  // namespace os
