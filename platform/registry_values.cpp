/*
 * Provides typed registry reads and writes and recursive key deletion. Each call takes the
 * impersonation guard, opens one key, acts on it and closes it. Reads use the 64-bit view and fall
 * back to the caller's default. Quad words move as 8 little-endian bytes, and strings must end in
 * a UTF-16 NUL. Writes open or create their key through OpenForWrite, and deletions treat a
 * missing key or value as already done.
 */
#include "platform/registry_values.h"

#include <optional>
#include <set>
#include <vector>

#include "os/base/text.h"
#include "platform/console_user.h"

namespace {

constexpr os::REGSAM kReadAccess = os::KEY_READ | os::KEY_WOW64_64KEY;

bool IsStringType(os::DWORD type) { return type == os::REG_SZ || type == os::REG_EXPAND_SZ; }

// Opens for writing, else creates, else opens for writing once more.
os::HKEY OpenForWrite(os::HKEY root, std::wstring_view sub_key) {
  os::HKEY key = nullptr;
  if (os::RegOpenKeyExW(root, sub_key, 0, os::KEY_WRITE, &key) == os::ERROR_SUCCESS) return key;
  if (os::RegCreateKeyExW(root, sub_key, os::KEY_READ | os::KEY_WRITE, &key, nullptr) == os::ERROR_SUCCESS) return key;
  if (os::RegOpenKeyExW(root, sub_key, 0, os::KEY_WRITE, &key) == os::ERROR_SUCCESS) return key;
  return nullptr;
}

// A REG_QWORD value (stored little-endian); nothing when the key or the
// value is missing or the value has another type.
std::optional<std::uint64_t> ReadQword(os::HKEY root, std::wstring_view sub_key, std::wstring_view name) {
  ConsoleUserImpersonation guard = ImpersonateConsoleUserForHive(root);
  os::HKEY key = nullptr;
  if (os::RegOpenKeyExW(root, sub_key, 0, kReadAccess, &key) != os::ERROR_SUCCESS) return std::nullopt;
  // Zero-filled so a short stored value keeps 0 in its upper bytes.
  os::BYTE buffer[8] = {};
  os::DWORD type = 0, size = sizeof buffer;
  std::optional<std::uint64_t> result;
  if (os::RegQueryValueExW(key, name, &type, buffer, &size) == os::ERROR_SUCCESS && type == os::REG_QWORD) {
    result = 0;
    // buffer[0] ends up lowest: stored 78 56 34 12 00 00 00 00 reads as 0x12345678.
    for (int i = 7; i >= 0; --i) *result = (*result << 8) | buffer[i];
  }
  os::RegCloseKey(key);
  return result;
}

}  // namespace

std::wstring RegReadString(os::HKEY root, std::wstring_view sub_key, std::wstring_view name,
                           std::wstring_view default_value) {
  ConsoleUserImpersonation guard = ImpersonateConsoleUserForHive(root);
  std::wstring result(default_value);
  os::HKEY key = nullptr;
  if (os::RegOpenKeyExW(root, sub_key, 0, kReadAccess, &key) != os::ERROR_SUCCESS) return result;
  os::DWORD type = 0, size = 0;
  // This size-only query rejects values of other types and any value under one UTF-16 unit before
  // a buffer is made.
  if (os::RegQueryValueExW(key, name, &type, nullptr, &size) == os::ERROR_SUCCESS && IsStringType(type) && size >= 2) {
    // An odd byte count drops its last byte: 9 becomes 8, four UTF-16 units.
    std::vector<os::BYTE> buffer(size & ~os::DWORD{1}, 0);
    os::DWORD got = static_cast<os::DWORD>(buffer.size());
    if (os::RegQueryValueExW(key, name, &type, buffer.data(), &got) == os::ERROR_SUCCESS && IsStringType(type)) {
      // Data that turned empty between the two queries gives an empty result rather than the
      // default.
      if (got == 0) {
        result.clear();
      } else if (got % 2 == 0 && buffer[got - 1] == 0 && buffer[got - 2] == 0) {
        std::wstring text = os::Utf16leToWide(buffer.data(), got);
        result = text.substr(0, text.find(L'\0'));
      }
    }
  }
  os::RegCloseKey(key);
  return result;
}

std::uint64_t RegReadQword(os::HKEY root, std::wstring_view sub_key, std::wstring_view name,
                           std::uint64_t default_value) {
  return ReadQword(root, sub_key, name).value_or(default_value);
}

bool RegWriteString(os::HKEY root, std::wstring_view sub_key, std::wstring_view name, std::wstring_view value) {
  ConsoleUserImpersonation guard = ImpersonateConsoleUserForHive(root);
  os::HKEY key = OpenForWrite(root, sub_key);
  if (!key) return false;
  bool ok = true;
  // An empty name and an empty value together only open or create the key.
  if (!name.empty() || !value.empty()) {
    std::string bytes = os::RegStringBytes(value);
    ok = os::RegSetValueExW(key, name, os::REG_SZ, reinterpret_cast<const os::BYTE*>(bytes.data()),
                            static_cast<os::DWORD>(bytes.size())) == os::ERROR_SUCCESS;
  }
  os::RegCloseKey(key);
  return ok;
}

bool RegWriteQword(os::HKEY root, std::wstring_view sub_key, std::wstring_view name, std::uint64_t value) {
  ConsoleUserImpersonation guard = ImpersonateConsoleUserForHive(root);
  os::HKEY key = OpenForWrite(root, sub_key);
  if (!key) return false;
  os::BYTE bytes[8];
  // Least significant byte first, matching ReadQword: 0xA1B2 becomes B2 A1 00 00 00 00 00 00.
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<os::BYTE>(value >> (8 * i));
  bool ok = os::RegSetValueExW(key, name, os::REG_QWORD, bytes, 8) == os::ERROR_SUCCESS;
  os::RegCloseKey(key);
  return ok;
}

bool RegDeleteValue(os::HKEY root, std::wstring_view sub_key, std::wstring_view name) {
  ConsoleUserImpersonation guard = ImpersonateConsoleUserForHive(root);
  os::HKEY key = nullptr;
  os::LONG rc = os::RegOpenKeyExW(root, sub_key, 0, os::KEY_WRITE, &key);
  // A key that does not exist counts as done; any other open error gives false.
  if (rc != os::ERROR_SUCCESS) return rc == static_cast<os::LONG>(os::ERROR_FILE_NOT_FOUND);
  rc = os::RegDeleteValueW(key, name);
  os::RegCloseKey(key);
  return rc == os::ERROR_SUCCESS || rc == static_cast<os::LONG>(os::ERROR_FILE_NOT_FOUND);
}

bool HklmQwordValueExists(std::wstring_view sub_key, std::wstring_view name) {
  return ReadQword(os::HKEY_LOCAL_MACHINE, sub_key, name).has_value();
}

bool DeleteRegKeyTree(os::HKEY root, std::wstring_view sub_key) {
  ConsoleUserImpersonation guard = ImpersonateConsoleUserForHive(root);
  // A leaf key is deleted here directly; only a key that still has sub-keys is walked.
  if (os::RegDeleteKeyW(root, sub_key) == os::ERROR_SUCCESS) return true;
  os::HKEY key = nullptr;
  os::LONG rc = os::RegOpenKeyExW(root, sub_key, 0, kReadAccess, &key);
  if (rc != os::ERROR_SUCCESS) return rc == static_cast<os::LONG>(os::ERROR_FILE_NOT_FOUND);
  std::wstring prefix(sub_key);
  if (prefix.empty() || prefix.back() != L'\\') prefix += L'\\';
  // A sub-key that comes back after it was deleted (possible through the
  // merged classes root, where one name may stand for two keys) is tried
  // once more at most, so the loop always ends.
  std::set<std::wstring> seen_twice, seen;
  while (true) {
    wchar_t name[261];
    os::DWORD len = 261;
    // Always index 0, since each removal renumbers the remaining children.
    if (os::RegEnumKeyExW(key, 0, name, &len) != os::ERROR_SUCCESS) break;
    std::wstring child(name, len);
    // Lower-case folding makes names that differ only in case count as the same child.
    std::wstring folded = os::ToLowerW(child);
    if (!seen.insert(folded).second && !seen_twice.insert(folded).second) break;
    // A failed child stops the walk, and the parent's final delete then decides the result.
    if (!DeleteRegKeyTree(root, prefix + child)) break;
  }
  os::RegCloseKey(key);
  return os::RegDeleteKeyW(root, sub_key) == os::ERROR_SUCCESS;
}
