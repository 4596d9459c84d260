// The WLAN service: the machine's wireless interfaces and the network each
// one is connected to, in the shape of the platform's WLAN client API (open
// a client handle, list the interfaces, ask one for its current connection,
// close the handle).
//
// Source: the wireless interfaces of /sys/class/net (those with a
// "wireless" or "phy80211" entry), in name order; an interface is connected
// when the kernel's wireless extensions give it an SSID (SIOCGIWESSID).
// The service exists when the machine has at least one wireless interface:
// on a machine without one WlanOpenHandle fails with
// ERROR_SERVICE_NOT_ACTIVE, as the platform's does where its WLAN service is
// not running. Tests replace the source with a table
// (SetWlanSourceForTesting).
//
// Like the platform's service, the stand-in keeps the state it found: it
// scans the interfaces once and again only after the kernel announced a
// change of a network link on the routing socket (an interface coming or
// going, up or down, joining or leaving a network), so a client that opens
// a handle per question pays a socket poll, not a scan.
//
// Errors are the return values (ERROR_SUCCESS or an error code), as the
// platform's WLAN API returns them. Any thread may call; each handle is used
// by one caller.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/base/error.h"
#include "os/base/handle.h"

namespace os {

inline constexpr DWORD ERROR_INVALID_STATE = 5023;

// WLAN_INTERFACE_STATE values.
inline constexpr DWORD wlan_interface_state_connected = 1;
inline constexpr DWORD wlan_interface_state_disconnected = 4;

struct WlanInterface {
  std::string name;  // the host's interface name
  DWORD state = wlan_interface_state_disconnected;
};

// One wireless interface of a replaced source: its name and its SSID bytes
// (absent: not connected; up to 32 bytes, as the air carries them).
struct WlanSourceEntry {
  std::string name;
  std::optional<std::string> ssid;
  // ERROR_SUCCESS, or the error its connection query fails with.
  DWORD query_error = ERROR_SUCCESS;
};
struct WlanSource {
  // ERROR_SUCCESS, or the error WlanOpenHandle / WlanEnumInterfaces fail
  // with.
  DWORD open_error = ERROR_SUCCESS;
  DWORD enum_error = ERROR_SUCCESS;
  std::vector<WlanSourceEntry> interfaces;
};
// Replaces the host's interfaces for this process; nullopt goes back to
// them.
void SetWlanSourceForTesting(std::optional<WlanSource> source);

struct WlanClient;
using WLAN_HANDLE = WlanClient*;

// client_version 2 is the only one; others: ERROR_INVALID_PARAMETER.
DWORD WlanOpenHandle(DWORD client_version, WLAN_HANDLE* handle);
DWORD WlanCloseHandle(WLAN_HANDLE handle);
DWORD WlanEnumInterfaces(WLAN_HANDLE handle, std::vector<WlanInterface>* interfaces);
// The current connection's SSID bytes (0 to 32) of a connected interface;
// ERROR_INVALID_STATE when it is not connected.
DWORD WlanQueryCurrentConnectionSsid(WLAN_HANDLE handle, const std::string& interface_name, std::string* ssid);

}  // namespace os
