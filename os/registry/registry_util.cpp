// Helpers of the registry stand-in that have no Windows counterpart: value
// shortcuts, root names and the export text.
#include <fmt/format.h>
#include <fmt/xchar.h>

#include <vector>

#include "os/base/text.h"
#include "os/registry/registry.h"

namespace os {

// Provides one-call helpers for reading and writing registry values, maps root handles to and from
// their names, and renders a key tree as .reg export text. RegGetValue and RegPutValue each open
// or create the key, do one query or set, and close the key again. RegExportKey opens the start
// key and builds its full name from RegRootName and the sub-key path. It then calls ExportKey,
// which writes the key's values through ValueText and then recurses into each subkey, depth first.
// The caller's text is replaced only when the whole export succeeds. RegStringBytes turns wide
// text into UTF-16LE bytes through WideToUtf16le.
std::string RegStringBytes(std::wstring_view text) { return WideToUtf16le(text, true); }

// Returns nullopt when the key cannot be opened, when the value is missing, or when every attempt
// finds the value larger than the size just queried. The first query learns the size, and the
// second reads into a buffer of exactly that size.
std::optional<RegValue> RegGetValue(HKEY root, std::wstring_view sub_key, std::wstring_view name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, sub_key, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  std::optional<RegValue> out;
  // The value can change between the size query and the read; try again then.
  for (int attempt = 0; attempt < 4 && !out; ++attempt) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, name, &type, nullptr, &size) != ERROR_SUCCESS) break;
    std::string data(size, '\0');
    LONG rc = RegQueryValueExW(key, name, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    // ERROR_MORE_DATA means the value grew after the size query. The loop tries again, at most
    // four times in all, and out stays empty if every attempt hits this.
    if (rc == ERROR_MORE_DATA) continue;
    if (rc != ERROR_SUCCESS) break;
    // size now holds the bytes actually written, which may be fewer than the buffer holds.
    data.resize(size);
    out = RegValue{type, std::move(data)};
  }
  // The key is closed on every path once it was opened, including the breaks out of the loop.
  RegCloseKey(key);
  return out;
}

// RegCreateKeyExW opens the key if it already exists. The caller gets ERROR_SUCCESS or the first
// failing registry code, unchanged.
LONG RegPutValue(HKEY root, std::wstring_view sub_key, std::wstring_view name, DWORD type, std::string_view data) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExW(root, sub_key, KEY_WRITE, &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  rc = RegSetValueExW(key, name, type, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()));
  RegCloseKey(key);
  return rc;
}

// Any other handle gives an empty name. RegRootFromName accepts only the first three of these
// roots.
std::wstring RegRootName(HKEY root) {
  if (root == HKEY_LOCAL_MACHINE) return L"HKEY_LOCAL_MACHINE";
  if (root == HKEY_CURRENT_USER) return L"HKEY_CURRENT_USER";
  if (root == HKEY_CLASSES_ROOT) return L"HKEY_CLASSES_ROOT";
  if (root == HKEY_USERS) return L"HKEY_USERS";
  return {};
}

std::optional<HKEY> RegRootFromName(std::wstring_view name) {
  // Lowercasing makes the match case-insensitive, so "HKLM" and "hkey_local_machine" both give
  // HKEY_LOCAL_MACHINE. Any other text gives nullopt.
  std::wstring n = ToLowerW(name);
  if (n == L"hklm" || n == L"hkey_local_machine") return HKEY_LOCAL_MACHINE;
  if (n == L"hkcu" || n == L"hkey_current_user") return HKEY_CURRENT_USER;
  if (n == L"hkcr" || n == L"hkey_classes_root") return HKEY_CLASSES_ROOT;
  return std::nullopt;
}

namespace {

// Puts a backslash before each backslash and each double quote, so the text C:\a"b becomes
// "C:\\a\"b".
std::wstring Quote(std::wstring_view s) {
  std::wstring out = L"\"";
  for (wchar_t c : s) {
    if (c == L'\\' || c == L'"') out += L'\\';
    out += c;
  }
  out += L'"';
  return out;
}

// A REG_SZ that reads back as plain text: even size, one final NUL, no NUL
// inside.
std::optional<std::wstring> CleanString(const std::string& bytes) {
  // Example: "A" is stored as 41 00 00 00, which is two units with a final 0, so it gives the text
  // A. A lone 00 00 gives empty text. Odd or shorter sizes fall back to hex output in ValueText.
  if (bytes.size() < 2 || bytes.size() % 2 != 0) return std::nullopt;
  std::size_t units = bytes.size() / 2;
  // Builds each 16-bit unit from its byte pair, low byte first.
  auto unit = [&](std::size_t i) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[2 * i])) |
           (static_cast<unsigned>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8);
  };
  if (unit(units - 1) != 0) return std::nullopt;
  for (std::size_t i = 0; i + 1 < units; ++i)
    if (unit(i) == 0) return std::nullopt;
  // Decodes every unit except the final NUL.
  return Utf16leToWide(bytes.data(), bytes.size() - 2);
}

// Writes lowercase two-digit hex separated by commas: the bytes 0x01 0xAB give "01,ab". No bytes
// give empty text.
std::wstring HexBytes(const std::string& bytes) {
  std::wstring out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += L',';
    out += fmt::format(L"{:02x}", static_cast<unsigned>(static_cast<unsigned char>(bytes[i])));
  }
  return out;
}

// A REG_SZ that CleanString rejects falls through to the hex(type) form. A REG_DWORD of any size
// other than 4 bytes does too.
std::wstring ValueText(DWORD type, const std::string& data) {
  if (type == REG_SZ) {
    if (auto s = CleanString(data)) return Quote(*s);
  }
  if (type == REG_DWORD && data.size() == 4) {
    std::uint32_t v = 0;
    // The bytes are combined little-endian: 78 56 34 12 becomes 0x12345678 and prints as
    // dword:12345678.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(data[static_cast<std::size_t>(i)]);
    return fmt::format(L"dword:{:08x}", v);
  }
  if (type == REG_BINARY) return L"hex:" + HexBytes(data);
  // The type is printed in lowercase hex without padding.
  return fmt::format(L"hex({:x}):", type) + HexBytes(data);
}

// Writes "[full_name]", then one line per value, a blank line, and then every subkey block, so
// children follow their parent. Lines end in CRLF. Returns the first failing code, possibly after
// appending partial text.
LONG ExportKey(HKEY key, const std::wstring& full_name, std::wstring* text) {
  *text += L"[" + full_name + L"]\r\n";
  // One buffer serves both loops. name_len must be reset to its capacity before every call,
  // because each call overwrites it with the name's length.
  std::vector<wchar_t> name(16384);
  for (DWORD i = 0;; ++i) {
    DWORD name_len = static_cast<DWORD>(name.size());
    DWORD type = 0, size = 0;
    // This first call passes null data so that it only learns the value's size. The second call,
    // at 122, reads the bytes.
    LONG rc = RegEnumValueW(key, i, name.data(), &name_len, &type, nullptr, &size);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) return rc;
    std::wstring value_name(name.data(), name_len);
    std::string data(size, '\0');
    DWORD got = size;
    name_len = static_cast<DWORD>(name.size());
    rc = RegEnumValueW(key, i, name.data(), &name_len, &type, reinterpret_cast<BYTE*>(data.data()), &got);
    if (rc != ERROR_SUCCESS) return rc;
    data.resize(got);
    *text += (value_name.empty() ? std::wstring(L"@") : Quote(value_name)) + L"=" + ValueText(type, data) + L"\r\n";
  }
  *text += L"\r\n";
  for (DWORD i = 0;; ++i) {
    DWORD name_len = static_cast<DWORD>(name.size());
    LONG rc = RegEnumKeyExW(key, i, name.data(), &name_len);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) return rc;
    std::wstring sub(name.data(), name_len);
    HKEY child = nullptr;
    rc = RegOpenKeyExW(key, sub, 0, KEY_READ, &child);
    if (rc == ERROR_FILE_NOT_FOUND) continue;  // deleted meanwhile
    if (rc != ERROR_SUCCESS) return rc;
    // The recursion depth equals the depth of the tree. The child is closed before its result is
    // checked, so it is also closed on failure.
    rc = ExportKey(child, full_name + L"\\" + sub, text);
    RegCloseKey(child);
    if (rc != ERROR_SUCCESS) return rc;
  }
  return ERROR_SUCCESS;
}

}  // namespace

// Null text gives ERROR_INVALID_PARAMETER. Trailing backslashes are trimmed, so HKCU with
// "Software\X\" gives the header HKEY_CURRENT_USER\Software\X. An empty sub_key exports the root
// under its bare name.
LONG RegExportKey(HKEY root, std::wstring_view sub_key, std::wstring* text) {
  if (!text) return ERROR_INVALID_PARAMETER;
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExW(root, sub_key, 0, KEY_READ, &key);
  if (rc != ERROR_SUCCESS) return rc;
  std::wstring full = RegRootName(root);
  std::wstring sub(sub_key);
  while (!sub.empty() && sub.back() == L'\\') sub.pop_back();
  if (!sub.empty()) full += L"\\" + sub;
  std::wstring out = L"Windows Registry Editor Version 5.00\r\n\r\n";
  rc = ExportKey(key, full, &out);
  RegCloseKey(key);
  if (rc == ERROR_SUCCESS) *text = std::move(out);
  return rc;
}

}  // namespace os
