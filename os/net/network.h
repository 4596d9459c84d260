// The emulated machine's network: the network map that sends a host and
// port to a loopback address, the trust store and the time-outs every
// transfer uses. It knows no particular host: the hosts a program talks to
// are that program's own.
//
// Files under the machine root:
//   network/map.txt      one mapping per line: "host:port address:port"
//                        ('#' starts a comment; host names compare without case)
//   network/certs/       trusted certificates (PEM files, any name); used in
//                        addition to the system's CA bundle
//   network/timeouts.txt optional overrides "connect_timeout_ms=N",
//                        "low_speed_time_s=N", "low_speed_limit=N",
//                        "service_timeout_ms=N"
//   network/proxy.txt    the user's proxy settings (see UserProxyConfig)
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef void CURL;
struct curl_slist;

namespace os {

// Time-outs of every transfer. A connection must be made within the connect
// time-out; a transfer slower than the low-speed limit (bytes per second) for
// the low-speed time is aborted. There is deliberately no total time-out: a
// large download may take as long as it keeps moving.
inline constexpr long kConnectTimeoutMs = 30000;
inline constexpr long kLowSpeedLimit = 1;
inline constexpr long kLowSpeedTimeSec = 60;
// A service request (the small POSTs, not file transfers) ends after this
// long in total, however it trickles.
inline constexpr long kServiceRequestTimeoutMs = 60000;

struct NetworkTimeouts {
  long connect_timeout_ms = kConnectTimeoutMs;
  long low_speed_limit = kLowSpeedLimit;
  long low_speed_time_s = kLowSpeedTimeSec;
  long service_timeout_ms = kServiceRequestTimeoutMs;
};
// The constants above, with the machine's overrides applied.
NetworkTimeouts GetNetworkTimeouts();

struct NetworkMapping {
  std::string host;  // lower case
  std::uint16_t port = 0;
  std::string address;  // a loopback address, e.g. "127.0.0.1"
  std::uint16_t to_port = 0;
};

std::filesystem::path NetworkMapPath();
// Every valid line of the map; malformed lines are skipped.
std::vector<NetworkMapping> ReadNetworkMap();
// Adds or replaces the mapping of host:port (the file is rewritten whole and
// renamed into place). Only loopback addresses are accepted.
bool SetNetworkMapping(std::string_view host, std::uint16_t port, std::string_view address, std::uint16_t to_port);
bool RemoveNetworkMapping(std::string_view host, std::uint16_t port);

struct Endpoint {
  std::string address;
  std::uint16_t port = 0;
};
// Where a raw socket to host:port must connect: the mapped loopback endpoint,
// else the host itself.
Endpoint ResolveEndpoint(std::string_view host, std::uint16_t port);

// The folder of the machine's own trusted certificates (created on demand).
std::filesystem::path TrustedCertificatesDir();
// Copies a PEM certificate into the trust folder under the given file name.
bool AddTrustedCertificate(const std::filesystem::path& pem_file, std::string_view name);
// The system CA bundle followed by every certificate of the trust folder, as
// one PEM text.
std::string TrustStorePem();

// libcurl's process-wide initialisation: done once, by the first call from
// any thread, and undone when the process exits. Called before the first
// transfer of the program.
void CurlGlobalInit();

// Network settings of one libcurl easy handle: the network map
// (CURLOPT_CONNECT_TO, so the URL, the Host header and the SNI stay as they
// are), the trust store with peer and host-name verification, the time-outs,
// and no proxy taken from the environment. The object must outlive every
// transfer of the handle.
class CurlNetworkSetup {
 public:
  CurlNetworkSetup() = default;
  ~CurlNetworkSetup();
  CurlNetworkSetup(const CurlNetworkSetup&) = delete;
  CurlNetworkSetup& operator=(const CurlNetworkSetup&) = delete;

  // Returns false when libcurl refused an option.
  bool Apply(CURL* curl);
  // Only the network map (for handles whose other options are set elsewhere).
  bool ApplyNetworkMap(CURL* curl);
  // Only the trust store and verification.
  bool ApplyTrustStore(CURL* curl);
  // Only the time-outs.
  static bool ApplyTimeouts(CURL* curl);

 private:
  ::curl_slist* connect_to_ = nullptr;
};

// The current user's proxy settings (the program reads them when a direct
// request fails). Kept in network/proxy.txt as "key=value" lines with the
// keys auto_detect (0/1), auto_config_url, proxy and proxy_bypass.
struct UserProxyConfig {
  bool auto_detect = false;
  std::wstring auto_config_url;
  std::wstring proxy;
  std::wstring proxy_bypass;
};
std::filesystem::path UserProxyConfigPath();
// Nothing when the file exists but cannot be read; defaults when it is absent.
std::optional<UserProxyConfig> ReadUserProxyConfig();
bool WriteUserProxyConfig(const UserProxyConfig& config);

}  // namespace os
