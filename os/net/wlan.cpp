#include "os/net/wlan.h"

#include <linux/wireless.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace os {

struct WlanClient {
  WlanSource view;  // the interfaces as the handle saw them at open
};

namespace {

std::mutex g_source_mutex;
std::optional<WlanSource>& TestSource() {
  static auto* source = new std::optional<WlanSource>();
  return *source;
}

// The SSID of a host interface through the wireless extensions; nullopt
// when it has none (not associated, or no wireless extensions).
std::optional<std::string> HostSsid(const std::string& name) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  char essid[IW_ESSID_MAX_SIZE + 1] = {};
  iwreq request;
  std::memset(&request, 0, sizeof request);
  std::strncpy(request.ifr_ifrn.ifrn_name, name.c_str(), IFNAMSIZ - 1);
  request.u.essid.pointer = essid;
  request.u.essid.length = IW_ESSID_MAX_SIZE;
  const int rc = ::ioctl(fd, SIOCGIWESSID, &request);
  ::close(fd);
  if (rc != 0 || request.u.essid.length == 0) return std::nullopt;
  return std::string(essid, std::min<std::size_t>(request.u.essid.length, IW_ESSID_MAX_SIZE));
}

WlanSource HostSource() {
  WlanSource source;
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net", ec)) {
    std::error_code e1, e2;
    if (std::filesystem::exists(entry.path() / "wireless", e1) || std::filesystem::exists(entry.path() / "phy80211", e2))
      names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  for (const auto& name : names) source.interfaces.push_back({name, HostSsid(name), ERROR_SUCCESS});
  if (source.interfaces.empty()) source.open_error = ERROR_SERVICE_NOT_ACTIVE;
  return source;
}

}  // namespace

void SetWlanSourceForTesting(std::optional<WlanSource> source) {
  std::lock_guard lock(g_source_mutex);
  TestSource() = std::move(source);
}

DWORD WlanOpenHandle(DWORD client_version, WLAN_HANDLE* handle) {
  if (handle == nullptr || client_version != 2) return ERROR_INVALID_PARAMETER;
  *handle = nullptr;
  std::optional<WlanSource> view;
  {
    std::lock_guard lock(g_source_mutex);
    view = TestSource();
  }
  if (!view) view = HostSource();
  if (view->open_error != ERROR_SUCCESS) return view->open_error;
  *handle = new WlanClient{std::move(*view)};
  return ERROR_SUCCESS;
}

DWORD WlanCloseHandle(WLAN_HANDLE handle) {
  if (handle == nullptr) return ERROR_INVALID_PARAMETER;
  delete handle;
  return ERROR_SUCCESS;
}

DWORD WlanEnumInterfaces(WLAN_HANDLE handle, std::vector<WlanInterface>* interfaces) {
  if (handle == nullptr || interfaces == nullptr) return ERROR_INVALID_PARAMETER;
  if (handle->view.enum_error != ERROR_SUCCESS) return handle->view.enum_error;
  interfaces->clear();
  for (const auto& i : handle->view.interfaces)
    interfaces->push_back(
        {i.name, i.ssid ? wlan_interface_state_connected : wlan_interface_state_disconnected});
  return ERROR_SUCCESS;
}

DWORD WlanQueryCurrentConnectionSsid(WLAN_HANDLE handle, const std::string& interface_name, std::string* ssid) {
  if (handle == nullptr || ssid == nullptr) return ERROR_INVALID_PARAMETER;
  for (const auto& i : handle->view.interfaces) {
    if (i.name != interface_name) continue;
    if (i.query_error != ERROR_SUCCESS) return i.query_error;
    if (!i.ssid) return ERROR_INVALID_STATE;
    *ssid = i.ssid->substr(0, 32);
    return ERROR_SUCCESS;
  }
  return ERROR_NOT_FOUND;
}

}  // namespace os
