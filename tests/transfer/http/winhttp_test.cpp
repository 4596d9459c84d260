// The WinHTTP client and its two request functions against the local test
// server, through the machine's WinHTTP service.
#include "os/net/winhttp.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "os/base/machine.h"
#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/net/network.h"
#include "platform/service_hosts.h"
#include "tests/support/test_machine.h"
#include "tests/transfer/http/cgi_capture.h"
#include "tests/transfer/http/test_server.h"
#include "transfer/http/http_request.h"
#include "transfer/http/winhttp_client.h"

using testing_support::ClosedPort;
using testing_support::HeaderValues;
using testing_support::ScopedCapture;
using testing_support::TestServer;

namespace {

// The expected decoded body of /charset/<name> for every charset name; each decoded reply must
// equal this same text.
const char kText[] = "你好，世界 kelvars";

// Creates the temp folder on the host side, ignoring errors, and returns the name in the machine's
// own path form; Host converts it back when the test reads the file.
std::wstring TempFile(const wchar_t* name) {
  std::error_code ec;
  std::filesystem::create_directories(os::ToHostPath(os::GetTempPathW()), ec);
  return os::GetTempPathW() + name;
}
std::filesystem::path Host(const std::wstring& p) { return os::ToHostPath(p); }

}  // namespace

// Only GET and POST written all upper case or all lower case are accepted. "Get", "Post", PUT,
// HEAD and the empty verb fail with ERROR_INVALID_PARAMETER before any traffic, and the status
// keeps its "404" default.
TEST(WinHttpClientTest, AcceptsOnlyTheFourVerbSpellings) {
  TestServer server("");
  ASSERT_TRUE(server.ok());
  std::wstring url = os::Utf8ToWide(server.HttpUrl("/echo"));
  for (const wchar_t* verb : {L"Get", L"PUT", L"", L"Post", L"HEAD"}) {
    WinHttpClient client(url, nullptr);
    client.SendHttpRequest(true, verb);
    EXPECT_EQ(client.GetLastError(), os::ERROR_INVALID_PARAMETER) << os::WideToUtf8(verb);
    EXPECT_EQ(client.GetStatusCode(), L"404");
  }
  // None of the five refused verbs reached the server.
  EXPECT_TRUE(server.Log().empty());
  for (const wchar_t* verb : {L"GET", L"get", L"POST", L"post"}) {
    WinHttpClient client(url, nullptr);
    client.SendHttpRequest(true, verb);
    EXPECT_EQ(client.GetLastError(), 0u);
    EXPECT_EQ(client.GetStatusCode(), L"200");
  }
  auto log = server.Log("http");
  ASSERT_EQ(log.size(), 4u);
  // The lower-case spellings also go on the wire in upper case.
  EXPECT_EQ(log[0]["method"], "GET");
  EXPECT_EQ(log[1]["method"], "GET");
  EXPECT_EQ(log[2]["method"], "POST");
  EXPECT_EQ(log[3]["method"], "POST");
  EXPECT_EQ(HeaderValues(log[0], "User-Agent"), std::vector<std::string>{"varorud_idarova"});
}

// An empty URL gives ERROR_PATH_NOT_FOUND. A scheme other than http gives some nonzero error, and
// again no status other than the default "404".
TEST(WinHttpClientTest, EmptyUrlAndBadUrlAreErrorsWithoutTraffic) {
  WinHttpClient empty(L"", nullptr);
  empty.SendHttpRequest(true, L"GET");
  EXPECT_EQ(empty.GetLastError(), os::ERROR_PATH_NOT_FOUND);
  WinHttpClient bad(L"ftp://127.0.0.1/x", nullptr);
  bad.SendHttpRequest(true, L"GET");
  EXPECT_NE(bad.GetLastError(), 0u);
  EXPECT_EQ(bad.GetStatusCode(), L"404");
}

TEST(WinHttpPostTest, SendsExactHeadersOnceAndDecodesTheReply) {
  TestServer server("");
  ASSERT_TRUE(server.ok());
  ScopedCapture capture;
  std::string body = "{\"guid\":\"0123\"}";
  HttpResponse r = WinHttpPost(server.HttpUrl("/echo?ct=application/json;%20charset=utf-8"), body, "");
  EXPECT_EQ(r.http_code, 200);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.body, body);
  // The raw header block starts with the status line and keeps its terminating blank line.
  EXPECT_EQ(r.header.rfind("HTTP/1.1 200", 0), 0u) << r.header;
  EXPECT_NE(r.header.find("\r\n\r\n"), std::string::npos);
  auto log = server.Log("http");
  ASSERT_EQ(log.size(), 1u);
  // Content-Length is sent once and equals the body size.
  EXPECT_EQ(HeaderValues(log[0], "Content-Length"), std::vector<std::string>{std::to_string(body.size())});
  // Content-Type is present with an empty value, which differs from an absent header; Accept must
  // be absent.
  EXPECT_EQ(HeaderValues(log[0], "Content-Type"), std::vector<std::string>{""});
  EXPECT_EQ(HeaderValues(log[0], "Zuz-Access-Businessid"), std::vector<std::string>{"xt_xkm"});
  EXPECT_TRUE(HeaderValues(log[0], "Accept").empty());
  EXPECT_EQ(log[0]["body"], body);
  auto events = capture.Take();
  // One capture event per call. It records the method as "Post" and the result as "0".
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].at("cgi_request_method"), "Post");
  EXPECT_EQ(events[0].at("cgi_request_result"), "0");
}

TEST(WinHttpPostTest, DecodesByTheNamedCharset) {
  TestServer server("");
  ASSERT_TRUE(server.ok());
  // Names that differ only in case must come back from GetCharset exactly as the server spelled
  // them; for example, "Utf-8" stays "Utf-8". Every charset, GBK and GB18030 included, must decode
  // to the same kText.
  for (const char* name : {"GBK", "gbk", "UTF-8", "utf-8", "Utf-8", "GB18030"}) {
    HttpResponse r = WinHttpPost(server.HttpUrl(fmt::format("/charset/{}", name)), "", "");
    EXPECT_EQ(r.http_code, 200) << name;
    EXPECT_EQ(r.body, kText) << name;
    WinHttpClient client(os::Utf8ToWide(server.HttpUrl(fmt::format("/charset/{}", name))), nullptr);
    client.SendHttpRequest(false, L"GET");
    EXPECT_EQ(client.GetCharset(), os::Utf8ToWide(name));
    EXPECT_EQ(client.GetResponseText(), os::Utf8ToWide(kText));
  }
}

// The query is appended after the seed. progress_expected is true only for the case whose reply
// carries a Content-Length.
struct BodyCase {
  const char* name;
  const char* query;
  bool progress_expected;
};
void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class WinHttpDownloadTest : public testing::TestWithParam<BodyCase> {};

TEST_P(WinHttpDownloadTest, LargeBodyArrivesWholeAndStreamed) {
  const BodyCase& c = GetParam();
  TestServer server("");
  ASSERT_TRUE(server.ok());
  // 5 MiB plus 1 byte is 5242881. Its last byte, index 5242880, is block[0] ^ 5, so the comparison
  // also reaches the sixth xor step of GeneratedBytes.
  constexpr std::size_t kSize = (5 << 20) + 1;
  std::vector<double> progress;
  std::wstring path = TempFile(L"big.bin");
  HttpResponse r = WinHttpDownloadFile(server.HttpUrl(fmt::format("/bytes/{}?seed=5{}", kSize, c.query)), path,
                                       [&](double p) { progress.push_back(p); });
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.http_code, 200);
  // The body goes to the file, so the response body stays empty.
  EXPECT_TRUE(r.body.empty());
  std::string got = testing_support::ReadFile(Host(path));
  EXPECT_EQ(got.size(), kSize);
  EXPECT_TRUE(got == testing_support::GeneratedBytes(5, kSize));
  // With a known length there are at least two progress values, never decreasing, and the last is
  // exactly 100.0. Without a length no progress is reported at all.
  if (c.progress_expected) {
    ASSERT_GE(progress.size(), 2u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.back(), 100.0);
  } else {
    EXPECT_TRUE(progress.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Table, WinHttpDownloadTest,
                         testing::Values(BodyCase{"ContentLength", "", true},
                                         BodyCase{"NoLength", "&nolength=1", false},
                                         BodyCase{"Chunked", "&chunked=1", false}),
                         [](const testing::TestParamInfo<BodyCase>& info) { return std::string(info.param.name); });

TEST(WinHttpDownloadFileTest, TargetThatCannotBeOpenedFails) {
  TestServer server("");
  ASSERT_TRUE(server.ok());
  ScopedCapture capture;
  // The folder "missing" does not exist under the temp path, so the target cannot be opened. Both
  // error and system_error must carry ERROR_PATH_NOT_FOUND, and the capture logs result "-1" and
  // body "null".
  HttpResponse r = WinHttpDownloadFile(server.HttpUrl("/bytes/100"), TempFile(L"missing\\x.bin"), nullptr);
  EXPECT_EQ(r.error, static_cast<int>(os::ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(r.system_error, static_cast<int>(os::ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(IsHttpSuccess(r, false));
  auto events = capture.Take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].at("cgi_request_result"), "-1");
  EXPECT_EQ(events[0].at("cgi_request_body"), "null");
}

TEST(WinHttpDownloadFileTest, EmptySuccessfulBodyLeavesAnEmptyFile) {
  TestServer server("");
  ASSERT_TRUE(server.ok());
  std::wstring path = TempFile(L"empty.bin");
  // A stale file is truncated: an empty 200 body must leave the file existing and empty.
  testing_support::WriteFile(Host(path), "stale");
  HttpResponse r = WinHttpDownloadFile(server.HttpUrl("/empty"), path, nullptr);
  EXPECT_TRUE(IsHttpSuccess(r, false));
  EXPECT_TRUE(std::filesystem::exists(Host(path)));
  EXPECT_EQ(testing_support::ReadFile(Host(path)), "");
}

// ---- failures and the user's proxy settings ------------------------------------------

TEST(WinHttpFallbackTest, RefusedConnectionIsATransportErrorAfterThreeAttempts) {
  ClosedPort closed;
  ScopedCapture capture;
  HttpResponse r =
      WinHttpDownloadFile(fmt::format("http://127.0.0.1:{}/x", closed.port()), TempFile(L"never.bin"), nullptr);
  // With no connection ever made, http_code keeps its 404 default and the target file is never
  // created. The capture still logs exactly one event for the whole call, with result "-1".
  EXPECT_EQ(r.http_code, 404);
  EXPECT_EQ(r.error, static_cast<int>(os::ERROR_WINHTTP_CANNOT_CONNECT));
  EXPECT_FALSE(std::filesystem::exists(Host(TempFile(L"never.bin"))));
  auto events = capture.Take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].at("cgi_request_result"), "-1");
  EXPECT_EQ(events[0].at("cgi_request_body"), "null");
  EXPECT_EQ(events[0].at("cgi_request_http_code"), "404");
}

TEST(WinHttpFallbackTest, DroppedConnectionIsRetriedThreeTimes) {
  TestServer server("");
  ASSERT_TRUE(server.ok());
  HttpResponse r = WinHttpPost(fmt::format("http://127.0.0.1:{}/x", server.drop_port()), "{}", "");
  EXPECT_EQ(r.http_code, 404);
  EXPECT_EQ(r.error, static_cast<int>(os::ERROR_WINHTTP_INVALID_SERVER_RESPONSE));
  // The drop listener may log after the client has given up, so WaitLog waits for all three
  // entries. A size of exactly 3 also shows that no fourth attempt was made.
  EXPECT_EQ(server.WaitLog("drop", 3).size(), 3u);
}

struct ProxyCase {
  const char* name;
  bool auto_config;
};
void PrintTo(const ProxyCase& c, std::ostream* os) { *os << c.name; }

class WinHttpProxyTest : public testing::TestWithParam<ProxyCase> {};

TEST_P(WinHttpProxyTest, FailedSendFallsBackToTheUsersProxy) {
  TestServer server("");
  ASSERT_TRUE(server.ok());
  ClosedPort closed;
  // Direct connections to the host are refused; the proxy reaches the server.
  ASSERT_TRUE(os::SetNetworkMapping("proxied.kelvars.example", 80, "127.0.0.1", closed.port()));
  os::UserProxyConfig config;
  // One case names the proxy port directly. The other serves an auto-configuration script from
  // /pac on the server's http listener.
  if (GetParam().auto_config)
    config.auto_config_url = os::Utf8ToWide(server.HttpUrl("/pac"));
  else
    config.proxy = os::Utf8ToWide(fmt::format("127.0.0.1:{}", server.proxy_port()));
  ASSERT_TRUE(os::WriteUserProxyConfig(config));

  std::string body = "{\"ping\":1}";
  HttpResponse r = WinHttpPost("http://proxied.kelvars.example/echo", body, "");
  EXPECT_EQ(r.http_code, 200);
  EXPECT_EQ(r.error, 0);  // the failed direct attempt does not stick
  EXPECT_EQ(r.body, body);

  auto proxied = server.Log("proxy");
  ASSERT_EQ(proxied.size(), 1u);
  // The proxy receives the full URL as the request target.
  EXPECT_EQ(proxied[0]["target"], "http://proxied.kelvars.example/echo");
  std::vector<nlohmann::json> echo;
  // Only /echo is counted, because in the auto-configuration case the /pac fetch is logged on the
  // same http listener.
  for (auto& e : server.Log("http"))
    if (e["path"] == "/echo") echo.push_back(e);
  ASSERT_EQ(echo.size(), 1u);
  // The request arrives at the http listener in absolute form, as forwarded by the proxy.
  EXPECT_TRUE(echo[0]["absolute_form"].get<bool>());
  // Headers are added once per request, not once per attempt.
  EXPECT_EQ(HeaderValues(echo[0], "Content-Length"), std::vector<std::string>{std::to_string(body.size())});
  EXPECT_EQ(HeaderValues(echo[0], "Zuz-Access-Businessid"), std::vector<std::string>{"xt_xkm"});
  EXPECT_EQ(echo[0]["body"], body);
}

INSTANTIATE_TEST_SUITE_P(Table, WinHttpProxyTest,
                         testing::Values(ProxyCase{"NamedProxy", false}, ProxyCase{"AutoConfigScript", true}),
                         [](const testing::TestParamInfo<ProxyCase>& info) { return std::string(info.param.name); });

// ---- HTTPS -------------------------------------------------------------------------------

TEST(WinHttpTlsTest, TrustedServerThroughTheNetworkMap) {
  TestServer server("server");
  ASSERT_TRUE(server.ok());
  TestServer::TrustTestCa();
  ASSERT_TRUE(os::SetNetworkMapping(hosts::kApi, 443, "127.0.0.1", server.https_port()));
  HttpResponse r = WinHttpPost(fmt::format("https://{}/echo", hosts::kApi), "hello", "");
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.body, "hello");
  auto log = server.Log("https");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["sni"], hosts::kApi);
  EXPECT_EQ(HeaderValues(log[0], "Host"), std::vector<std::string>{hosts::kApi});
}

TEST(WinHttpTlsTest, UntrustedCertificateIsASecureFailure) {
  // The certificate comes from a CA that is not the test CA, so the test CA being trusted does not
  // help. The result is ERROR_WINHTTP_SECURE_FAILURE with the default 404 status.
  TestServer server("untrusted");
  ASSERT_TRUE(server.ok());
  TestServer::TrustTestCa();
  ASSERT_TRUE(os::SetNetworkMapping(hosts::kApi, 443, "127.0.0.1", server.https_port()));
  HttpResponse r = WinHttpPost(fmt::format("https://{}/echo", hosts::kApi), "hello", "");
  EXPECT_EQ(r.http_code, 404);
  EXPECT_EQ(r.error, static_cast<int>(os::ERROR_WINHTTP_SECURE_FAILURE));
  // Handshake failures are logged after the client is gone, so this waits for three entries. All
  // three must carry tls_error, and none is a request.
  auto log = server.WaitLog("https", 3);
  EXPECT_EQ(log.size(), 3u);  // three handshakes, no request
  for (const auto& e : log) EXPECT_TRUE(e.contains("tls_error")) << e.dump();
}

// ---- the header pattern dialect ----------------------------------------------------------

TEST(MatchHeaderPatternTest, Table) {
  struct Case {
    const wchar_t* pattern;
    const wchar_t* text;
    bool ok;
    std::vector<std::wstring> captures;
  };
  // Text inside braces is captured, and matching ignores case, so CHARSET=GBK yields "GBK". When
  // nothing matches the result is still true, with no captures. A match that duplicates an earlier
  // one, ignoring case, is dropped, while an empty capture is kept. An empty pattern, empty text,
  // an unclosed brace or a broken bracket set returns false with no captures.
  const Case cases[] = {
      {L"charset={[A-Za-z0-9\\-_]+}", L"Content-Type: text/html; CHARSET=GBK\r\n", true, {L"GBK"}},
      {L"charset={[A-Za-z0-9\\-_]+}", L"content-type: text/plain; charset=utf-8\r\n", true, {L"utf-8"}},
      {L"Content-Length: {[0-9]+}", L"HTTP/1.1 200 OK\r\ncontent-length: 12345\r\n\r\n", true, {L"12345"}},
      {L"Content-Length: {[0-9]+}", L"HTTP/1.1 200 OK\r\n\r\n", true, {}},
      {L"a={[a-z]+}", L"a=x;A=X;a=yz", true, {L"x", L"yz"}},  // duplicates ignoring case dropped
      {L"k={[0-9]*};", L"k=;k=7;", true, {L"", L"7"}},
      {L"", L"text", false, {}},
      {L"x", L"", false, {}},
      {L"{[a-z]+", L"abc", false, {}},
      {L"[a-", L"abc", false, {}},
  };
  for (const auto& c : cases) {
    // out starts empty for each case and is compared whole, so any capture left behind by a false
    // result fails the case.
    std::vector<std::wstring> out;
    EXPECT_EQ(MatchHeaderPattern(c.pattern, c.text, out), c.ok) << os::WideToUtf8(c.pattern);
    EXPECT_EQ(out, c.captures) << os::WideToUtf8(c.pattern) << " / " << os::WideToUtf8(c.text);
  }
}
