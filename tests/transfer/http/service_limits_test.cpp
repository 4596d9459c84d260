// What a request takes from a server and what counts as having the
// resource: service replies are bounded in size and time, a download is the
// resource's own 2xx answer, and the fallback client writes the URL path as
// Windows does.
#include <curl/curl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "os/base/machine.h"
#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/net/winhttp.h"
#include "tests/support/test_machine.h"
#include "tests/transfer/http/test_server.h"
#include "transfer/http/http_request.h"

using testing_support::GeneratedBytes;
using testing_support::TestServer;

namespace {

std::wstring TempFile(const wchar_t* name) {
  std::error_code ec;
  std::filesystem::create_directories(os::ToHostPath(os::GetTempPathW()), ec);
  return os::GetTempPathW() + name;
}

using PostFn = std::function<HttpResponse(const std::string& url)>;

HttpResponse ByCurl(const std::string& url) { return CurlPost(url, "{}"); }
HttpResponse ByWinHttp(const std::string& url) { return WinHttpPost(url, "{}", ""); }

struct ReplyCase {
  const char* name;
  PostFn post;
  const char* path;
  int error;  // 0: the reply is taken whole
};
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class ServiceReplyTest : public testing::TestWithParam<ReplyCase> {};

}  // namespace

// A reply beyond the cap, announced or still arriving, is refused long
// before it could fill memory; one of exactly the cap is taken.
TEST_P(ServiceReplyTest, RepliesAreBoundedInSize) {
  const ReplyCase& c = GetParam();
  TestServer server("");
  ASSERT_TRUE(server.ok());
  auto before = std::chrono::steady_clock::now();
  HttpResponse r = c.post(server.HttpUrl(c.path));
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(60));
  EXPECT_EQ(r.error, c.error);
  if (c.error == 0) {
    EXPECT_TRUE(IsHttpSuccess(r, true));
    EXPECT_EQ(r.body.size(), kMaxServiceReplyBytes);
  } else {
    EXPECT_TRUE(r.body.empty());
    EXPECT_FALSE(IsHttpSuccess(r, true));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServiceReplyTest,
    testing::Values(ReplyCase{"CurlExactlyTheCap", ByCurl, "/bytes/16777216", 0},
                    ReplyCase{"CurlOneByteMore", ByCurl, "/bytes/16777217", CURLE_FILESIZE_EXCEEDED},
                    ReplyCase{"CurlAnnounced10GiB", ByCurl, "/bytes/10737418240", CURLE_FILESIZE_EXCEEDED},
                    ReplyCase{"CurlEndlessChunked", ByCurl, "/bytes/10737418240?chunked=1", CURLE_FILESIZE_EXCEEDED},
                    ReplyCase{"WinHttpAnnounced10GiB", ByWinHttp, "/bytes/10737418240",
                              static_cast<int>(os::ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW)},
                    ReplyCase{"WinHttpEndlessChunked", ByWinHttp, "/bytes/10737418240?chunked=1",
                              static_cast<int>(os::ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW)}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

// A server that drips its reply, or sends its headers and then nothing,
// holds a service request no longer than the machine's service time limit
// (1.5 s here; the receive time-out alone would wait 30 s for the silent
// body).
TEST(ServiceTimeTest, ASlowOrSilentReplyEndsAtTheTimeLimit) {
  testing_support::WriteFile(os::MachinePath("network/timeouts.txt"), "service_timeout_ms=1500\n");
  TestServer server("");
  ASSERT_TRUE(server.ok());
  const std::pair<PostFn, int> posts[] = {{ByCurl, CURLE_OPERATION_TIMEDOUT},
                                          {ByWinHttp, static_cast<int>(os::ERROR_WINHTTP_TIMEOUT)}};
  for (const char* path : {"/bytes/100000?rate=2", "/bytes/100000?stall_after=0"}) {
    for (const auto& [post, error] : posts) {
      SCOPED_TRACE(fmt::format("{} by {}", path, error));
      auto before = std::chrono::steady_clock::now();
      HttpResponse r = post(server.HttpUrl(path));
      auto took = std::chrono::steady_clock::now() - before;
      EXPECT_EQ(r.error, error);
      EXPECT_FALSE(IsHttpSuccess(r, true));
      EXPECT_GE(took, std::chrono::milliseconds(1000));
      EXPECT_LT(took, std::chrono::seconds(10));
    }
  }
}

namespace {

using DownloadFn = std::function<HttpResponse(const std::string& url, const std::wstring& path)>;

HttpResponse DownloadByCurl(const std::string& url, const std::wstring& path) { return CurlDownloadFile(url, path); }
HttpResponse DownloadByWinHttp(const std::string& url, const std::wstring& path) {
  return WinHttpDownloadFile(url, path, nullptr);
}

struct DownloadCase {
  const char* name;
  DownloadFn download;
  const char* path;
  int http_code;
  int error;  // 0: the file is the resource
};
void PrintTo(const DownloadCase& c, std::ostream* os) { *os << c.name; }

class ResourceDownloadTest : public testing::TestWithParam<DownloadCase> {};

}  // namespace

// A redirect is followed to the resource; an answer that is not the
// resource (a redirect without a target, another 3xx) is never a download,
// though it is below 400.
TEST_P(ResourceDownloadTest, OnlyTheResourceItselfIsADownload) {
  const DownloadCase& c = GetParam();
  TestServer server("");
  ASSERT_TRUE(server.ok());
  std::wstring path = TempFile(L"installer.exe");
  HttpResponse r = c.download(server.HttpUrl(c.path), path);
  EXPECT_EQ(r.http_code, c.http_code);
  EXPECT_EQ(r.error, c.error);
  EXPECT_EQ(IsHttpSuccess(r, false), c.error == 0);
  if (c.error == 0) {
    EXPECT_TRUE(testing_support::ReadFile(os::ToHostPath(path)) == GeneratedBytes(3, 5000));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResourceDownloadTest,
    testing::Values(DownloadCase{"CurlRedirected", DownloadByCurl, "/redirect?to=/bytes/5000%3Fseed%3D3", 200, 0},
                    DownloadCase{"CurlRedirectWithoutTarget", DownloadByCurl, "/status/302", 302,
                                 CURLE_HTTP_RETURNED_ERROR},
                    DownloadCase{"CurlStatus399", DownloadByCurl, "/status/399", 399, CURLE_HTTP_RETURNED_ERROR},
                    DownloadCase{"WinHttpRedirected", DownloadByWinHttp, "/redirect?to=/bytes/5000%3Fseed%3D3", 200, 0},
                    DownloadCase{"WinHttpRedirectWithoutTarget", DownloadByWinHttp, "/status/302", 302,
                                 static_cast<int>(os::ERROR_WINHTTP_REDIRECT_FAILED)}),
    [](const testing::TestParamInfo<DownloadCase>& info) { return std::string(info.param.name); });

// Blanks and non-ASCII characters of the URL path go on the request line
// escaped, as Windows sends them, and nothing else is rewritten.
TEST(WinHttpRequestLineTest, PathIsEscapedAsWindowsDoes) {
  TestServer server("");
  ASSERT_TRUE(server.ok());
  WinHttpPost(server.HttpUrl("/a b/\xC3\xA4+%41?q=x y"), "{}", "");
  auto log = server.Log("http");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["target"], "/a%20b/%C3%A4+%41?q=x%20y");
}
