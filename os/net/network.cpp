/*
 * Holds the machine's network settings as text files in its network folder: a host:port map that
 * redirects connections to loopback, timeouts, a user proxy config and extra trusted certificates.
 * Readers parse the files afresh on each call and skip lines they cannot use. Writers go through
 * EditNetworkFile, which rewrites a file whole under a per-file flock. CurlNetworkSetup applies
 * the map, trust store and timeouts to a libcurl handle and clears its proxy.
 */
#include "os/net/network.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include "os/base/machine.h"
#include "os/base/text.h"
#include "os/net/trust_store.h"

namespace os {
namespace {

// Tried in this order; the first that opens is the only one used.
constexpr const char* kSystemCaBundles[] = {
    "/etc/ssl/certs/ca-certificates.crt",
    "/etc/pki/tls/certs/ca-bundle.crt",
};

std::filesystem::path NetworkDir() { return MachinePath("network"); }

// Strips spaces, tabs and carriage returns from both ends, so files with CRLF endings parse like
// LF ones.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The whole text must be a number from 1 to 65535: "80x", "0" and "70000" all give nullopt.
std::optional<std::uint16_t> ParsePort(std::string_view s) {
  unsigned value = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || p != s.data() + s.size() || value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// "host:port" with the port after the last colon; "[v6]:port" keeps brackets.
bool SplitHostPort(std::string_view s, std::string& host, std::uint16_t& port) {
  // Splitting at the last colon lets "[::1]:8080" give host "[::1]" and port 8080; a leading colon
  // means there is no host.
  auto colon = s.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  auto p = ParsePort(s.substr(colon + 1));
  if (!p) return false;
  host.assign(s.substr(0, colon));
  port = *p;
  return true;
}

bool IsLoopbackAddress(std::string_view address) {
  std::string a(address);
  in_addr v4{};
  if (inet_pton(AF_INET, a.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  return a == "::1" || a == "[::1]";
}

std::optional<std::vector<std::string>> ReadLines(const std::filesystem::path& p) {
  std::ifstream in(p);
  if (!in) return std::nullopt;
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Rewrites a file of the network folder whole, under an exclusive lock so
// that two processes of one machine do not lose each other's change.
template <class Edit>
bool EditNetworkFile(const std::filesystem::path& path, Edit edit) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::string lock_path = path.string() + ".lock";
  // When the lock file cannot be opened, the edit fails before anything is read or written.
  int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock_fd < 0) return false;
  ::flock(lock_fd, LOCK_EX);
  // A missing file is edited as an empty list of lines, so the first write creates it.
  std::vector<std::string> lines = ReadLines(path).value_or(std::vector<std::string>{});
  edit(lines);
  std::string text;
  for (const auto& l : lines) text += l + '\n';
  bool ok = WriteFileAtomically(path, text);
  ::flock(lock_fd, LOCK_UN);
  ::close(lock_fd);
  return ok;
}

std::optional<NetworkMapping> ParseMapLine(std::string_view line) {
  // Anything after a '#' is a comment. Blank lines, lines without a second field, a bad host:port
  // on either side or a non-loopback target are skipped.
  if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
  line = Trim(line);
  if (line.empty()) return std::nullopt;
  auto space = line.find_first_of(" \t");
  if (space == std::string_view::npos) return std::nullopt;
  std::string_view from = line.substr(0, space);
  std::string_view to = Trim(line.substr(space + 1));
  NetworkMapping m;
  if (!SplitHostPort(from, m.host, m.port) || !SplitHostPort(to, m.address, m.to_port)) return std::nullopt;
  if (!IsLoopbackAddress(m.address)) return std::nullopt;
  // Hosts are stored lower-case, so the lookup in ResolveEndpoint and the edits compare hosts
  // without case.
  m.host = ToLowerA(m.host);
  return m;
}

std::string FormatMapLine(const NetworkMapping& m) {
  return fmt::format("{}:{} {}:{}", m.host, m.port, m.address, m.to_port);
}

// Read once per process and cached; empty when no bundle file opens.
const std::string& SystemCaBundle() {
  static const std::string bundle = [] {
    for (const char* path : kSystemCaBundles) {
      std::ifstream in(path, std::ios::binary);
      if (!in) continue;
      std::ostringstream ss;
      ss << in.rdbuf();
      return ss.str();
    }
    return std::string();
  }();
  return bundle;
}

}  // namespace

// Lines are key=value. Unknown keys, non-numbers and values of zero or less leave NetworkTimeouts'
// defaults. Text after the number is not checked, so "connect_timeout_ms=5000ms" reads as 5000.
NetworkTimeouts GetNetworkTimeouts() {
  NetworkTimeouts t;
  auto lines = ReadLines(NetworkDir() / "timeouts.txt");
  if (!lines) return t;
  for (const auto& raw : *lines) {
    std::string_view line = Trim(raw);
    auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = Trim(line.substr(0, eq));
    std::string_view val = Trim(line.substr(eq + 1));
    long v = 0;
    auto [p, ec] = std::from_chars(val.data(), val.data() + val.size(), v);
    if (ec != std::errc() || v <= 0) continue;
    if (key == "connect_timeout_ms")
      t.connect_timeout_ms = v;
    else if (key == "low_speed_time_s")
      t.low_speed_time_s = v;
    else if (key == "low_speed_limit")
      t.low_speed_limit = v;
    else if (key == "service_timeout_ms")
      t.service_timeout_ms = v;
  }
  return t;
}

std::filesystem::path NetworkMapPath() { return NetworkDir() / "map.txt"; }

std::vector<NetworkMapping> ReadNetworkMap() {
  std::vector<NetworkMapping> out;
  auto lines = ReadLines(NetworkMapPath());
  if (!lines) return out;
  for (const auto& l : *lines)
    if (auto m = ParseMapLine(l)) out.push_back(std::move(*m));
  return out;
}

bool SetNetworkMapping(std::string_view host, std::uint16_t port, std::string_view address, std::uint16_t to_port) {
  // Refuses empty hosts, zero ports, non-loopback targets and hosts with whitespace or '#', which
  // ParseMapLine could not read back.
  if (host.empty() || port == 0 || to_port == 0 || !IsLoopbackAddress(address)) return false;
  if (host.find_first_of(" \t\r\n#") != std::string_view::npos) return false;
  NetworkMapping m{ToLowerA(host), port, std::string(address), to_port};
  return EditNetworkFile(NetworkMapPath(), [&](std::vector<std::string>& lines) {
    // Drops any earlier line for the same host and port, so a mapping is replaced rather than
    // duplicated, and the newest line goes last.
    std::erase_if(lines, [&](const std::string& l) {
      auto old = ParseMapLine(l);
      return old && old->host == m.host && old->port == m.port;
    });
    lines.push_back(FormatMapLine(m));
  });
}

bool RemoveNetworkMapping(std::string_view host, std::uint16_t port) {
  std::string h = ToLowerA(host);
  return EditNetworkFile(NetworkMapPath(), [&](std::vector<std::string>& lines) {
    // Removing a mapping that is not there still rewrites the file, and succeeds when the write
    // does.
    std::erase_if(lines, [&](const std::string& l) {
      auto old = ParseMapLine(l);
      return old && old->host == h && old->port == port;
    });
  });
}

Endpoint ResolveEndpoint(std::string_view host, std::uint16_t port) {
  std::string h = ToLowerA(host);
  // The first map line that matches the lower-cased host and the port wins; otherwise the host is
  // returned as given, in its original case.
  for (const auto& m : ReadNetworkMap())
    if (m.host == h && m.port == port) return {m.address, m.to_port};
  return {std::string(host), port};
}

std::filesystem::path TrustedCertificatesDir() {
  auto dir = NetworkDir() / "certs";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}

bool AddTrustedCertificate(const std::filesystem::path& pem_file, std::string_view name) {
  std::error_code ec;
  // The file is copied as it is and checked only when TrustStorePem reads it; a certificate of the
  // same name is overwritten.
  std::filesystem::copy_file(pem_file, TrustedCertificatesDir() / std::string(name),
                             std::filesystem::copy_options::overwrite_existing, ec);
  return !ec;
}

std::string TrustStorePem() {
  std::string pem = SystemCaBundle();
  if (!pem.empty() && pem.back() != '\n') pem += '\n';
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (std::filesystem::directory_iterator it(TrustedCertificatesDir(), ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    // Only certificates that parse: one broken file must not break every
    // secure connection of the machine.
    BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    if (!bio) continue;
    // A file can hold several certificates. Each one that parses is re-encoded as PEM and
    // appended, and reading stops at the first that does not.
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
      BIO* out = BIO_new(BIO_s_mem());
      if (out && PEM_write_bio_X509(out, cert) == 1) {
        char* data = nullptr;
        long len = BIO_get_mem_data(out, &data);
        if (len > 0) pem.append(data, static_cast<std::size_t>(len));
      }
      BIO_free(out);
      X509_free(cert);
    }
    BIO_free(bio);
  }
  return pem;
}

// A function-local static runs curl_global_init once, on the first call, and curl_global_cleanup
// at program exit.
void CurlGlobalInit() {
  struct Library {
    Library() { curl_global_init(CURL_GLOBAL_ALL); }
    ~Library() { curl_global_cleanup(); }
  };
  static Library library;
}

CurlNetworkSetup::~CurlNetworkSetup() {
  if (connect_to_) curl_slist_free_all(connect_to_);
}

bool CurlNetworkSetup::ApplyNetworkMap(CURL* curl) {
  if (connect_to_) {
    curl_slist_free_all(connect_to_);
    connect_to_ = nullptr;
  }
  for (const auto& m : ReadNetworkMap()) {
    std::string address = m.address;
    if (address.find(':') != std::string::npos && address.front() != '[') address = "[" + address + "]";
    std::string entry = fmt::format("{}:{}:{}:{}", m.host, m.port, address, m.to_port);
    curl_slist* next = curl_slist_append(connect_to_, entry.c_str());
    if (!next) return false;
    connect_to_ = next;
  }
  return curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connect_to_) == CURLE_OK;
}

bool CurlNetworkSetup::ApplyTrustStore(CURL* curl) { return UseSharedTrustStore(curl); }

// Each option is set even when an earlier one fails, and the result is true only if all succeed;
// service_timeout_ms is not applied here.
bool CurlNetworkSetup::ApplyTimeouts(CURL* curl) {
  NetworkTimeouts t = GetNetworkTimeouts();
  bool ok = curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, t.connect_timeout_ms) == CURLE_OK;
  ok = curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, t.low_speed_limit) == CURLE_OK && ok;
  ok = curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, t.low_speed_time_s) == CURLE_OK && ok;
  return ok;
}

bool CurlNetworkSetup::Apply(CURL* curl) {
  bool ok = ApplyNetworkMap(curl);
  ok = ApplyTrustStore(curl) && ok;
  ok = ApplyTimeouts(curl) && ok;
  // The emulated machine's proxy settings are its own; never the host's
  // environment variables.
  ok = curl_easy_setopt(curl, CURLOPT_PROXY, "") == CURLE_OK && ok;
  return ok;
}

std::filesystem::path UserProxyConfigPath() { return NetworkDir() / "proxy.txt"; }

std::optional<UserProxyConfig> ReadUserProxyConfig() {
  UserProxyConfig config;
  std::error_code ec;
  auto path = UserProxyConfigPath();
  // With no file the default config is returned; a file that exists but cannot be opened gives
  // nullopt.
  if (!std::filesystem::exists(path, ec)) return config;
  auto lines = ReadLines(path);
  if (!lines) return std::nullopt;
  for (const auto& raw : *lines) {
    std::string_view line = Trim(raw);
    auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = Trim(line.substr(0, eq));
    std::wstring value = Utf8ToWide(Trim(line.substr(eq + 1)));
    // auto_detect is true only for the exact value 1; unknown keys are skipped, and a key that
    // repeats keeps its last value.
    if (key == "auto_detect")
      config.auto_detect = value == L"1";
    else if (key == "auto_config_url")
      config.auto_config_url = value;
    else if (key == "proxy")
      config.proxy = value;
    else if (key == "proxy_bypass")
      config.proxy_bypass = value;
  }
  return config;
}

bool WriteUserProxyConfig(const UserProxyConfig& config) {
  return EditNetworkFile(UserProxyConfigPath(), [&](std::vector<std::string>& lines) {
    // The edit discards whatever the file held and writes all four keys, so an empty value is
    // written as key= with nothing after it.
    lines = {fmt::format("auto_detect={}", config.auto_detect ? 1 : 0),
             "auto_config_url=" + WideToUtf8(config.auto_config_url), "proxy=" + WideToUtf8(config.proxy),
             "proxy_bypass=" + WideToUtf8(config.proxy_bypass)};
  });
}

}  // namespace os
