#include "os/kernel/module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "os/file/path.h"

namespace os {

struct ModuleObject {
  void* library = nullptr;
};

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define OS_MODULE_NO_DEEPBIND 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OS_MODULE_NO_DEEPBIND 1
#endif
#endif

// The address sanitizer's runtime cannot work with RTLD_DEEPBIND; there,
// RTLD_LOCAL alone keeps the library's symbols to itself.
int LoadFlags() {
  int flags = RTLD_NOW | RTLD_LOCAL;
#ifndef OS_MODULE_NO_DEEPBIND
  flags |= RTLD_DEEPBIND;
#endif
  return flags;
}

bool Trusted(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return false;
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return false;
  return (st.st_mode & S_IWOTH) == 0;
}

}  // namespace

LibraryModule LoadLibraryExW(std::wstring_view path, void* reserved, DWORD flags) noexcept {
  (void)reserved;
  (void)flags;
  try {
    if (!wpath::IsAbsolute(path)) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    std::filesystem::path host = ToHostPath(path);
    if (host.empty() || !host.is_absolute()) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    int fd = ::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      SetLastError(errno == ELOOP ? ERROR_ACCESS_DENIED : errno == ENOENT ? ERROR_MOD_NOT_FOUND : ErrnoToWin(errno));
      return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !Trusted(st)) {
      ::close(fd);
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    std::string by_fd = "/proc/self/fd/" + std::to_string(fd);
    void* library = ::dlopen(by_fd.c_str(), LoadFlags());
    ::close(fd);
    if (library == nullptr) {
      SetLastError(ERROR_BAD_EXE_FORMAT);
      return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return new ModuleObject{library};
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

void* GetProcAddress(LibraryModule module, const char* name) noexcept {
  if (module == nullptr || name == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void* address = ::dlsym(module->library, name);
  if (address == nullptr) SetLastError(ERROR_PROC_NOT_FOUND);
  return address;
}

bool FreeLibrary(LibraryModule module) noexcept {
  if (module == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  ::dlclose(module->library);
  delete module;
  return true;
}

}  // namespace os
