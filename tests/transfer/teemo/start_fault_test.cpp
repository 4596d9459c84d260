// Slice transfers that libcurl refuses to add (out of memory): the run ends
// by itself with a failure instead of trying again for ever.
//
// This executable defines curl_multi_add_handle itself; the downloader's
// calls land here and are passed on to libcurl's function unless the test
// asks for a failure.
#include <curl/curl.h>
#include <dlfcn.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>

#include "tests/support/test_machine.h"
#include "tests/transfer/http/test_server.h"
#include "tests/transfer/teemo/teemo_fixture.h"
#include "transfer/teemo/teemo.h"

using namespace teemo;
using teemo_test::Download;
using teemo_test::Exists;
using teemo_test::Host;
using teemo_test::TargetPath;
using testing_support::GeneratedBytes;
using testing_support::TestServer;

namespace {

// Slice transfers added so far. The first g_pass adds succeed, the g_fail
// adds after them fail (-1: every one after them), later ones succeed.
std::atomic<int> g_adds{0};
std::atomic<int> g_pass{1 << 30};
std::atomic<int> g_fail{0};
std::atomic<int> g_refused{0};

}  // namespace

extern "C" CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy) {
  using AddFn = CURLMcode (*)(CURLM*, CURL*);
  static const AddFn real = reinterpret_cast<AddFn>(dlsym(RTLD_NEXT, "curl_multi_add_handle"));
  // Only a slice's transfer carries private data (its slice); libcurl's own
  // easy-perform path, used for the file-information request, comes here too.
  char* owner = nullptr;
  if (easy && curl_easy_getinfo(easy, CURLINFO_PRIVATE, &owner) == CURLE_OK && owner) {
    int n = g_adds++;
    int pass = g_pass.load(), fail = g_fail.load();
    if (n >= pass && (fail < 0 || n < pass + fail)) {
      ++g_refused;
      return CURLM_OUT_OF_MEMORY;
    }
  }
  return real ? real(multi, easy) : CURLM_INTERNAL_ERROR;
}

namespace {

struct StartFaultCase {
  const char* name;
  int pass;     // slice starts that succeed first
  int fail;     // then fail (-1: all later ones)
  int threads;  // thread_num
  int slices;   // FIXED_NUM
  const char* query;
  Result expected;
  std::size_t gets;  // ranged GETs the server sees
};
void PrintTo(const StartFaultCase& c, std::ostream* os) { *os << c.name; }

constexpr std::size_t kSize = 400000;

class TeemoStartFaultTest : public testing::TestWithParam<StartFaultCase> {
 protected:
  void SetUp() override {
    g_adds = 0;
    g_refused = 0;
    g_pass = GetParam().pass;
    g_fail = GetParam().fail;
  }
  void TearDown() override { g_pass = 1 << 30; }
};

TEST_P(TeemoStartFaultTest, RefusedStartsEndTheRun) {
  const StartFaultCase& c = GetParam();
  TestServer server("");
  ASSERT_TRUE(server.ok());
  Teemo t;
  t.set_thread_num(c.threads);
  t.set_slice_policy(FIXED_NUM);
  t.set_slice_policy_value(c.slices);
  teemo_test::LogLines log;
  t.set_verbose_functor(log.functor());
  std::string target = TargetPath(fmt::format("refused-{}.bin", c.name));
  // A run that does not end by itself is stopped by Download and fails here.
  Result r = Download(t, server.HttpUrl(fmt::format("/file/{}?seed=41{}", kSize, c.query)), target);
  EXPECT_EQ(r, c.expected) << result_name(r) << " after " << g_refused.load() << " refused starts\n" << log.Text();
  EXPECT_GT(g_refused.load(), 0);
  if (r == SUCCESSED) {
    EXPECT_TRUE(testing_support::ReadFile(Host(target)) == GeneratedBytes(41, kSize));
  } else {
    EXPECT_FALSE(Exists(target));
  }
  std::size_t gets = 0;
  for (const auto& e : server.Log("http")) gets += e["method"] == "GET";
  EXPECT_EQ(gets, c.gets);
}

INSTANTIATE_TEST_SUITE_P(Table, TeemoStartFaultTest,
                         testing::Values(
                             // The very first start is refused: the run returns its code at once.
                             StartFaultCase{"FirstStart", 0, -1, 2, 4, "", ADD_CURL_HANDLE_FAILED, 0},
                             // Slice 2 is held up for a while; the later slices' starts are
                             // refused meanwhile and after it.
                             StartFaultCase{"RestartsWhileAnotherRuns", 2, -1, 2, 4, "&stall_at=150000&stall_ms=3000",
                                            SLICE_DOWNLOAD_FAILED, 2},
                             // One connection: every start after the first, with nothing running.
                             StartFaultCase{"RestartsWhenNoneRuns", 1, -1, 1, 3, "", SLICE_DOWNLOAD_FAILED, 1},
                             // A passing shortage does not end a run that can go on.
                             StartFaultCase{"PassingShortage", 1, 2, 1, 3, "", SUCCESSED, 3}),
                         [](const testing::TestParamInfo<StartFaultCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
