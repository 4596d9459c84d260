/*
 * Finds the machine root from the environment, where the first variable that is set and not empty
 * wins, and joins relative paths onto it.
 */
#include "os/machine.h"

#include <cstdlib>
#include <system_error>

namespace os {

std::filesystem::path MachineRoot() {
  std::filesystem::path root;
  if (const char* env = std::getenv("KELVARS_MACHINE_ROOT"); env && *env) {
    root = env;
  } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    root = std::filesystem::path(xdg) / "kelvars-machine";
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    root = std::filesystem::path(home) / ".local" / "share" / "kelvars-machine";
  } else {
    root = "/tmp/kelvars-machine";
  }
  // Creation errors are swallowed: the path is returned even when the folder could not be made.
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  return root;
}

std::filesystem::path MachinePath(std::string_view relative) {
  return MachineRoot() / std::filesystem::path(relative);
}

}  // namespace os
