#include "os/base/machine.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "os/base/error.h"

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

std::filesystem::path MachinePath(std::string_view relative) {
  return MachineRoot() / std::filesystem::path(relative);
}

std::uint32_t ReplaceFileContents(const std::filesystem::path& path, std::string_view data) {
  // Pid and counter keep writers of other processes and threads apart.
  static std::atomic<unsigned> counter{0};
  std::filesystem::path tmp = path;
  tmp += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
  std::FILE* f = std::fopen(tmp.c_str(), "wbx");
  if (!f && errno == EEXIST) {
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
    f = std::fopen(tmp.c_str(), "wbx");
  }
  if (!f) return ErrnoToWin(errno);
  std::uint32_t result = 0;
  if (!data.empty() && std::fwrite(data.data(), 1, data.size(), f) != data.size()) result = ErrnoToWin(errno);
  if (std::fflush(f) != 0 && result == 0) result = ErrnoToWin(errno);
  if (std::fclose(f) != 0 && result == 0) result = ErrnoToWin(errno);
  std::error_code ec;
  if (result == 0) {
    std::filesystem::rename(tmp, path, ec);
    if (ec) result = ErrnoToWin(ec.value());
  }
  if (result != 0) std::filesystem::remove(tmp, ec);
  return result;
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view data) {
  return ReplaceFileContents(path, data) == 0;
}

}  // namespace os
