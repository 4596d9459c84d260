// The libcurl request functions against the local test server.
#include "transfer/http/http_request.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <set>

#include "os/base/error.h"
#include "os/base/machine.h"
#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/net/network.h"
#include "platform/service_hosts.h"
#include "tests/support/test_machine.h"
#include "tests/transfer/http/cgi_capture.h"
#include "tests/transfer/http/test_server.h"

using testing_support::ClosedPort;
using testing_support::HeaderValues;
using testing_support::ScopedCapture;
using testing_support::TestServer;

namespace {

// A success event carries exactly these four keys, with "comsume" spelled as the reporter emits
// it.
const std::set<std::string> kSuccessKeys = {"cgi_request_url", "cgi_request_method", "cgi_request_comsume",
                                            "cgi_request_result"};
// A failure event adds the request body, HTTP code, error code, and response body and header, for
// nine keys in all.
const std::set<std::string> kFailureKeys = {
    "cgi_request_url",        "cgi_request_method",        "cgi_request_comsume",
    "cgi_request_result",     "cgi_request_body",          "cgi_request_http_code",
    "cgi_request_error_code", "cgi_request_response_body", "cgi_request_response_header"};

// Only the key names matter for the shape checks; the values are compared separately.
std::set<std::string> Keys(const kelvars_report::ReportParams& p) {
  std::set<std::string> out;
  for (const auto& [k, v] : p) out.insert(k);
  return out;
}

// A Windows path in the machine's temp folder, and its host path.
std::wstring TempFile(const wchar_t* name) {
  // Makes the temp folder exist on the host, ignoring errors, before returning the Windows path
  // inside it.
  std::error_code ec;
  std::filesystem::create_directories(os::ToHostPath(os::GetTempPathW()), ec);
  return os::GetTempPathW() + name;
}
std::filesystem::path Host(const std::wstring& p) { return os::ToHostPath(p); }

void ShortenLowSpeedTime() {
  // The outcome table writes this before every case, so requests to the silent endpoint end with a
  // timeout within seconds.
  testing_support::WriteFile(os::MachinePath("network/timeouts.txt"), "low_speed_time_s=2\nconnect_timeout_ms=5000\n");
}

}  // namespace

// ---- exact request shape -------------------------------------------------------

TEST(CurlRequestTest, PostSendsExactlyTheStandardHeaders) {
  TestServer server("");
  ASSERT_TRUE(server.ok());
  ScopedCapture capture;
  // A 7-byte JSON body and an empty body, both echoed back.
  for (std::string body : {std::string("{\"k\":1}"), std::string()}) {
    HttpResponse r = CurlPost(server.HttpUrl("/echo"), body);
    EXPECT_EQ(r.http_code, 200);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.body, body);
    EXPECT_NE(r.header.find("HTTP/1.1 200"), std::string::npos);
    // With true as the second argument an empty body counts as failure, so the empty echo is a 200
    // yet not a success.
    EXPECT_EQ(IsHttpSuccess(r, true), !body.empty());
  }
  auto log = server.Log("http");
  ASSERT_EQ(log.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& e = log[i];
    // {"k":1} is 7 characters, hence Content-Length 7; the empty body sends 0.
    std::size_t len = i == 0 ? 7 : 0;
    EXPECT_EQ(e["method"], "POST");
    // No Content-Type header at all, even though libcurl adds a form type to POST bodies unless
    // told otherwise.
    EXPECT_TRUE(HeaderValues(e, "Content-Type").empty()) << e.dump();
    EXPECT_EQ(HeaderValues(e, "Content-Length"), std::vector<std::string>{std::to_string(len)});
    // Every POST carries this fixed business id header.
    EXPECT_EQ(HeaderValues(e, "Zuz-Access-Businessid"), std::vector<std::string>{"xt_xkm"});
    EXPECT_EQ(e["body_len"], len);
  }
  // A 200 with an empty body is a success for the event, a failure for the caller.
  auto events = capture.Take();
  // One event per request, and both are successes even though the caller saw one failure.
  ASSERT_EQ(events.size(), 2u);
  for (const auto& ev : events) {
    EXPECT_EQ(Keys(ev), kSuccessKeys);
    EXPECT_EQ(ev.at("cgi_request_result"), "0");
    EXPECT_EQ(ev.at("cgi_request_method"), "Post");
    EXPECT_EQ(ev.at("cgi_request_url"), server.HttpUrl("/echo"));
  }
}

TEST(CurlRequestTest, PostWithHeadersKeepsTheCallersList) {
  TestServer server("");
  ASSERT_TRUE(server.ok());
  // The caller owns this two-entry list, including its own Content-Type.
  curl_slist* headers = curl_slist_append(nullptr, "X-Kelvars-Test: 1");
  headers = curl_slist_append(headers, "Content-Type: application/json");
  HttpResponse r = CurlPostWithHeaders(server.HttpUrl("/echo"), headers, "[]");
  EXPECT_EQ(r.body, "[]");
  // Still the caller's, unchanged.
  ASSERT_NE(headers, nullptr);
  EXPECT_STREQ(headers->data, "X-Kelvars-Test: 1");
  ASSERT_NE(headers->next, nullptr);
  EXPECT_EQ(headers->next->next, nullptr);
  // Freeing stays the caller's job.
  curl_slist_free_all(headers);
  auto log = server.Log("http");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(HeaderValues(log[0], "X-Kelvars-Test"), std::vector<std::string>{"1"});
  // The caller's Content-Type is the only one sent.
  EXPECT_EQ(HeaderValues(log[0], "Content-Type"), std::vector<std::string>{"application/json"});
}

TEST(CurlRequestTest, UploadSendsTheMultipartShape) {
  TestServer server("");
  ASSERT_TRUE(server.ok());
  std::wstring path = TempFile(L"diagnosis.zip");
  // The length constructor keeps the zero bytes that a C string would cut off.
  std::string content("PK\x03\x04 archive bytes \x00\xff", 22);
  testing_support::WriteFile(Host(path), content);
  ScopedCapture capture;
  HttpResponse r = CurlUploadFile(server.HttpUrl("/multipart"), path);
  EXPECT_EQ(r.http_code, 200);
  EXPECT_EQ(r.error, 0);
  EXPECT_TRUE(r.body.empty());  // the answer is not kept
  // With false, success does not require a body.
  EXPECT_TRUE(IsHttpSuccess(r, false));

  auto log = server.Log("http");
  ASSERT_EQ(log.size(), 1u);
  ASSERT_TRUE(log[0]["parts"].is_array()) << log[0].dump();
  const auto& parts = log[0]["parts"];
  // Two header-like form fields come first, then the file part, whose filename is "data" whatever
  // the local name.
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0]["name"], "cache-control:");
  EXPECT_EQ(parts[0]["data"], "no-cache");
  EXPECT_TRUE(parts[0]["filename"].is_null());
  EXPECT_EQ(parts[1]["name"], "content-type:");
  EXPECT_EQ(parts[1]["data"], "multipart/form-data");
  EXPECT_EQ(parts[2]["name"], "file");
  EXPECT_EQ(parts[2]["filename"], "data");
  EXPECT_EQ(parts[2]["size"], content.size());
  std::string received;
  // The part's bytes, Latin-1 decoded by the server, re-encoded as UTF-8 in JSON.
  std::wstring latin1 = os::Utf8ToWide(parts[2]["data"].get<std::string>());
  for (wchar_t c : latin1) received += static_cast<char>(c);
  EXPECT_EQ(received, content);
  auto events = capture.Take();
  ASSERT_EQ(events.size(), 1u);
  // Uploads are reported under the method name Post.
  EXPECT_EQ(events[0].at("cgi_request_method"), "Post");
  EXPECT_EQ(events[0].at("cgi_request_result"), "0");
}

// ---- local file failures -------------------------------------------------------

TEST(CurlRequestTest, LocalFileFailuresMakeNoRequestAndKeepTheFileErrorApart) {
  TestServer server("");
  ASSERT_TRUE(server.ok());
  ScopedCapture capture;
  // The folder does not exist, so the local file can be neither created nor opened.
  std::wstring missing = TempFile(L"no-such-folder\\file.bin");

  HttpResponse d = CurlDownloadFile(server.HttpUrl("/bytes/10"), missing);
  EXPECT_EQ(d.error, CURLE_WRITE_ERROR);
  // The OS error is kept in system_error, apart from the curl code.
  EXPECT_EQ(d.system_error, static_cast<int>(os::ERROR_PATH_NOT_FOUND));
  // No request was made, so there is no HTTP status.
  EXPECT_EQ(d.http_code, 0);
  EXPECT_FALSE(IsHttpSuccess(d, false));

  HttpResponse u = CurlUploadFile(server.HttpUrl("/multipart"), missing);
  EXPECT_EQ(u.error, CURLE_READ_ERROR);
  EXPECT_EQ(u.system_error, static_cast<int>(os::ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(IsHttpSuccess(u, false));

  // Neither call reached the server.
  EXPECT_TRUE(server.Log().empty());
  auto events = capture.Take();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].at("cgi_request_method"), "Download");
  // Download events record the body as "null", since there is none.
  EXPECT_EQ(events[0].at("cgi_request_body"), "null");
  EXPECT_EQ(events[0].at("cgi_request_error_code"), std::to_string(CURLE_WRITE_ERROR));
  EXPECT_EQ(events[1].at("cgi_request_method"), "Post");
  // The upload failure is reported with result -1.
  EXPECT_EQ(events[1].at("cgi_request_result"), "-1");
  EXPECT_EQ(events[1].at("cgi_request_error_code"), std::to_string(CURLE_READ_ERROR));
}

TEST(CurlRequestTest, DownloadWritesTheBodyExactly) {
  TestServer server("");
  ASSERT_TRUE(server.ok());
  // 3 MiB plus 17 bytes, 3,145,745 in all.
  constexpr std::size_t kSize = (3 << 20) + 17;
  std::wstring path = TempFile(L"component.7z");
  HttpResponse r = CurlDownloadFile(server.HttpUrl(fmt::format("/bytes/{}?seed=9", kSize)), path);
  EXPECT_TRUE(IsHttpSuccess(r, false));
  EXPECT_TRUE(r.body.empty());
  // The same seed and size as in the URL give the bytes the server sent.
  EXPECT_TRUE(testing_support::ReadFile(Host(path)) == testing_support::GeneratedBytes(9, kSize));
}

// ---- outcome table -----------------------------------------------------------------

struct OutcomeCase {
  // The row name, also used for the test name and printout.
  const char* name;
  // Where the request goes: a server path, a closed port, the server's drop port, or the endpoint
  // that never answers.
  enum Target { kPath, kRefused, kDrop, kSilent } target;
  const char* path;
  bool download;
  // The expected IsHttpSuccess result, computed with a required body for POST and none for
  // downloads.
  bool caller_success;
  // The expected cgi_request_result value, "0" or "-1".
  const char* event_result;
  int error;
  int http_code;
};
// Lets gtest print a row by its name.
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class CurlOutcomeTest : public testing::TestWithParam<OutcomeCase> {};

TEST_P(CurlOutcomeTest, MatchesTheSuccessRuleAndTheEvent) {
  const OutcomeCase& c = GetParam();
  ShortenLowSpeedTime();
  TestServer server("");
  ASSERT_TRUE(server.ok());
  // Held for the whole test so that its port stays closed.
  ClosedPort closed;
  std::string url;
  switch (c.target) {
    case OutcomeCase::kPath:
      url = server.HttpUrl(c.path);
      break;
    case OutcomeCase::kRefused:
      url = fmt::format("http://127.0.0.1:{}/x", closed.port());
      break;
    case OutcomeCase::kDrop:
      url = fmt::format("http://127.0.0.1:{}/x", server.drop_port());
      break;
    case OutcomeCase::kSilent:
      url = server.HttpUrl("/silent");
      break;
  }
  ScopedCapture capture;
  // Used only when the row is a download.
  std::wstring path = TempFile(L"out.bin");
  HttpResponse r = c.download ? CurlDownloadFile(url, path) : CurlPost(url, "{}");
  EXPECT_EQ(r.error, c.error);
  EXPECT_EQ(r.http_code, c.http_code);
  // A POST needs a body to succeed, a download does not.
  EXPECT_EQ(IsHttpSuccess(r, !c.download), c.caller_success);
  auto events = capture.Take();
  ASSERT_EQ(events.size(), 1u);
  const auto& ev = events[0];
  EXPECT_EQ(ev.at("cgi_request_result"), c.event_result);
  EXPECT_EQ(ev.at("cgi_request_method"), c.download ? "Download" : "Post");
  // A "0" result event carries only the four success keys; any other carries the full failure set.
  if (std::string(c.event_result) == "0") {
    EXPECT_EQ(Keys(ev), kSuccessKeys);
  } else {
    EXPECT_EQ(Keys(ev), kFailureKeys);
    EXPECT_EQ(ev.at("cgi_request_http_code"), std::to_string(c.http_code));
    EXPECT_EQ(ev.at("cgi_request_error_code"), std::to_string(c.error));
    // Downloads have no request body to report, so "null"; the POST body is the "{}" sent above.
    EXPECT_EQ(ev.at("cgi_request_body"), c.download ? "null" : "{}");
    if (c.http_code >= 400) {
      // For POST the event keeps the server's "status N" reply; download events keep an empty
      // response body.
      EXPECT_EQ(ev.at("cgi_request_response_body"), c.download ? "" : fmt::format("status {}", c.http_code));
      EXPECT_NE(ev.at("cgi_request_response_header").find(fmt::format("HTTP/1.1 {}", c.http_code)), std::string::npos);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CurlOutcomeTest,
    testing::Values(
        OutcomeCase{"PostEcho", OutcomeCase::kPath, "/echo", false, true, "0", 0, 200},
        OutcomeCase{"PostEmpty200", OutcomeCase::kPath, "/empty", false, false, "0", 0, 200},
        OutcomeCase{"Post399", OutcomeCase::kPath, "/status/399", false, true, "0", 0, 399},
        OutcomeCase{"Post400", OutcomeCase::kPath, "/status/400", false, false, "-1", 0, 400},
        OutcomeCase{"Post500", OutcomeCase::kPath, "/status/500", false, false, "-1", 0, 500},
        OutcomeCase{"PostRefused", OutcomeCase::kRefused, "", false, false, "-1", CURLE_COULDNT_CONNECT, 0},
        OutcomeCase{"PostDropped", OutcomeCase::kDrop, "", false, false, "-1", CURLE_GOT_NOTHING, 0},
        OutcomeCase{"PostSilentTimesOut", OutcomeCase::kSilent, "", false, false, "-1", CURLE_OPERATION_TIMEDOUT, 0},
        OutcomeCase{"DownloadEmpty200", OutcomeCase::kPath, "/empty", true, true, "0", 0, 200},
        OutcomeCase{"Download399", OutcomeCase::kPath, "/status/399", true, false, "-1", CURLE_HTTP_RETURNED_ERROR,
                    399},
        OutcomeCase{"Download400", OutcomeCase::kPath, "/status/400", true, false, "-1", 0, 400},
        OutcomeCase{"DownloadRefused", OutcomeCase::kRefused, "", true, false, "-1", CURLE_COULDNT_CONNECT, 0},
        OutcomeCase{"DownloadSilentTimesOut", OutcomeCase::kSilent, "", true, false, "-1", CURLE_OPERATION_TIMEDOUT,
                    0}),
    [](const testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

TEST(CurlRequestTest, FailureEventIsBounded) {
  TestServer server("");
  ASSERT_TRUE(server.ok());
  ScopedCapture capture;
  // A 200000-byte request body and a 20000-byte response body, both larger than the event allows.
  std::string big(200000, 'a');
  HttpResponse r = CurlPost(server.HttpUrl("/status/500?body=" + std::string(20000, 'b')), big);
  EXPECT_EQ(r.http_code, 500);
  EXPECT_EQ(r.body.size(), 20000u);  // the caller still gets everything
  auto events = capture.Take();
  ASSERT_EQ(events.size(), 1u);
  const std::string& body = events[0].at("cgi_request_body");
  // The event text starts with the original bytes, notes the full length such as "(200000 bytes)",
  // and stays within the limit plus 32.
  EXPECT_LE(body.size(), kCgiEventTextLimit + 32);
  EXPECT_EQ(body.substr(0, 100), big.substr(0, 100));
  EXPECT_NE(body.find("(200000 bytes)"), std::string::npos);
  EXPECT_LE(events[0].at("cgi_request_response_body").size(), kCgiEventTextLimit + 32);
}

// ---- HTTPS and the network map ---------------------------------------------------------

struct TlsCase {
  const char* name;
  // Which certificate the test server presents.
  const char* cert;
  // Whether the test CA is put in the trust folder before connecting.
  bool trust_test_ca;
  bool success;
};
void PrintTo(const TlsCase& c, std::ostream* os) { *os << c.name; }

class CurlTlsTest : public testing::TestWithParam<TlsCase> {};

TEST_P(CurlTlsTest, VerifiesPeerAndHostName) {
  const TlsCase& c = GetParam();
  TestServer server(c.cert);
  ASSERT_TRUE(server.ok());
  // Either install the test CA or remove its file, so each row starts from a known trust state.
  if (c.trust_test_ca)
    TestServer::TrustTestCa();
  else
    std::filesystem::remove(os::TrustedCertificatesDir() / "kelvars-test-ca.pem");
  // Routes the API host's port 443 to the local HTTPS port, so the URL keeps the real host name.
  ASSERT_TRUE(os::SetNetworkMapping(hosts::kApi, 443, "127.0.0.1", server.https_port()));
  HttpResponse r = CurlPost(fmt::format("https://{}/echo", hosts::kApi), "secret");
  if (c.success) {
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.body, "secret");
    auto log = server.Log("https");
    ASSERT_EQ(log.size(), 1u);
    // The URL, Host header and SNI stay the maker's host.
    EXPECT_EQ(log[0]["sni"], hosts::kApi);
    EXPECT_EQ(HeaderValues(log[0], "Host"), std::vector<std::string>{hosts::kApi});
  } else {
    EXPECT_EQ(r.error, CURLE_PEER_FAILED_VERIFICATION);
    EXPECT_EQ(r.http_code, 0);
    // No logged entry has a method, since the handshake failed before any request was sent.
    for (const auto& e : server.Log("https")) EXPECT_FALSE(e.contains("method")) << e.dump();
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CurlTlsTest,
                         testing::Values(TlsCase{"TrustedCa", "server", true, true},
                                         TlsCase{"CaNotInstalled", "server", false, false},
                                         TlsCase{"UnknownCa", "untrusted", true, false},
                                         TlsCase{"WrongHostName", "wrongname", true, false}),
                         [](const testing::TestParamInfo<TlsCase>& info) { return std::string(info.param.name); });

// The process parses the trust store once and shares it; a certificate
// added to or removed from the trust folder counts from the next connection.
TEST(CurlRequestTest, TrustFolderChangesCountFromTheNextConnection) {
  TestServer server("server");
  ASSERT_TRUE(server.ok());
  ASSERT_TRUE(os::SetNetworkMapping(hosts::kApi, 443, "127.0.0.1", server.https_port()));
  const std::string url = fmt::format("https://{}/echo", hosts::kApi);
  // Start without the test CA.
  std::filesystem::remove(os::TrustedCertificatesDir() / "kelvars-test-ca.pem");
  EXPECT_EQ(CurlPost(url, "a").error, CURLE_PEER_FAILED_VERIFICATION);
  // Adding the CA takes effect on the very next connection.
  TestServer::TrustTestCa();
  HttpResponse trusted = CurlPost(url, "b");
  EXPECT_EQ(trusted.error, 0);
  EXPECT_EQ(trusted.body, "b");
  EXPECT_EQ(CurlPost(url, "c").body, "c");  // the same store again
  // Removing the CA again also counts from the next connection.
  std::filesystem::remove(os::TrustedCertificatesDir() / "kelvars-test-ca.pem");
  EXPECT_EQ(CurlPost(url, "d").error, CURLE_PEER_FAILED_VERIFICATION);
}

TEST(CurlRequestTest, NetworkMapSteersPlainHttpAndDownloads) {
  TestServer server("");
  ASSERT_TRUE(server.ok());
  // Maps the download host's port 80 to the local HTTP port.
  ASSERT_TRUE(os::SetNetworkMapping(hosts::kDownload, 80, "127.0.0.1", server.http_port()));
  std::wstring path = TempFile(L"mapped.bin");
  HttpResponse r = CurlDownloadFile(fmt::format("http://{}/bytes/1000?seed=3", hosts::kDownload), path);
  EXPECT_TRUE(IsHttpSuccess(r, false)) << r.error;
  EXPECT_TRUE(testing_support::ReadFile(Host(path)) == testing_support::GeneratedBytes(3, 1000));
  auto log = server.Log("http");
  ASSERT_EQ(log.size(), 1u);
  // The Host header keeps the mapped name, not the loopback address.
  EXPECT_EQ(HeaderValues(log[0], "Host"), std::vector<std::string>{hosts::kDownload});
}
