#include "os/net/wlan.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/wireless.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
    if (std::filesystem::exists(entry.path() / "wireless", e1) ||
        std::filesystem::exists(entry.path() / "phy80211", e2))
      names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  for (const auto& name : names) source.interfaces.push_back({name, HostSsid(name), ERROR_SUCCESS});
  if (source.interfaces.empty()) source.open_error = ERROR_SERVICE_NOT_ACTIVE;
  return source;
}

// The host's interfaces as the service knows them: scanned once, and again
// only after the kernel has announced a change of a network link (an
// interface added, removed, going up or down, associating or leaving a
// network: each of them is a link message on the routing socket). Without
// the routing socket every call scans.
class HostView {
 public:
  WlanSource Get() {
    std::lock_guard lock(mutex_);
    if (fd_ < 0 || owner_ != ::getpid()) Subscribe();
    // Messages read before the scan: whatever comes later is a change the
    // next call sees.
    if (Drain() || !view_) view_ = HostSource();
    return *view_;
  }

 private:
  void Subscribe() {
    // A child made by fork shares its parent's socket: it takes one of its
    // own, so neither reads the other's messages away.
    if (fd_ >= 0 && owner_ != ::getpid()) ::close(fd_);
    fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    owner_ = ::getpid();
    view_.reset();
    if (fd_ < 0) return;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }

  // True when a link changed since the last call (or it cannot be told).
  bool Drain() {
    if (fd_ < 0) return true;
    bool changed = false;
    char buffer[8192];
    for (;;) {
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        changed = true;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // EAGAIN: nothing more; anything else (ENOBUFS: messages lost) counts
      // as a change.
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) changed = true;
      return changed;
    }
  }

  std::mutex mutex_;
  int fd_ = -1;
  pid_t owner_ = 0;
  std::optional<WlanSource> view_;
};

HostView& Host() {
  static auto* view = new HostView();
  return *view;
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
  if (!view) view = Host().Get();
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
    interfaces->push_back({i.name, i.ssid ? wlan_interface_state_connected : wlan_interface_state_disconnected});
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
