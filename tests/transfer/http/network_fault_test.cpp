// libcurl at the platform boundary: the process-wide initialisation happens
// once, and requests whose network map cannot be applied are not made (they
// would otherwise go to the real host instead of the mapped one).
//
// This executable defines curl_global_init and curl_easy_setopt itself;
// every call lands here and is passed on to libcurl's function, except
// CURLOPT_CONNECT_TO while the test refuses it (as libcurl does when it runs
// out of memory).
#include <curl/curl.h>
#include <dlfcn.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <functional>
#include <thread>
#include <vector>

#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/net/network.h"
#include "tests/support/test_machine.h"
#include "tests/transfer/http/test_server.h"
#include "transfer/http/http_request.h"
#include "transfer/teemo/teemo.h"

using testing_support::TestServer;

namespace {
std::atomic<bool> g_refuse_connect_to{false};
std::atomic<int> g_global_inits{0};
}  // namespace

extern "C" CURLcode curl_global_init(long flags) {
  using InitFn = CURLcode (*)(long);
  static const InitFn real = reinterpret_cast<InitFn>(dlsym(RTLD_NEXT, "curl_global_init"));
  ++g_global_inits;
  return real ? real(flags) : CURLE_FAILED_INIT;
}

#undef curl_easy_setopt
extern "C" CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  using SetoptFn = CURLcode (*)(CURL*, CURLoption, ...);
  static const SetoptFn real = reinterpret_cast<SetoptFn>(dlsym(RTLD_NEXT, "curl_easy_setopt"));
  if (!real) return CURLE_FAILED_INIT;
  if (option == CURLOPT_CONNECT_TO && g_refuse_connect_to.load()) return CURLE_OUT_OF_MEMORY;
  va_list args;
  va_start(args, option);
  CURLcode rc;
  // The argument's type follows from the option's number range.
  if (option < CURLOPTTYPE_OBJECTPOINT)
    rc = real(curl, option, va_arg(args, long));
  else if (option < CURLOPTTYPE_OFF_T)
    rc = real(curl, option, va_arg(args, void*));
  else if (option < CURLOPTTYPE_BLOB)
    rc = real(curl, option, va_arg(args, curl_off_t));
  else
    rc = real(curl, option, va_arg(args, void*));
  va_end(args);
  return rc;
}

namespace {

// One request to url; whether it succeeded.
using RequestFn = std::function<bool(const std::string& url)>;

struct FaultCase {
  const char* name;
  const char* path;
  RequestFn request;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

std::wstring TempFile(const wchar_t* name) {
  std::error_code ec;
  std::filesystem::create_directories(os::ToHostPath(os::GetTempPathW()), ec);
  return os::GetTempPathW() + name;
}

class NetworkMapFaultTest : public testing::TestWithParam<FaultCase> {
 protected:
  void TearDown() override { g_refuse_connect_to = false; }
};

}  // namespace

TEST_P(NetworkMapFaultTest, RequestFailsClosedWhenTheMapCannotBeApplied) {
  const FaultCase& c = GetParam();
  TestServer real("");    // where the URL points
  TestServer mapped("");  // where the network map sends it
  ASSERT_TRUE(real.ok() && mapped.ok());
  ASSERT_TRUE(os::SetNetworkMapping("127.0.0.1", real.http_port(), "127.0.0.1", mapped.http_port()));
  const std::string url = real.HttpUrl(c.path);

  EXPECT_TRUE(c.request(url));
  EXPECT_TRUE(real.Log("http").empty());
  std::size_t reached = mapped.Log("http").size();
  EXPECT_GE(reached, 1u);

  g_refuse_connect_to = true;
  EXPECT_FALSE(c.request(url));
  EXPECT_TRUE(real.Log("http").empty());
  EXPECT_EQ(mapped.Log("http").size(), reached);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NetworkMapFaultTest,
    testing::Values(FaultCase{"CurlPost", "/echo",
                              [](const std::string& url) { return IsHttpSuccess(CurlPost(url, "{}"), true); }},
                    FaultCase{"CurlDownloadFile", "/bytes/100",
                              [](const std::string& url) {
                                return IsHttpSuccess(CurlDownloadFile(url, TempFile(L"mapped.bin")), false);
                              }},
                    FaultCase{"WinHttpPost", "/echo",
                              [](const std::string& url) { return IsHttpSuccess(WinHttpPost(url, "{}", ""), true); }},
                    FaultCase{"Downloader", "/file/100000",
                              [](const std::string& url) {
                                teemo::Teemo t;
                                auto f =
                                    t.start(url, os::WideToUtf8(TempFile(L"mapped.7z")), nullptr, nullptr, nullptr);
                                if (f.wait_for(std::chrono::seconds(60)) != std::future_status::ready) t.stop();
                                return f.get() == teemo::SUCCESSED;
                              }}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// Start-up and the engine both ask for it, possibly from several threads;
// libcurl's global initialisation runs once.
TEST(CurlGlobalInitTest, RunsOnceWhoeverAsksFirst) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([] { os::CurlGlobalInit(); });
  for (auto& t : threads) t.join();
  os::CurlGlobalInit();
  EXPECT_EQ(g_global_inits.load(), 1);
}
