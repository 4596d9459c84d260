/*
 * Builds the store's desktop and Start-menu shortcuts, which both point at the launcher in the
 * store component directory. CreateStoreDesktopLink fills one ShortcutSpec and hands it to the
 * given creator. The desktop kind takes its name from the client type and records it in "LastLnk"
 * once saved. The wrapper sets the one-time registry mark after that.
 */
#include "impl/install/store_link.h"

#include <map>

#include "os/file/path.h"
#include "platform/command_line.h"
#include "platform/component_type.h"
#include "platform/multi_inst.h"
#include "platform/registry_mark.h"
#include "platform/registry_values.h"

namespace {

constexpr wchar_t kCasualName[] = L"Vexqo\uFF1A小游戏盒子";
constexpr wchar_t kDefaultName[] = L"Mirelta Vexqo-畅玩手机软件游戏";
constexpr wchar_t kLauncherExe[] = L"ZeruzudEzererod.exe";

}  // namespace

// Client type 4 gets the casual name; every other type gets the default name.
std::wstring GetStoreShortcutName() { return GetClientType() == 4 ? kCasualName : kDefaultName; }

void SetLastLnk(const std::wstring& name) {
  RegWriteString(os::HKEY_CURRENT_USER, MultiInst::Instance().GetEnvKey() + L"\\Values", L"LastLnk", name);
}

bool CreateStoreDesktopLink(const ShortcutCreator& creator, int kind) {
  ShortcutSpec spec;
  // std::map orders its keys, so "from" is always emitted before "launch-proc-name", e.g. from=2
  // for the desktop link.
  spec.arguments = BuildOptionCommandLineW(
      std::map<std::string, std::string>{{"from", std::to_string(kind)}, {"launch-proc-name", "DurarorEdava.exe"}});
  spec.target_path = os::wpath::Join(MultiInst::Instance().GetComponentDir(ComponentType::kStore), kLauncherExe);
  std::wstring name = kDefaultName;
  // The Start-menu kind keeps the default name whatever the client type is.
  if (kind == kDesktopLinkKind) name = GetStoreShortcutName();
  spec.link_path = name + L".lnk";
  const bool saved = creator(spec);
  // Only a link that exists is recorded as the last one made.
  if (saved && kind == kDesktopLinkKind) SetLastLnk(name);
  return saved;
}

bool CreateSdkDesktopLinkAndMark() {
  if (!CreateStoreDesktopLink(CreateDesktopShortcut, kDesktopLinkKind)) return false;
  // The mark is reached only when the link was saved, so a failed attempt can be made again later.
  RegistryMark(kDesktopLinkMark).Set();
  return true;
}

bool CreateStoreStartMenuLink() { return CreateStoreDesktopLink(CreateCommonProgramsShortcut, kStartMenuLinkKind); }
