#include "os/base/security.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "os/base/machine.h"

namespace os {
namespace {

struct RootOwner {
  bool known = false;
  uid_t uid = 0;
  gid_t gid = 0;
};

RootOwner MachineRootOwner() noexcept {
  RootOwner owner;
  try {
    struct stat st {};
    if (::stat(MachineRoot().c_str(), &st) == 0) {
      owner.known = true;
      owner.uid = st.st_uid;
      owner.gid = st.st_gid;
    }
  } catch (...) {
  }
  return owner;
}

bool TrustedStat(const struct stat& st) noexcept {
  if (!S_ISREG(st.st_mode)) return false;
  if (st.st_mode & S_IWOTH) return false;
  if (st.st_uid == ::geteuid() || st.st_uid == 0) return true;
  RootOwner owner = MachineRootOwner();
  return owner.known && st.st_uid == owner.uid;
}

// Gives a freshly made file or folder the machine's group (and, when made by
// root, the machine's owner) and its mode, regardless of the umask.
void ApplySharedOwnership(int fd, mode_t mode) noexcept {
  RootOwner owner = MachineRootOwner();
  if (owner.known) {
    if (::geteuid() == 0) {
      (void)::fchown(fd, owner.uid, owner.gid);
    } else {
      (void)::fchown(fd, static_cast<uid_t>(-1), owner.gid);
    }
  }
  (void)::fchmod(fd, mode);
}

}  // namespace

const SecurityAttributes* GetSharedObjectSecurityAttributes() noexcept {
  static const SecurityAttributes attributes{};
  return &attributes;
}

bool IsTrustedSharedObjectFd(int fd) noexcept {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  return TrustedStat(st);
}

bool IsTrustedSharedObject(const std::filesystem::path& host_path) noexcept {
  struct stat st {};
  if (::lstat(host_path.c_str(), &st) != 0) return false;
  return TrustedStat(st);
}

bool EnsureSharedObjectDir(const std::filesystem::path& host_dir) noexcept {
  try {
    std::error_code ec;
    if (std::filesystem::is_directory(host_dir, ec)) return true;
    std::filesystem::path parent = host_dir.parent_path();
    if (!parent.empty() && parent != host_dir && !EnsureSharedObjectDir(parent)) return false;
    if (::mkdir(host_dir.c_str(), 0700) != 0 && errno != EEXIST) {
      SetLastErrorFromErrno();
      return false;
    }
    int fd = ::open(host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
      struct stat st {};
      // Only folders of our own get the shared mode; an existing folder of
      // someone else is left as it is.
      if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid()) ApplySharedOwnership(fd, kSharedObjectDirMode);
      ::close(fd);
    }
    if (!std::filesystem::is_directory(host_dir, ec)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return false;
    }
    return true;
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
}

int OpenSharedObjectFile(const std::filesystem::path& host_path, bool create, bool* created) noexcept {
  if (created) *created = false;
  const mode_t mode = GetSharedObjectSecurityAttributes()->file_mode;
  // Two rounds at most: the second follows the removal of a squatter's file
  // or a race with another process that removed or made the file.
  for (int round = 0; round < 3; ++round) {
    int fd = ::open(host_path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
      if (IsTrustedSharedObjectFd(fd)) return fd;
      ::close(fd);
      if (!create) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return -1;
      }
      if (::unlink(host_path.c_str()) != 0 && errno != ENOENT) {
        SetLastErrorFromErrno();
        return -1;
      }
      continue;
    }
    if (errno == ELOOP) {
      // A symbolic link in place of the object: never followed.
      if (!create || (::unlink(host_path.c_str()) != 0 && errno != ENOENT)) {
        SetLastError(create ? ErrnoToWin(errno) : ERROR_FILE_NOT_FOUND);
        return -1;
      }
      continue;
    }
    if (errno != ENOENT) {
      SetLastErrorFromErrno();
      return -1;
    }
    if (!create) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return -1;
    }
    fd = ::open(host_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0) {
      ApplySharedOwnership(fd, mode);
      if (created) *created = true;
      return fd;
    }
    if (errno != EEXIST) {
      SetLastErrorFromErrno();
      return -1;
    }
  }
  SetLastError(ERROR_SHARING_VIOLATION);
  return -1;
}

}  // namespace os
