/*
 * Writes the platform's shell registrations, firewall rule and shell links. Every registry write
 * of the URL scheme and the .apk association goes through WriteString, which uses the test writer
 * when one is set and RegWriteString otherwise. The association writes each key in
 * HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE and collects the results in one flag without stopping
 * at a failure. The firewall functions each open COM for their own duration.
 */
#include "platform/shell_integration.h"

#include <map>
#include <mutex>
#include <vector>

#include "os/base/com.h"
#include "os/file/path.h"
#include "os/net/firewall.h"
#include "os/shell/shell.h"
#include "os/shell/shell_link.h"
#include "platform/command_line.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"

namespace {

constexpr std::wstring_view kApkExtensionKey = L"Software\\Classes\\.apk";
constexpr std::wstring_view kApkProgId = L"Kelvars.apk";
constexpr std::wstring_view kApkIconKey = L"Software\\Classes\\Kelvars.apk\\DefaultIcon";
constexpr std::wstring_view kApkOpenKey = L"Software\\Classes\\Kelvars.apk\\shell\\open\\command";
// A second verb for .apk, under a verb name of its own, that runs the same command as shell\open.
constexpr std::wstring_view kApkStoreVerbKey = L"Software\\Classes\\Kelvars.apk\\shell\\使用Mirelta Vexqo打开\\command";
constexpr std::wstring_view kLauncherExe = L"ZeruzudEzererod.exe";
constexpr std::wstring_view kApkIconFile = L"apk.ico";

// The test writer, guarded by g_writer_mutex; an empty function means the registry itself.
std::mutex g_writer_mutex;
ShellRegistryWriter g_writer;

// Copies the writer under the lock and calls it outside, so the registry write does not run with
// the mutex held and a concurrent SetShellRegistryWriterForTesting cannot replace the function
// during the call.
bool WriteString(os::HKEY root, std::wstring_view sub_key, std::wstring_view name, std::wstring_view value) {
  ShellRegistryWriter writer;
  {
    std::lock_guard lock(g_writer_mutex);
    writer = g_writer;
  }
  if (writer) return writer(root, sub_key, name, value);
  return WriteShellRegistryString(root, sub_key, name, value);
}

// The ProgID step of one root: true when ".apk" already names our ProgID or
// the write succeeded; changed tells whether it was written.
bool EnsureApkProgId(os::HKEY root, bool* changed) {
  // The default never equals the ProgID, so a missing or unreadable value leads to a write.
  const std::wstring current = RegReadString(root, kApkExtensionKey, L"", L"DEFAULT_VALUE");
  if (current == kApkProgId) return true;
  *changed = true;
  return WriteString(root, kApkExtensionKey, L"", kApkProgId);
}

// Saves the link described by spec at spec.link_path. The link file is
// written completely before it takes the place of an existing one.
bool SaveLink(const ShortcutSpec& spec) {
  os::ShellLink link;
  link.target = spec.target_path;
  link.description = spec.description;
  if (!spec.arguments.empty()) link.arguments = spec.arguments;
  if (!spec.icon_location.empty()) {
    link.icon_location = spec.icon_location;
    link.icon_index = 0;
  }
  return os::SaveShellLink(spec.link_path, link) == os::S_OK;
}

}  // namespace

bool WriteShellRegistryString(os::HKEY root, std::wstring_view sub_key, std::wstring_view name,
                              std::wstring_view value) {
  return RegWriteString(root, sub_key, name, value);
}

void SetShellRegistryWriterForTesting(ShellRegistryWriter writer) {
  std::lock_guard lock(g_writer_mutex);
  g_writer = std::move(writer);
}

// The rule lets the installer accept connections on every profile and
// protocol; peers expect exactly this rule, so it stays that wide.
bool AddOrUpdateFirewallRule(std::wstring_view rule_name, std::wstring_view application_path) {
  // Per-call COM for the firewall API; nothing is changed when COM cannot be used.
  os::ScopedComInit com(os::COINIT_MULTITHREADED);
  if (!com.usable()) return false;
  os::FirewallRule rule;
  if (os::Succeeded(os::FirewallGetRule(rule_name, &rule))) {
    bool changed = false;
    if (!rule.application || *rule.application != application_path) {
      rule.application = std::wstring(application_path);
      changed = true;
    }
    if (!rule.enabled) {
      rule.enabled = true;
      changed = true;
    }
    // For a found rule the result is false when it already matched or the update succeeded; only
    // when the update fails is the rule removed and added anew below, which returns true.
    if (!changed || os::Succeeded(os::FirewallUpdateRule(rule))) return false;
    if (os::Failed(os::FirewallRemoveRule(rule_name))) return false;
  }
  os::FirewallRule fresh;
  fresh.name = std::wstring(rule_name);
  fresh.application = std::wstring(application_path);
  fresh.action = os::NET_FW_ACTION_ALLOW;
  fresh.profiles = os::NET_FW_PROFILE2_ALL;
  fresh.enabled = true;
  return os::Succeeded(os::FirewallAddRule(fresh));
}

void RemoveFirewallRule(std::wstring_view rule_name) {
  os::ScopedComInit com(os::COINIT_MULTITHREADED);
  if (!com.usable()) return;
  os::FirewallRule rule;
  if (os::Succeeded(os::FirewallGetRule(rule_name, &rule))) (void)os::FirewallRemoveRule(rule_name);
}

bool RegisterUrlProtocol(std::wstring_view scheme, std::wstring_view description, std::wstring_view exe_path) {
  const std::wstring key(scheme);
  const std::wstring exe(exe_path);
  bool ok = true;
  ok &= WriteString(os::HKEY_CLASSES_ROOT, key, L"", description);
  ok &= WriteString(os::HKEY_CLASSES_ROOT, key, L"URL Protocol", exe);
  // Example: exe C:\k\a.exe gives the icon "C:\k\a.exe,1" and the command "C:\k\a.exe" "%1" (with
  // the quotes), which the shell runs with the URL in place of %1.
  ok &= WriteString(os::HKEY_CLASSES_ROOT, key + L"\\DefaultIcon", L"", exe + L",1");
  // An empty name and an empty value only make sure the shell and open keys exist.
  ok &= WriteString(os::HKEY_CLASSES_ROOT, key + L"\\shell", L"", L"");
  ok &= WriteString(os::HKEY_CLASSES_ROOT, key + L"\\shell\\open", L"", L"");
  ok &= WriteString(os::HKEY_CLASSES_ROOT, key + L"\\shell\\open\\command", L"", L"\"" + exe + L"\" \"%1\"");
  return ok;
}

std::wstring BuildApkOpenCommand(std::wstring_view launcher_dir) {
  // The launcher path is quoted: it normally lies under "Program Files", and
  // unquoted the system would first try "C:\Program.exe".
  const std::wstring launcher = std::wstring(launcher_dir) + L"\\" + std::wstring(kLauncherExe);
  const std::map<std::string, std::string> options = {
      {"from", "13"}, {"launch-proc-name", "DurarorEdava.exe"}, {"local-install", "%1"}};
  return L"\"" + launcher + L"\" " + BuildOptionCommandLineW(options);
}

bool RegisterApkFileAssociation(int client_type, std::wstring_view launcher_dir) {
  // Client types other than 0 and 2 return before any read or write.
  if (client_type != 0 && client_type != 2) return false;
  bool changed = false;
  bool ok = true;
  ok &= EnsureApkProgId(os::HKEY_CURRENT_USER, &changed);
  // HKEY_CURRENT_USER is written before HKEY_LOCAL_MACHINE; a failure in one does not skip the
  // other.
  ok &= EnsureApkProgId(os::HKEY_LOCAL_MACHINE, &changed);

  const std::wstring icon = std::wstring(launcher_dir) + L"\\" + std::wstring(kApkIconFile);
  ok &= WriteString(os::HKEY_CURRENT_USER, kApkIconKey, L"", icon);
  ok &= WriteString(os::HKEY_LOCAL_MACHINE, kApkIconKey, L"", icon);

  const std::wstring command = BuildApkOpenCommand(launcher_dir);
  ok &= WriteString(os::HKEY_CURRENT_USER, kApkOpenKey, L"", command);
  ok &= WriteString(os::HKEY_LOCAL_MACHINE, kApkOpenKey, L"", command);
  ok &= WriteString(os::HKEY_CURRENT_USER, kApkStoreVerbKey, L"", command);
  ok &= WriteString(os::HKEY_LOCAL_MACHINE, kApkStoreVerbKey, L"", command);

  // One notification covers both roots, and none is sent when only icons and commands were
  // rewritten.
  if (changed) os::SHChangeNotify(os::SHCNE_ASSOCCHANGED, os::SHCNF_DWORD | os::SHCNF_FLUSH, nullptr, nullptr);
  return ok;
}

bool RegisterApkFileAssociation() {
  return RegisterApkFileAssociation(GetClientType(), MultiInst::Instance().GetComponentDir(ComponentType::kStore));
}

bool CreateDesktopShortcut(ShortcutSpec& spec) {
  std::wstring folder;
  if (!os::SHGetSpecialFolderPathW(&folder, os::CSIDL_DESKTOP, true)) return false;
  // link_path must hold only the file name on entry; it holds the full path afterwards, so reusing
  // the spec would join the folder twice.
  spec.link_path = os::wpath::Join(folder, spec.link_path);
  return SaveLink(spec);
}

bool CreateCommonProgramsShortcut(ShortcutSpec& spec) {
  std::wstring folder;
  if (os::Failed(os::SHGetFolderPathW(os::CSIDL_COMMON_PROGRAMS, &folder))) return false;
  spec.link_path = os::wpath::Join(folder, spec.link_path);
  return SaveLink(spec);
}
