#include "os/base/machine.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

namespace os {

std::filesystem::path MachineRootFor(const char* machine_root, const char* xdg_data_home, const char* home) {
  if (machine_root && *machine_root) return machine_root;
  if (xdg_data_home && *xdg_data_home) return std::filesystem::path(xdg_data_home) / "kelvars-machine";
  if (home && *home) return std::filesystem::path(home) / ".local" / "share" / "kelvars-machine";
  return "/tmp/kelvars-machine";
}

std::filesystem::path MachineRoot() {
  std::filesystem::path root =
      MachineRootFor(std::getenv("KELVARS_MACHINE_ROOT"), std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  return root;
}

std::filesystem::path MachinePath(std::string_view relative) {
  return MachineRoot() / std::filesystem::path(relative);
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view data) {
  // Pid and counter keep writers of other processes and threads apart.
  static std::atomic<unsigned> counter{0};
  std::filesystem::path tmp = path;
  tmp += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
  std::error_code ec;
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.flush();
    if (!out) {
      out.close();
      std::filesystem::remove(tmp, ec);
      return false;
    }
  }
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return true;
}

}  // namespace os
