/*
 * Implements the registry, system, folder, text and clipboard helpers as thin layers over the os::
 * wrappers. Every registry call first takes a ConsoleUserImpersonation guard, which is inert here.
 * It then opens one key, works on it and closes it before returning, so no key handle outlives a
 * call. Quad words travel as 8 little-endian bytes in both directions, and strings are accepted
 * only with a trailing UTF-16 NUL. Known-folder lookups first consult a mutex-protected set of
 * numbers that tests mark missing, and only then map the CSIDL number to an os::KnownFolder.
 */
#include "platform/registry.h"

#include <fmt/format.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

#include "os/file/path.h"
#include "os/probes/probes.h"
#include "os/registry/service.h"
#include "os/shell/shell.h"
#include "os/base/system.h"
#include "os/base/text.h"
#include "platform/multi_inst.h"

namespace {

// Reads always see the 64-bit registry view, whatever the bitness of the process.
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
  // The buffer is zeroed so that a stored value shorter than 8 bytes reads with its missing high
  // bytes as 0.
  os::BYTE buffer[8] = {};
  os::DWORD type = 0, size = sizeof buffer;
  std::optional<std::uint64_t> result;
  if (os::RegQueryValueExW(key, name, &type, buffer, &size) == os::ERROR_SUCCESS && type == os::REG_QWORD) {
    result = 0;
    // The value is built from the last byte down: bytes 34 12 00 00 00 00 00 00 give 0x1234.
    for (int i = 7; i >= 0; --i) *result = (*result << 8) | buffer[i];
  }
  os::RegCloseKey(key);
  return result;
}

}  // namespace

std::wstring RegReadString(os::HKEY root, std::wstring_view sub_key, std::wstring_view name,
                           std::wstring_view default_value) {
  ConsoleUserImpersonation guard = ImpersonateConsoleUserForHive(root);
  // Every early exit returns this copy of the default.
  std::wstring result(default_value);
  os::HKEY key = nullptr;
  if (os::RegOpenKeyExW(root, sub_key, 0, kReadAccess, &key) != os::ERROR_SUCCESS) return result;
  os::DWORD type = 0, size = 0;
  // The first query passes no buffer and only learns the stored size; at least 2 bytes, one UTF-16
  // unit, are required.
  if (os::RegQueryValueExW(key, name, &type, nullptr, &size) == os::ERROR_SUCCESS && IsStringType(type) &&
      size >= 2) {
    // The size is rounded down to even so the buffer holds whole UTF-16 units: a size of 7 gives 6
    // bytes.
    std::vector<os::BYTE> buffer(size & ~os::DWORD{1}, 0);
    os::DWORD got = static_cast<os::DWORD>(buffer.size());
    if (os::RegQueryValueExW(key, name, &type, buffer.data(), &got) == os::ERROR_SUCCESS && IsStringType(type)) {
      // A value that became empty between the two queries reads as an empty string, not as the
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
  // With both name and value empty, nothing is written and the result only says whether the key
  // could be opened or created.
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
  // The low byte comes first: 0x0102 is stored as 02 01 00 00 00 00 00 00, the order ReadQword
  // reads back.
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<os::BYTE>(value >> (8 * i));
  bool ok = os::RegSetValueExW(key, name, os::REG_QWORD, bytes, 8) == os::ERROR_SUCCESS;
  os::RegCloseKey(key);
  return ok;
}

bool RegDeleteValue(os::HKEY root, std::wstring_view sub_key, std::wstring_view name) {
  ConsoleUserImpersonation guard = ImpersonateConsoleUserForHive(root);
  os::HKEY key = nullptr;
  os::LONG rc = os::RegOpenKeyExW(root, sub_key, 0, os::KEY_WRITE, &key);
  // A missing key means the value is already gone, so it counts as success; any other open error
  // gives false.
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
  // A key without sub-keys goes in this one call; only a key with children falls through to the
  // walk.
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
    // Index 0 is used on every pass because each deleted child shifts the others down; the loop
    // ends once no child is left.
    if (os::RegEnumKeyExW(key, 0, name, &len) != os::ERROR_SUCCESS) break;
    std::wstring child(name, len);
    // The name is folded because registry names compare without case, so Foo and FOO count as one.
    std::wstring folded = os::ToLowerW(child);
    if (!seen.insert(folded).second && !seen_twice.insert(folded).second) break;
    // A child that cannot be removed stops the walk; the parent's final delete then fails and the
    // result is false.
    if (!DeleteRegKeyTree(root, prefix + child)) break;
  }
  os::RegCloseKey(key);
  return os::RegDeleteKeyW(root, sub_key) == os::ERROR_SUCCESS;
}

ConsoleUserImpersonation ImpersonateConsoleUserForHive(os::HKEY root) {
  (void)root;
  // Every hive gets the same inert guard; the root is not looked at.
  return ConsoleUserImpersonation();
}

void SetPrivilege(bool enable, std::wstring_view privilege_name) {
  (void)enable;
  (void)privilege_name;
}

void DisablePrivilege(std::wstring_view privilege_name) { SetPrivilege(false, privilege_name); }

bool IsProcessElevated() { return os::IsElevated(); }

bool IsSystemProfile() {
  auto folder = GetKnownFolderPath(os::CSIDL_APPDATA | os::CSIDL_FLAG_CREATE);
  if (!folder) return false;
  // The folder is created as a side effect, since GetKnownFolderPath ignores CSIDL_FLAG_CREATE;
  // the result is ignored and only the path text is tested.
  EnsureDirectory(*folder);
  // The match is a case-sensitive substring, e.g.
  // C:\Windows\System32\config\systemprofile\AppData\Roaming matches.
  return folder->find(L"config\\systemprofile") != std::wstring::npos;
}

bool IsWindows7() {
  os::DWORD major = 0, minor = 0, build = 0;
  os::RtlGetNtVersionNumbers(&major, &minor, &build);
  // The build number is read but not compared.
  return major == 6 && minor == 1;
}

bool RemoveGetVtService() {
  os::SC_HANDLE manager = os::OpenSCManagerW(L"", L"", os::SC_MANAGER_ALL_ACCESS);
  if (!manager) return false;
  os::SC_HANDLE service = os::OpenServiceW(manager, L"GET_VT", os::SERVICE_ALL_ACCESS);
  if (!service) {
    os::CloseServiceHandle(manager);
    return false;
  }
  os::SERVICE_STATUS status;
  // The results of the stop request and of the deletion are ignored, so true only means both
  // handles opened.
  os::ControlService(service, os::SERVICE_CONTROL_STOP, &status);
  os::DeleteService(service);
  os::CloseServiceHandle(service);
  os::CloseServiceHandle(manager);
  return true;
}

const os::SecurityAttributes* GetNullDaclSecurityAttributes() { return os::GetSharedObjectSecurityAttributes(); }

namespace {
// The mutex guards this set, so tests can change it while other threads look folders up.
std::mutex g_missing_mutex;
std::set<int> g_missing_folders;
}  // namespace

void SetKnownFolderMissingForTest(int csidl, bool missing) {
  std::lock_guard lock(g_missing_mutex);
  if (missing) g_missing_folders.insert(csidl);
  else g_missing_folders.erase(csidl);
}

std::optional<std::wstring> GetKnownFolderPath(int csidl) {
  ConsoleUserImpersonation guard = ImpersonateConsoleUserForHive(os::HKEY_CURRENT_USER);
  {
    std::lock_guard lock(g_missing_mutex);
    // The test override wins before any mapping, even for a number that has no mapping.
    if (g_missing_folders.count(csidl)) return std::nullopt;
  }
  using os::KnownFolder;
  std::optional<KnownFolder> folder;
  // CSIDL_FLAG_CREATE is stripped, so a number with or without it maps to the same folder; two
  // desktop numbers share one folder.
  switch (csidl & ~os::CSIDL_FLAG_CREATE) {
    case 0x0000:  // CSIDL_DESKTOP
    case 0x0010: folder = KnownFolder::kDesktop; break;  // CSIDL_DESKTOPDIRECTORY
    case 0x0002: folder = KnownFolder::kStartMenuPrograms; break;
    case 0x000b: folder = KnownFolder::kStartMenu; break;
    case 0x0017: folder = KnownFolder::kCommonStartMenuPrograms; break;
    case 0x0019: folder = KnownFolder::kCommonDesktop; break;
    case 0x001a: folder = KnownFolder::kRoamingAppData; break;
    case 0x001c: folder = KnownFolder::kLocalAppData; break;
    case 0x0023: folder = KnownFolder::kProgramData; break;
    case 0x0024: folder = KnownFolder::kWindows; break;
    case 0x0025: folder = KnownFolder::kSystem; break;
    case 0x0026: folder = KnownFolder::kProgramFiles; break;
    case 0x0028: folder = KnownFolder::kUserProfile; break;
    case 0x002a: folder = KnownFolder::kProgramFilesX86; break;
    default: break;
  }
  // An unmapped number and an empty path from the machine both give nothing, never an empty
  // string.
  if (!folder) return std::nullopt;
  std::wstring path = os::GetKnownFolder(*folder);
  if (path.empty()) return std::nullopt;
  return path;
}

bool PathExists(std::wstring_view path) {
  if (path.empty()) return false;
  // An empty host path means the path has no host counterpart, so it counts as missing; the
  // error_code form never throws.
  std::filesystem::path host = os::ToHostPath(path);
  if (host.empty()) return false;
  std::error_code ec;
  return std::filesystem::exists(host, ec);
}

bool EnsureDirectory(std::wstring_view path) {
  if (path.empty()) return false;
  std::filesystem::path host = os::ToHostPath(path);
  if (host.empty()) return false;
  std::error_code ec;
  auto status = std::filesystem::status(host, ec);
  // Anything already there, even a file, counts as success without creating anything; a status
  // error falls through to creation.
  if (!ec && std::filesystem::exists(status)) return true;
  std::filesystem::create_directories(host, ec);
  // The result depends only on whether a directory is there afterwards, so one made meanwhile by
  // another caller still counts.
  return std::filesystem::is_directory(host, ec);
}

std::wstring GetModulePath() { return os::GetModuleFileNameW(); }

std::wstring GetModuleName() { return os::wpath::FileName(GetModulePath()); }

std::string UrlEncode(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    // The byte is cast to unsigned so bytes above 0x7F index kHex by nibble: 0xE9 becomes %E9 and
    // a space becomes %20. The output reserves three bytes per input byte, the worst case.
    auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string NewGuidString() {
  os::Guid g = os::NewGuid();
  // The digits are grouped 8-4-4-4-12, 36 characters in all; the first two bytes of data4 form the
  // fourth group.
  return fmt::format("{:08X}-{:04X}-{:04X}-{:02X}{:02X}-{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}", g.data1, g.data2,
                     g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6],
                     g.data4[7]);
}

IntervalRecord MakeIntervalRecord(std::wstring_view name) {
  IntervalRecord record;
  record.name = std::wstring(name);
  // The key is built only for a non-empty name; last_time stays 0 and root stays
  // HKEY_CURRENT_USER.
  if (!name.empty()) record.registry_key = MultiInst::Instance().GetRegistryKey(ComponentType::kOther) + L"\\Duration";
  return record;
}

ClipboardLock::~ClipboardLock() {
  // The clipboard is closed before the block is freed; after Release, memory is null, so a block
  // the clipboard owns is not freed here.
  if (opened) os::CloseClipboard();
  if (memory) os::GlobalFree(memory);
}

bool CopyTextToClipboard(std::string_view text, std::optional<base::clipboard::ClipboardException>* error) {
  using base::clipboard::ClipboardException;
  auto fail = [](const char* message) {
    // The last error is read as the step fails, before any later call can change it.
    throw ClipboardException(message, static_cast<std::int32_t>(os::LastError()));
  };
  try {
    ClipboardLock lock;
    // This flag is set first, so the destructor closes the clipboard on every later failure.
    lock.opened = os::OpenClipboard(nullptr) ? 1 : 0;
    if (!lock.opened) fail("OpenClipboard fail");
    os::EmptyClipboard();
    // The extra byte holds the NUL that terminates CF_TEXT.
    lock.memory = os::GlobalAlloc(os::GMEM_MOVEABLE, text.size() + 1);
    if (!lock.memory) fail("GlobalAlloc fail");
    void* data = os::GlobalLock(lock.memory);
    if (!data) fail("GlobalLock fail");
    if (!text.empty()) std::memcpy(data, text.data(), text.size());
    static_cast<char*>(data)[text.size()] = '\0';
    // GlobalUnlock also returns 0 when the lock count reaches zero, so only a non-zero last error
    // counts as failure.
    if (!os::GlobalUnlock(lock.memory) && os::LastError() != os::ERROR_SUCCESS) fail("GlobalUnlock fail");
    if (!os::SetClipboardData(os::CF_TEXT, lock.memory)) fail("SetClipboardData fail");
    // Once SetClipboardData has accepted the block, the clipboard owns it and the guard must not
    // free it; on any earlier failure the guard frees it.
    lock.Release();
    return true;
  } catch (const ClipboardException& e) {
    if (error) *error = e;
    return false;
  }
}
