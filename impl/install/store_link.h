// The store's shortcuts: the desktop link (named by the installed client
// type, recorded in "LastLnk") and the all-users Start-menu link, both
// starting the platform's launcher "ZeruzudEzererod.exe" with the store as
// the process to launch. Callers set up COM on their thread first.
#pragma once
#include <functional>
#include <string>

#include "platform/shell_integration.h"

// Shortcut kinds, passed to the launcher as its "from" option.
inline constexpr int kDesktopLinkKind = 2;
inline constexpr int kStartMenuLinkKind = 4;

// The one-time mark that keeps the desktop link from being made twice.
inline constexpr wchar_t kDesktopLinkMark[] = L"pcvxq.sdk.desktop_link.mark";

// "Vexqo：小游戏盒子" for client type 4, else "Mirelta Vexqo-畅玩手机软件游戏".
std::wstring GetStoreShortcutName();
// HKCU <env key>\Values "LastLnk" = name; failures are ignored.
void SetLastLnk(const std::wstring& name);

using ShortcutCreator = std::function<bool(ShortcutSpec&)>;
// Builds the store's link of the given kind and saves it with creator
// (CreateDesktopShortcut or CreateCommonProgramsShortcut), replacing a link
// of the same name. The desktop kind takes GetStoreShortcutName and records
// it in "LastLnk" once the link is saved. The creator's result.
bool CreateStoreDesktopLink(const ShortcutCreator& creator, int kind);
// The desktop link; sets the mark only when the link was saved. Its result.
bool CreateSdkDesktopLinkAndMark();
// The Start-menu link (kind 4 in the common programs folder).
bool CreateStoreStartMenuLink();
