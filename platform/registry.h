// Registry access and Windows security helpers of the installer: typed reads
// and writes with their defaults, key-tree deletion, the process token and
// system tests, known folders, identifiers, the interval record and the
// clipboard lock. None of them throws for a missing key, value or folder:
// reads give the caller's default, writes give false.
//
// Every read opens its key with KEY_READ | KEY_WOW64_64KEY. Every write
// opens with KEY_WRITE, else creates the key (KEY_READ | KEY_WRITE), else
// tries to open it for writing once more. Registry settings of the product
// are REG_SZ or REG_QWORD only.
#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "os/shell/clipboard.h"
#include "os/registry/registry.h"
#include "os/base/security.h"

// ---- Registry ----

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

// The guard that every registry operation and GetKnownFolderPath hold. The
// machine has one session user and no console-user impersonation, so the
// guard does nothing: all operations run as the process itself.
class ConsoleUserImpersonation {
 public:
  ConsoleUserImpersonation() = default;
  ConsoleUserImpersonation(const ConsoleUserImpersonation&) = default;
  ~ConsoleUserImpersonation() {}  // would revert an impersonation
  bool impersonating() const { return false; }
};
ConsoleUserImpersonation ImpersonateConsoleUserForHive(os::HKEY root);

// ---- Process token and system ----

// Token privileges do not exist on this machine: both are silent no-ops.
void SetPrivilege(bool enable, std::wstring_view privilege_name);
void DisablePrivilege(std::wstring_view privilege_name);
// Whether the process runs elevated (euid 0 or the machine's test switch).
bool IsProcessElevated();
// True when the roaming application-data folder contains
// "config\systemprofile" (the process runs as the system account).
bool IsSystemProfile();
// True when the machine's Windows version is 6.1.
bool IsWindows7();
// Stops and deletes the service "GET_VT" of the machine's service table.
// False when the service manager (full access: needs elevation) or the
// service cannot be opened.
bool RemoveGetVtService();
// The machine's "shared by all users" object attributes (see os/base/security.h:
// owner and group of the machine root, not everybody), built once. Never
// null here; callers pass it on as the attributes of shared objects.
const os::SecurityAttributes* GetNullDaclSecurityAttributes();

// ---- Paths, folders and module ----

// A shell folder by CSIDL number (CSIDL_FLAG_CREATE is ignored); nothing
// for a number the machine does not know. Does not create the folder.
std::optional<std::wstring> GetKnownFolderPath(int csidl);
// Tests: makes GetKnownFolderPath report the folder as missing (true) or
// present again (false).
void SetKnownFolderMissingForTest(int csidl, bool missing);
// True when a file or folder exists at the path.
bool PathExists(std::wstring_view path);
// Creates the folder with its missing parents when nothing exists there (or
// its state cannot be read); true when something exists there afterwards
// (even a file).
bool EnsureDirectory(std::wstring_view path);
// The program's own file, and its name after the last backslash or slash.
std::wstring GetModulePath();
std::wstring GetModuleName();

// ---- Text and identifiers ----

// Percent-encodes every byte except ASCII letters, digits and "-._~", with
// upper-case hexadecimal digits.
std::string UrlEncode(std::string_view text);
// A new GUID as 36 upper-case characters without braces.
std::string NewGuidString();

// The time of the last run of a periodic job, kept as REG_QWORD <name> under
// the product key's "Duration" sub-key in HKEY_CURRENT_USER.
struct IntervalRecord {
  std::wstring name;
  std::wstring registry_key;  // empty when name is empty
  std::int64_t last_time = 0;
  os::HKEY root = os::HKEY_CURRENT_USER;
};
IntervalRecord MakeIntervalRecord(std::wstring_view name);

// ---- Clipboard ----

namespace base::clipboard {
class ClipboardException : public std::runtime_error {
 public:
  ClipboardException(const std::string& message, std::int32_t code) : std::runtime_error(message), code_(code) {}
  std::int32_t code() const { return code_; }

 private:
  std::int32_t code_;
};
}  // namespace base::clipboard

// Closes the clipboard when it was opened and frees the memory block while
// it still holds one. After SetClipboardData accepted the block, the
// clipboard owns it: Release() it then.
class ClipboardLock {
 public:
  ClipboardLock() = default;
  ~ClipboardLock();
  ClipboardLock(const ClipboardLock&) = delete;
  ClipboardLock& operator=(const ClipboardLock&) = delete;

  int opened = 0;
  os::HGLOBAL memory = nullptr;
  void Release() { memory = nullptr; }
};

// Puts text on the clipboard as CF_TEXT (with its NUL). Each failing step
// raises base::clipboard::ClipboardException ("OpenClipboard fail",
// "GlobalAlloc fail", "GlobalLock fail", "GlobalUnlock fail",
// "SetClipboardData fail" with the last error), which is caught here: the
// result is false and *error (when given) receives the exception.
bool CopyTextToClipboard(std::string_view text, std::optional<base::clipboard::ClipboardException>* error = nullptr);
