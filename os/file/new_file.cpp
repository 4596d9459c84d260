/*
 * Creates an empty file by Windows path only where nothing exists yet, closing it at once.
 */
#include "os/file/new_file.h"

#include <fcntl.h>
#include <unistd.h>

#include "os/base/error.h"
#include "os/file/host_path.h"
#include "os/file/path.h"

namespace os {

bool CreateNewFileW(std::wstring_view path) noexcept {
  try {
    // O_EXCL fails on any existing entry, links included; 0644 is reduced by the umask.
    const int fd = ::open(ToHostPath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
      SetLastErrorFromErrno();
      return false;
    }
    ::close(fd);
    return true;
  } catch (...) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
}

}  // namespace os
