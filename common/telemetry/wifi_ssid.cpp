/*
 * Reads the current Wi-Fi SSID by opening a WLAN client, listing its interfaces and querying each
 * connected one. WLAN errors are logged once per call name and code, until a process-state reset
 * clears that record.
 */
#include "common/telemetry/wifi_ssid.h"

#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "os/base/process_state.h"
#include "os/base/text.h"
#include "os/net/wlan.h"
#include "platform/logger.h"

namespace {

// True the first time this call and code fail in the process.
bool FirstFailure(const char* call, os::DWORD code) {
  static std::mutex mutex;
  static auto* seen = [] {
    auto* made = new std::set<std::pair<std::string, os::DWORD>>();
    os::AddProcessStateReset([made] {
      std::lock_guard lock(mutex);
      made->clear();
    });
    return made;
  }();
  std::lock_guard lock(mutex);
  // emplace reports true only when the pair was not yet in the set.
  return seen->emplace(call, code).second;
}

void LogFailure(const char* call, os::DWORD code) {
  if (FirstFailure(call, code)) KLOG("{} failed with error: {}", call, code);
}

struct HandleCloser {
  void operator()(os::WLAN_HANDLE handle) const { os::WlanCloseHandle(handle); }
};

}  // namespace

std::string WifiSsid() {
  std::string result;
  os::WLAN_HANDLE raw = nullptr;
  // Client version 2 is requested; on failure nothing is open, so it returns before the handle
  // guard exists.
  if (const os::DWORD rc = os::WlanOpenHandle(2, &raw); rc != os::ERROR_SUCCESS) {
    LogFailure("WlanOpenHandle", rc);
    return result;
  }
  // Closes the handle on each return path below.
  const std::unique_ptr<os::WlanClient, HandleCloser> handle(raw);
  std::vector<os::WlanInterface> interfaces;
  if (const os::DWORD rc = os::WlanEnumInterfaces(handle.get(), &interfaces); rc != os::ERROR_SUCCESS) {
    LogFailure("WlanEnumInterfaces", rc);
    return result;
  }
  for (const auto& i : interfaces) {
    if (i.state != os::wlan_interface_state_connected) continue;
    std::string ssid;
    if (const os::DWORD rc = os::WlanQueryCurrentConnectionSsid(handle.get(), i.name, &ssid);
        rc != os::ERROR_SUCCESS) {
      LogFailure("WlanQueryInterface", rc);
      continue;
    }
    // Each connected interface overwrites result, so the last one in the list wins.
    result = os::WideToUtf8(os::Utf8ToWide(ssid));
  }
  return result;
}
