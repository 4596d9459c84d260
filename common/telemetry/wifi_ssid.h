// The name (SSID) of the Wi-Fi network the machine is connected to, asked
// of the WLAN service at every call (its own client handle each time).
#pragma once
#include <string>

// The SSID of the last connected wireless interface in the service's list,
// as UTF-8 (bytes that are not UTF-8 become U+FFFD); empty when none is
// connected or a WLAN call fails. A failure is logged ("WlanOpenHandle
// failed with error: <code>" and the like) the first time it occurs in the
// process, not at every call: the getter runs for every analytics event.
std::string WifiSsid();
