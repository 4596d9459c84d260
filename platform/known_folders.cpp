/*
 * Maps CSIDL numbers to the shell's known folders. A test list, guarded by its mutex, can make a
 * folder report as missing before any lookup.
 */
#include "platform/known_folders.h"

#include <mutex>
#include <set>

#include "os/file/path.h"
#include "os/registry/registry.h"
#include "os/shell/shell.h"
#include "platform/console_user.h"

namespace {
std::mutex g_missing_mutex;
std::set<int> g_missing_folders;
}  // namespace

void SetKnownFolderMissingForTest(int csidl, bool missing) {
  std::lock_guard lock(g_missing_mutex);
  if (missing)
    g_missing_folders.insert(csidl);
  else
    g_missing_folders.erase(csidl);
}

std::optional<std::wstring> GetKnownFolderPath(int csidl) {
  // The guard lives until the function returns, so the test list check and the folder query both
  // happen while it is held.
  ConsoleUserImpersonation guard = ImpersonateConsoleUserForHive(os::HKEY_CURRENT_USER);
  {
    std::lock_guard lock(g_missing_mutex);
    // A folder marked missing for tests wins over the real lookup.
    if (g_missing_folders.count(csidl)) return std::nullopt;
  }
  using os::KnownFolder;
  std::optional<KnownFolder> folder;
  // The create flag is stripped, so CSIDL_APPDATA|CSIDL_FLAG_CREATE (0x001a plus the flag) selects
  // kRoamingAppData; any number without a case gives nothing.
  switch (csidl & ~os::CSIDL_FLAG_CREATE) {
    // 0x0000 and 0x0010 both give the desktop folder.
    case 0x0000:  // CSIDL_DESKTOP
    case 0x0010:
      folder = KnownFolder::kDesktop;
      break;  // CSIDL_DESKTOPDIRECTORY
    case 0x0002:
      folder = KnownFolder::kStartMenuPrograms;
      break;
    case 0x000b:
      folder = KnownFolder::kStartMenu;
      break;
    case 0x0017:
      folder = KnownFolder::kCommonStartMenuPrograms;
      break;
    case 0x0019:
      folder = KnownFolder::kCommonDesktop;
      break;
    case 0x001a:
      folder = KnownFolder::kRoamingAppData;
      break;
    case 0x001c:
      folder = KnownFolder::kLocalAppData;
      break;
    case 0x0023:
      folder = KnownFolder::kProgramData;
      break;
    case 0x0024:
      folder = KnownFolder::kWindows;
      break;
    case 0x0025:
      folder = KnownFolder::kSystem;
      break;
    case 0x0026:
      folder = KnownFolder::kProgramFiles;
      break;
    case 0x0028:
      folder = KnownFolder::kUserProfile;
      break;
    case 0x002a:
      folder = KnownFolder::kProgramFilesX86;
      break;
    default:
      break;
  }
  if (!folder) return std::nullopt;
  std::wstring path = os::GetKnownFolder(*folder);
  // An empty path from the os layer counts as no folder.
  if (path.empty()) return std::nullopt;
  return path;
}
