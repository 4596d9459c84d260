// Shell services of the emulated machine: the special folders with their
// CSIDL numbers, and change notifications. SHChangeNotify has no shell to
// tell; each call is appended to the machine's notification log
// (<root>/shell/notifications.log, one JSON line per call) so that callers'
// notifications can be checked.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "os/base/com.h"

namespace os {

inline constexpr int CSIDL_DESKTOP = 0x0000;
inline constexpr int CSIDL_PROGRAMS = 0x0002;
inline constexpr int CSIDL_APPDATA = 0x001a;
inline constexpr int CSIDL_COMMON_PROGRAMS = 0x0017;
inline constexpr int CSIDL_COMMON_DESKTOPDIRECTORY = 0x0019;
inline constexpr int CSIDL_PROGRAM_FILES = 0x0026;
inline constexpr int CSIDL_FLAG_CREATE = 0x8000;

inline constexpr std::int32_t SHCNE_ASSOCCHANGED = 0x08000000;
inline constexpr std::uint32_t SHCNF_IDLIST = 0x0000;
inline constexpr std::uint32_t SHCNF_DWORD = 0x0003;
inline constexpr std::uint32_t SHCNF_FLUSH = 0x1000;

// The folder of a CSIDL value (CSIDL_FLAG_CREATE allowed) in Windows form.
// These folders exist on an installed system, so the machine creates them on
// first use either way. False for an unknown value or when the folder cannot
// be made.
bool SHGetSpecialFolderPathW(std::wstring* path, int csidl, bool create);
// The same with an HRESULT: E_INVALIDARG for an unknown value.
HRESULT SHGetFolderPathW(int csidl, std::wstring* path);

void SHChangeNotify(std::int32_t event_id, std::uint32_t flags, const void* item1, const void* item2);

struct ShellNotification {
  std::int32_t event_id = 0;
  std::uint32_t flags = 0;
  std::uint32_t pid = 0;
};
// Every notification of the machine so far, oldest first.
std::vector<ShellNotification> ReadShellNotifications();

}  // namespace os
