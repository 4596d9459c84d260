// The machine's network map, trust store and settings files.
#include "os/net/network.h"

#include <gtest/gtest.h>

#include "os/base/machine.h"
#include "os/base/text.h"
#include "os/net/winhttp.h"
#include "tests/support/test_machine.h"
#include "tests/transfer/http/test_server.h"

using testing_support::TestServer;

// Three sets name only two keys, since the third differs from the first in host case alone, so the
// later target (5443) replaces the earlier one. Lookups ignore host case but match the port, and a
// key with no entry resolves to the host and port it was given.
TEST(NetworkMapTest, SetReplaceRemoveAndResolve) {
  std::size_t before = os::ReadNetworkMap().size();
  ASSERT_TRUE(os::SetNetworkMapping("API.Kelvars.Example", 443, "127.0.0.1", 4443));
  ASSERT_TRUE(os::SetNetworkMapping("dl.kelvars.example", 80, "127.0.0.2", 8080));
  ASSERT_TRUE(os::SetNetworkMapping("api.kelvars.example", 443, "127.0.0.1", 5443));  // replaces
  // The bound is an upper limit rather than an exact count because the map may already hold either
  // key before the test starts.
  EXPECT_LE(os::ReadNetworkMap().size(), before + 2);
  auto api = os::ResolveEndpoint("api.KELVARS.example", 443);
  EXPECT_EQ(api.address, "127.0.0.1");
  EXPECT_EQ(api.port, 5443);
  // Only the port differs from the mapped key, so nothing matches and the endpoint comes back
  // unchanged.
  auto other_port = os::ResolveEndpoint("api.kelvars.example", 80);
  EXPECT_EQ(other_port.address, "api.kelvars.example");
  EXPECT_EQ(other_port.port, 80);
  // Removing one entry leaves the other host's mapping in place, and the removed key falls back to
  // its own port.
  ASSERT_TRUE(os::RemoveNetworkMapping("api.kelvars.example", 443));
  EXPECT_EQ(os::ResolveEndpoint("api.kelvars.example", 443).port, 443);
  EXPECT_EQ(os::ResolveEndpoint("dl.kelvars.example", 80).address, "127.0.0.2");
}

// Setting a mapping is refused for a target that is not loopback, for source port 0 and for a host
// containing a space.
TEST(NetworkMapTest, OnlyLoopbackTargetsAndWellFormedLinesCount) {
  EXPECT_FALSE(os::SetNetworkMapping("api.kelvars.example", 443, "10.0.0.1", 443));
  EXPECT_FALSE(os::SetNetworkMapping("api.kelvars.example", 0, "127.0.0.1", 443));
  EXPECT_FALSE(os::SetNetworkMapping("bad host", 443, "127.0.0.1", 443));
  testing_support::WriteFile(os::NetworkMapPath(),
                             "# comment\n"
                             "good.kelvars.example:443 127.0.0.1:1443   # trailing comment\n"
                             "v6.kelvars.example:80 [::1]:8080\n"
                             "remote.kelvars.example:443 192.168.1.1:443\n"
                             "noport.kelvars.example 127.0.0.1:1\n"
                             "big.kelvars.example:70000 127.0.0.1:1\n"
                             "\n");
  auto map = os::ReadNetworkMap();
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map[0].host, "good.kelvars.example");
  EXPECT_EQ(map[0].to_port, 1443);
  // An IPv6 loopback target keeps its brackets in the stored address.
  EXPECT_EQ(map[1].address, "[::1]");
}

TEST(TrustStoreTest, AddsTheMachinesCertificatesToTheSystemBundle) {
  std::string before = os::TrustStorePem();
  std::string ca = testing_support::ReadFile(TestServer::CertDir() / "ca.pem");
  ASSERT_NE(ca.find("BEGIN CERTIFICATE"), std::string::npos);
  // A broken file is skipped, not allowed to spoil the bundle.
  testing_support::WriteFile(os::TrustedCertificatesDir() / "broken.pem",
                             "-----BEGIN CERTIFICATE-----\nMIIBkelvarsbroken\n-----END CERTIFICATE-----\n");
  testing_support::WriteFile(os::TrustedCertificatesDir() / "notes.txt", "not a certificate");
  ASSERT_TRUE(os::AddTrustedCertificate(TestServer::CertDir() / "ca.pem", "test.pem"));
  std::string after = os::TrustStorePem();
  // A match at position 0 means the new bundle begins with the old one, so the machine's
  // certificates are appended after the system bundle.
  EXPECT_EQ(after.rfind(before, 0), 0u);
  EXPECT_NE(after.find(ca), std::string::npos);
  // Neither the malformed PEM nor the non-PEM file in the same directory reaches the bundle.
  EXPECT_EQ(after.find("kelvarsbroken"), std::string::npos);
  EXPECT_EQ(after.find("not a certificate"), std::string::npos);
  std::filesystem::remove(os::TrustedCertificatesDir() / "test.pem");
}

// Defaults come from the constants, and a settings file overrides only the keys that hold valid
// values.
TEST(NetworkSettingsTest, TimeoutsAndProxySettingsRoundTrip) {
  auto defaults = os::GetNetworkTimeouts();
  EXPECT_EQ(defaults.connect_timeout_ms, os::kConnectTimeoutMs);
  EXPECT_EQ(defaults.low_speed_time_s, os::kLowSpeedTimeSec);
  testing_support::WriteFile(os::MachinePath("network/timeouts.txt"), "low_speed_time_s=3\nconnect_timeout_ms=-5\n");
  auto t = os::GetNetworkTimeouts();
  EXPECT_EQ(t.low_speed_time_s, 3);
  EXPECT_EQ(t.connect_timeout_ms, os::kConnectTimeoutMs);  // invalid values are ignored

  os::WINHTTP_CURRENT_USER_IE_PROXY_CONFIG ie;
  // No user proxy is configured at first, and each written field is read back unchanged.
  ASSERT_TRUE(os::WinHttpGetIEProxyConfigForCurrentUser(&ie));
  EXPECT_TRUE(ie.proxy.empty());
  os::UserProxyConfig config;
  config.proxy = L"http=127.0.0.1:3128;https=127.0.0.1:3129";
  config.proxy_bypass = L"<local>;*.corp";
  config.auto_config_url = L"http://wpad.kelvars.example/proxy.pac";
  ASSERT_TRUE(os::WriteUserProxyConfig(config));
  ASSERT_TRUE(os::WinHttpGetIEProxyConfigForCurrentUser(&ie));
  EXPECT_EQ(ie.proxy, config.proxy);
  EXPECT_EQ(ie.proxy_bypass, config.proxy_bypass);
  EXPECT_EQ(ie.auto_config_url, config.auto_config_url);
}

// Rows that succeed show that the scheme is matched without regard to case. IPv6 brackets are
// stripped from the host, a missing port takes the scheme's default (443 or 80), an empty path
// becomes "/", and query and fragment go to extra_info. User info never appears in the host.
TEST(WinHttpUrlTest, CrackUrlTable) {
  struct Case {
    const wchar_t* url;
    bool ok;
    const wchar_t* host;
    os::INTERNET_PORT port;
    const wchar_t* path;
    const wchar_t* extra;
  };
  // The failing rows cover a non-HTTP scheme, port 0, a port above 65535, an empty host and a
  // missing scheme.
  const Case cases[] = {
      {L"https://api.kelvars.example/xt_xkm/q?a=1", true, L"api.kelvars.example", 443, L"/xt_xkm/q", L"?a=1"},
      {L"http://127.0.0.1:8080", true, L"127.0.0.1", 8080, L"/", L""},
      {L"HTTP://[::1]:81/x#f", true, L"::1", 81, L"/x", L"#f"},
      {L"http://user:pw@h.example/p", true, L"h.example", 80, L"/p", L""},
      {L"ftp://h/x", false, L"", 0, L"", L""},
      {L"http://h:0/x", false, L"", 0, L"", L""},
      {L"http://h:99999/x", false, L"", 0, L"", L""},
      {L"http:///x", false, L"", 0, L"", L""},
      {L"no scheme", false, L"", 0, L"", L""},
  };
  for (const auto& c : cases) {
    os::URL_COMPONENTS parts;
    // Streaming the URL names the row that failed, and ASSERT stops at the first mismatch.
    ASSERT_EQ(os::WinHttpCrackUrl(c.url, &parts), c.ok) << os::WideToUtf8(c.url);
    // The other fields of a failing row are never compared.
    if (!c.ok) continue;
    EXPECT_EQ(parts.host_name, c.host);
    EXPECT_EQ(parts.port, c.port);
    EXPECT_EQ(parts.url_path, c.path);
    EXPECT_EQ(parts.extra_info, c.extra);
  }
}
