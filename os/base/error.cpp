/*
 * Keeps the last error per thread and maps errno values to Windows codes; SetLastErrorFromErrno
 * joins the two for code that fails through a POSIX call.
 */
#include "os/base/error.h"

#include <cerrno>

namespace os {
namespace {
// Being thread_local, one thread's failure never overwrites the code another thread is about to
// read.
thread_local DWORD t_last_error = ERROR_SUCCESS;
}

DWORD LastError() noexcept { return t_last_error; }
void SetLastError(DWORD code) noexcept { t_last_error = code; }

// Several errno values share a code, for example EACCES, EPERM and EROFS all give
// ERROR_ACCESS_DENIED, and any unlisted value gives ERROR_INTERNAL_ERROR.
DWORD ErrnoToWin(int err) noexcept {
  switch (err) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case ENOSPC:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case EXDEV:
      return ERROR_NOT_SAME_DEVICE;
    case ELOOP:
      return ERROR_CANTOPEN;
    case EISDIR:
      return ERROR_DIRECTORY;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case EBUSY:
    case ETXTBSY:
      return ERROR_SHARING_VIOLATION;
    case ETIMEDOUT:
      return ERROR_TIMEOUT;
    case EPIPE:
      return ERROR_BROKEN_PIPE;
    case EIO:
      return ERROR_READ_FAULT;
    case ENOSYS:
    case EOPNOTSUPP:
      return ERROR_NOT_SUPPORTED;
    default:
      return ERROR_INTERNAL_ERROR;
  }
}

DWORD SetLastErrorFromErrno() noexcept {
  // errno is read here, before anything else can change it.
  DWORD code = ErrnoToWin(errno);
  SetLastError(code);
  return code;
}

}  // namespace os
