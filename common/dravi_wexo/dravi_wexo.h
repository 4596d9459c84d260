// Which device ids the installer reports: the first-generation id (the
// "dravi" id of the device-identity library, read through the
// first-generation loader with its fixed app key) and the analytics device
// id, or the stored second-generation pair when the current channel uses
// that scheme (isWexo).
//
// A missing or refusing library is not asked again on every call: after a
// failed initialisation the next attempt waits kDraviRetryInterval, so a
// getter asked on every analytics event costs nothing while the library is
// absent, and a library that appears later (the platform being installed)
// is still found.
//
// Threads: any thread may call; the one-time states are locked.
#pragma once
#include <chrono>
#include <string>

namespace dravi_wexo {
class DraviWexo {
 public:
  // True when the current channel's type is not 1 (the maker's channel).
  // Logs once per process which scheme the process uses.
  static bool isWexo();
};
}  // namespace dravi_wexo

inline constexpr std::chrono::seconds kDraviRetryInterval{60};

// Runs the loader's two-attempt protocol; true when it is initialised.
bool InitDraviSdk();
// The first-generation id; empty while none could be read.
std::string GetDraviId();
// The ids of the environment record.
std::string GetEnvDraviId();
std::string GetEnvGuid();
