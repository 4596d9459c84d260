// Ties the platform into the system shell: the installer's firewall rule, the
// platform's URL scheme, the ".apk" file association and shell links on the
// desktop and in the common Start-menu programs folder.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "os/registry/registry.h"

// One shell link to create. link_path is first the link's file name; the
// shortcut operations replace it with the full path once the folder is known.
struct ShortcutSpec {
  std::wstring target_path;
  std::wstring link_path;
  std::wstring arguments;  // may be empty
  std::wstring description;
  std::wstring icon_location;  // may be empty
};

// Adds the inbound allow rule for the application, or repairs a rule of that
// name (application, enabled). True only when this call added the rule
// (there was none of that name): the caller that added it is the one that
// removes it, so a second installer never takes away the first one's rule.
bool AddOrUpdateFirewallRule(std::wstring_view rule_name, std::wstring_view application_path);
// Removes the rule of that name when there is one. Reports nothing.
void RemoveFirewallRule(std::wstring_view rule_name);

// Registers scheme:// URLs to open with the executable under
// HKEY_CLASSES_ROOT. True when all six writes succeeded; a failing write does
// not stop the later ones.
bool RegisterUrlProtocol(std::wstring_view scheme, std::wstring_view description, std::wstring_view exe_path);

// The command that opens an ".apk" file with the platform's launcher in
// launcher_dir.
std::wstring BuildApkOpenCommand(std::wstring_view launcher_dir);
// Associates ".apk" files with the platform in HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE, for the platform of client_type whose launcher lives in
// launcher_dir. False without writing when the client type is neither 0 nor
// 2; otherwise true when all eight writes succeeded. Sends one
// association-changed notification when the ProgID of ".apk" changed.
bool RegisterApkFileAssociation(int client_type, std::wstring_view launcher_dir);
// The same for the installed platform: client type from GetClientType, the
// launcher in the store base's component folder (MultiInst).
bool RegisterApkFileAssociation();

// Save the described link on the user's desktop / in the common Start-menu
// programs folder; an existing link of that name is replaced only by a link
// that was saved completely. Callers set up COM on the calling thread first,
// as for the shell's link object.
bool CreateDesktopShortcut(ShortcutSpec& spec);
bool CreateCommonProgramsShortcut(ShortcutSpec& spec);

// The registry string write the registrations use: RegWriteString.
using ShellRegistryWriter =
    std::function<bool(os::HKEY root, std::wstring_view sub_key, std::wstring_view name, std::wstring_view value)>;
bool WriteShellRegistryString(os::HKEY root, std::wstring_view sub_key, std::wstring_view name,
                              std::wstring_view value);
// Routes the registrations' writes through writer (null: the registry
// again). For tests of partial failures.
void SetShellRegistryWriterForTesting(ShellRegistryWriter writer);
