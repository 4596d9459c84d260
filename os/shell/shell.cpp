/*
 * Maps CSIDL numbers to the machine's known folders and makes sure each folder exists on the host
 * before returning its Windows path; SHGetFolderPathW wraps that boolean call in an HRESULT.
 * SHChangeNotify appends one JSON line per call to a log under the machine's shell folder, and
 * ReadShellNotifications reads that log back, so the log file is the only state the two share,
 * across processes.
 */
#include "os/shell/shell.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "os/base/json_parse.h"
#include "os/base/machine.h"
#include "os/base/system.h"
#include "os/file/host_path.h"
#include "os/file/path.h"

namespace os {
namespace fs = std::filesystem;
namespace {

fs::path LogPath() { return MachinePath("shell") / "notifications.log"; }

bool FolderOf(int csidl, std::wstring* path) {
  // The create flag is masked off before matching, so CSIDL_APPDATA | CSIDL_FLAG_CREATE (0x801a)
  // finds the same folder as 0x001a.
  switch (csidl & ~CSIDL_FLAG_CREATE) {
    case CSIDL_DESKTOP:
      *path = GetKnownFolder(KnownFolder::kDesktop);
      return true;
    case CSIDL_PROGRAMS:
      *path = GetKnownFolder(KnownFolder::kStartMenuPrograms);
      return true;
    case CSIDL_APPDATA:
      *path = GetKnownFolder(KnownFolder::kRoamingAppData);
      return true;
    case CSIDL_COMMON_PROGRAMS:
      *path = GetKnownFolder(KnownFolder::kCommonStartMenuPrograms);
      return true;
    case CSIDL_COMMON_DESKTOPDIRECTORY:
      *path = GetKnownFolder(KnownFolder::kCommonDesktop);
      return true;
    case CSIDL_PROGRAM_FILES:
      *path = GetKnownFolder(KnownFolder::kProgramFiles);
      return true;
    default:
      return false;
  }
}

}  // namespace

bool SHGetSpecialFolderPathW(std::wstring* path, int csidl, bool create) {
  if (!path) return false;
  std::wstring folder;
  // Unknown CSIDL values fail before anything touches the disk, and *path is written only on
  // success.
  if (!FolderOf(csidl, &folder)) return false;
  // The shell's folders exist on an installed system; the machine makes them
  // on first use whether or not the caller asks for it.
  (void)create;
  {
    const fs::path host = ToHostPath(folder);
    std::error_code ec;
    // An empty host path means the Windows folder has no host mapping.
    if (host.empty()) return false;
    // Errors of create_directories are ignored; the is_directory test after it decides, so a
    // folder that already exists passes.
    fs::create_directories(host, ec);
    if (!fs::is_directory(host, ec)) return false;
  }
  *path = std::move(folder);
  return true;
}

HRESULT SHGetFolderPathW(int csidl, std::wstring* path) {
  if (!path) return E_POINTER;
  // Every failure of the inner call, including a folder that could not be made, comes back as
  // E_INVALIDARG.
  if (!SHGetSpecialFolderPathW(path, csidl, (csidl & CSIDL_FLAG_CREATE) != 0)) return E_INVALIDARG;
  return S_OK;
}

void SHChangeNotify(std::int32_t event_id, std::uint32_t flags, const void* /*item1*/, const void* /*item2*/) {
  std::error_code ec;
  fs::create_directories(LogPath().parent_path(), ec);
  // The log is opened per call; when it cannot be opened the notification is dropped with no error
  // to the caller.
  const int fd = ::open(LogPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return;
  const std::string line =
      nlohmann::json{{"event", event_id}, {"flags", flags}, {"pid", GetCurrentProcessId()}}.dump() + "\n";
  // One write of an O_APPEND file keeps lines of several processes whole.
  [[maybe_unused]] const auto written = ::write(fd, line.data(), line.size());
  ::close(fd);
}

std::vector<ShellNotification> ReadShellNotifications() {
  std::vector<ShellNotification> out;
  std::ifstream in(LogPath());
  std::string line;
  while (std::getline(in, line)) {
    const auto j = ParseJsonOrDiscarded(line);
    // Lines that do not parse to a JSON object are skipped, and missing fields read as 0; a
    // missing log gives an empty list.
    if (!j.is_object()) continue;
    out.push_back({j.value("event", 0), j.value("flags", 0u), j.value("pid", 0u)});
  }
  return out;
}

}  // namespace os
