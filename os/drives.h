// The machine's drive table: which drive letters exist and where they live on
// the host. By default C: is <root>/drives/c (created on first use) and Z: is
// the host's "/". Other letters exist when their folder <root>/drives/<x>
// exists or the table file <root>/drives.json names them.
#pragma once
#include <filesystem>

namespace os {

struct DriveTable {
  // The host folder of a drive, or empty when the machine has no such drive.
  static std::filesystem::path HostDir(wchar_t letter);
  // Like HostDir, but without creating anything; Z: is not included.
  static std::filesystem::path HostDirIfConfigured(wchar_t letter);
};

}  // namespace os
