#include "os/base/machine.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "os/base/error.h"
#include "os/base/security.h"

namespace os {

std::filesystem::path MachineRootFor(const char* machine_root, const char* xdg_data_home, const char* home) {
  if (machine_root && *machine_root) return machine_root;
  if (xdg_data_home && *xdg_data_home) return std::filesystem::path(xdg_data_home) / "kelvars-machine";
  if (home && *home) return std::filesystem::path(home) / ".local" / "share" / "kelvars-machine";
  return "/tmp/kelvars-machine";
}

std::filesystem::path MachineRootPath() {
  return MachineRootFor(std::getenv("KELVARS_MACHINE_ROOT"), std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

std::filesystem::path MachineRoot() {
  std::filesystem::path root = MachineRootPath();
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  return root;
}

std::filesystem::path MachinePath(std::string_view relative) { return MachineRoot() / std::filesystem::path(relative); }

namespace {

// What ReplaceFileContents asks for when it creates; the umask takes more
// away (the file service's rule).
constexpr mode_t kReplacedFileMode = 0664;

// Creates the temporary file of a replacement; -1 with the last error set.
int CreateTemporaryFile(const std::filesystem::path& tmp, FileRights rights) {
  if (rights == FileRights::kSharedObject) {
    // A trusted leftover of a dead writer is taken over and emptied; anyone
    // else's file is replaced by OpenSharedObjectFile.
    const int fd = OpenSharedObjectFile(tmp, true);
    if (fd >= 0 && ::ftruncate(fd, 0) != 0) {
      SetLastErrorFromErrno();
      ::close(fd);
      return -1;
    }
    return fd;
  }
  for (int round = 0; round < 2; ++round) {
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kReplacedFileMode);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
    // A leftover of a dead writer with the same pid and count.
    ::unlink(tmp.c_str());
  }
  SetLastErrorFromErrno();
  return -1;
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::uint32_t ReplaceFileContents(const std::filesystem::path& path, std::string_view data, FileRights rights) {
  // Pid and counter keep writers of other processes and threads apart.
  static std::atomic<unsigned> counter{0};
  std::filesystem::path tmp = path;
  tmp += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
  const int fd = CreateTemporaryFile(tmp, rights);
  if (fd < 0) {
    // Creating a new file beside path can miss only its folder.
    const std::uint32_t error = LastError();
    return error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error;
  }
  std::uint32_t result = 0;
  if (!WriteAll(fd, data)) result = ErrnoToWin(errno == 0 ? EIO : errno);
  if (::close(fd) != 0 && result == 0) result = ErrnoToWin(errno);
  if (result == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) result = ErrnoToWin(errno);
  if (result != 0) ::unlink(tmp.c_str());
  return result;
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view data) {
  return ReplaceFileContents(path, data) == 0;
}

}  // namespace os
