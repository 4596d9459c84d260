// Whole downloads against the local test server.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "platform/text_utils.h"
#include "tests/support/test_machine.h"
#include "tests/support/wait.h"
#include "tests/transfer/http/test_server.h"
#include "tests/transfer/teemo/teemo_fixture.h"
#include "transfer/teemo/teemo.h"

using namespace teemo;
using teemo_test::Download;
using teemo_test::Exists;
using teemo_test::Host;
using teemo_test::TargetPath;
using testing_support::GeneratedBytes;
using testing_support::HeaderValues;
using testing_support::TestServer;

namespace {

std::string Md5Hex(const std::string& data) {
  return ComputeMd5Hex(data.data(), static_cast<std::int32_t>(data.size()));
}

// GET requests of the file on the server, with their Range headers.
std::vector<nlohmann::json> FileGets(const TestServer& server) {
  std::vector<nlohmann::json> out;
  for (auto& e : server.Log("http"))
    if (e["method"] == "GET" && e["path"].get<std::string>().rfind("/file/", 0) == 0) out.push_back(e);
  return out;
}

bool FileIs(const std::string& path, std::uint64_t seed, std::size_t size) {
  std::string got = testing_support::ReadFile(Host(path));
  return got.size() == size && got == GeneratedBytes(seed, size);
}

}  // namespace

struct SizeCase {
  std::string name;
  std::size_t size;
  int threads;
  const char* query;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

// Every size at the edges of the automatic slicing (one slice up to 15 MiB,
// 10 MiB slices above) and a large file, each with 1, 4 and 8 connections;
// then servers without ranges.
std::vector<SizeCase> SizeCases() {
  const std::pair<const char*, std::size_t> sizes[] = {{"Empty", 0},
                                                       {"OneByte", 1},
                                                       {"AutoOneSlice", 15728640},
                                                       {"AutoTwoSlices", 15728641},
                                                       {"HundredMiB", 100u << 20}};
  std::vector<SizeCase> cases;
  for (const auto& [name, size] : sizes)
    for (int threads : {1, 4, 8}) cases.push_back({fmt::format("{}{}", name, threads), size, threads, ""});
  cases.push_back({"NoRanges", 3000000, 4, "&ranges=none"});
  cases.push_back({"RangesHeaderAbsent", 3000000, 4, "&ranges=absent"});
  // Ranges announced but answered with the whole file: no connection may
  // take over a part that the server will not serve alone.
  cases.push_back({"RangesIgnored", 6000000, 4, "&ignore_range=1&rate=4000000"});
  return cases;
}

class TeemoSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(TeemoSizeTest, ByteExactWithBoundedConnections) {
  const SizeCase& c = GetParam();
  TestServer server("");
  ASSERT_TRUE(server.ok());
  Teemo t;
  t.set_thread_num(c.threads);
  teemo_test::LogLines log;
  t.set_verbose_functor(log.functor());
  std::string target = TargetPath("component.7z");
  std::atomic<std::int64_t> last_progress{-2};
  auto f = t.start(
      server.HttpUrl(fmt::format("/file/{}?seed=4{}", c.size, c.query)), target, nullptr,
      [&](std::int64_t, std::int64_t done) { last_progress = done; }, nullptr);
  ASSERT_EQ(f.wait_for(std::chrono::seconds(180)), std::future_status::ready);
  EXPECT_EQ(f.get(), SUCCESSED);
  EXPECT_TRUE(FileIs(target, 4, c.size));
  // The digest taken while writing is that of the finished file.
  if (c.size > 0) {
    EXPECT_EQ(t.written_md5(), Md5Hex(GeneratedBytes(4, c.size)));
  }
  EXPECT_FALSE(Exists(target + ".teemo"));
  EXPECT_FALSE(Exists(target + ".efdindex"));
  // A slice whose tail another connection took over ends its own connection
  // at the new end; otherwise connections are kept.
  const std::size_t takeovers = log.Count("takes over");
  std::set<int> connections;
  for (const auto& e : FileGets(server)) connections.insert(e["conn"].get<int>());
  EXPECT_LE(connections.size(), static_cast<std::size_t>(c.threads) + takeovers);
  if (c.threads == 1) {
    EXPECT_EQ(takeovers, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, TeemoSizeTest, testing::ValuesIn(SizeCases()),
                         [](const testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

TEST(TeemoDownloadTest, SlicesAreFetchedOnceEachAndNoMoreThanThreadNumAtATime) {
  TestServer server("");
  ASSERT_TRUE(server.ok());
  Teemo t;
  t.set_thread_num(4);
  t.set_slice_policy(FIXED_NUM);
  t.set_slice_policy_value(10);
  std::string target = TargetPath("ten.bin");
  EXPECT_EQ(Download(t, server.HttpUrl("/file/1000003?seed=2"), target), SUCCESSED);
  EXPECT_TRUE(FileIs(target, 2, 1000003));
  auto gets = FileGets(server);
  ASSERT_EQ(gets.size(), 10u);
  std::set<std::string> ranges;
  std::set<int> connections;
  for (const auto& e : gets) {
    ranges.insert(HeaderValues(e, "Range").at(0));
    connections.insert(e["conn"].get<int>());
  }
  EXPECT_EQ(ranges.size(), 10u);
  EXPECT_TRUE(ranges.count("bytes=0-99999"));
  EXPECT_TRUE(ranges.count("bytes=900000-1000002"));
  EXPECT_LE(connections.size(), 4u);
}

// The file-information request, the slices and the next run of the same
// downloader take the connection that is already open, over TLS too: two
// downloads of one slice each, one after the other, make one connection.
TEST(TeemoDownloadTest, RequestsAndRunsOfOneDownloaderShareTheirConnection) {
  TestServer::TrustTestCa();
  TestServer server("server");
  ASSERT_TRUE(server.ok());
  for (const char* listener : {"http", "https"}) {
    SCOPED_TRACE(listener);
    Teemo t;
    t.set_thread_num(4);
    for (int run = 0; run < 2; ++run) {
      const std::string path = fmt::format("/file/{}?seed={}", 3000000 + run, 20 + run);
      const std::string url = std::string(listener) == "http" ? server.HttpUrl(path) : server.HttpsUrl(path);
      const std::string target = TargetPath(fmt::format("shared-{}-{}.bin", listener, run));
      ASSERT_EQ(Download(t, url, target), SUCCESSED);
      EXPECT_TRUE(FileIs(target, 20 + run, 3000000 + run));
    }
    std::set<int> connections;
    std::size_t requests = 0;
    for (const auto& e : server.Log(listener)) {
      if (!e.contains("path") || e["path"].get<std::string>().rfind("/file/", 0) != 0) continue;
      ++requests;
      connections.insert(e["conn"].get<int>());
    }
    EXPECT_EQ(requests, 4u);  // a HEAD and a GET per run
    EXPECT_EQ(connections.size(), 1u);
  }
}

TEST(TeemoDownloadTest, UnknownSizeNeedsADigest) {
  TestServer server("");
  ASSERT_TRUE(server.ok());
  std::string url = server.HttpUrl("/file/70000?seed=6&nolength=1");
  {
    Teemo t;
    EXPECT_EQ(Download(t, url, TargetPath("nolen.bin")), NOT_CLEARLY_RESULT);
    EXPECT_FALSE(Exists(TargetPath("nolen.bin")));
  }
  Teemo t;
  t.set_hash_value(Md5Hex(GeneratedBytes(6, 70000)));  // upper case passes
  EXPECT_EQ(Download(t, url, TargetPath("nolen2.bin")), SUCCESSED);
  EXPECT_TRUE(FileIs(TargetPath("nolen2.bin"), 6, 70000));
}

TEST(TeemoDownloadTest, RedirectHopHeadersDoNotLeakIntoTheFileInfo) {
  TestServer server("");
  ASSERT_TRUE(server.ok());
  // A 302 with "Content-Length: 0" before a 200 without a length.
  std::string url = server.HttpUrl("/redirect?to=/file/50000%3Fseed%3D8%26nolength%3D1");
  Teemo t;
  t.set_hash_value(Md5Hex(GeneratedBytes(8, 50000)));
  std::string target = TargetPath("redirected.bin");
  EXPECT_EQ(Download(t, url, target), SUCCESSED);
  EXPECT_TRUE(FileIs(target, 8, 50000));
}

TEST(TeemoDownloadTest, DigestsDecideAndAFailedCheckLeavesNothingBehind) {
  TestServer server("");
  ASSERT_TRUE(server.ok());
  std::string url = server.HttpUrl("/file/300000?seed=9&md5=base64");
  std::string target = TargetPath("digest.bin");
  for (int run = 1; run <= 2; ++run) {
    // Each run fetches the file and checks it: nothing of a failed one is
    // taken up again.
    Teemo t;
    t.set_hash_value(std::string(32, '0'));
    EXPECT_EQ(Download(t, url, target), HASH_VERIFY_NOT_PASS);
    EXPECT_FALSE(Exists(target));
    EXPECT_FALSE(Exists(target + ".teemo"));
    EXPECT_FALSE(Exists(target + ".efdindex"));
    EXPECT_EQ(FileGets(server).size(), static_cast<std::size_t>(run));
  }
  {
    // The server's base64 Content-MD5 is understood.
    Teemo t;
    t.set_content_md5_enabled(true);
    EXPECT_EQ(Download(t, url, target), SUCCESSED);
    EXPECT_TRUE(FileIs(target, 9, 300000));
  }
  Teemo t;
  t.set_hash_type(SHA256);
  t.set_hash_value("00");
  EXPECT_EQ(Download(t, url, TargetPath("sha.bin")), HASH_VERIFY_NOT_PASS);
  t.set_hash_type(static_cast<HashType>(4));
  EXPECT_EQ(Download(t, url, TargetPath("sha.bin")), CALCULATE_HASH_FAILED);
}

// Bytes that were spoilt on the way fail the check once; the next run
// fetches them again instead of checking the same wrong bytes for ever.
TEST(TeemoDownloadTest, AfterAFailedDigestCheckTheNextRunSucceeds) {
  TestServer server("");
  ASSERT_TRUE(server.ok());
  std::string url = server.HttpUrl("/file/300000?seed=10&corrupt_once=1");
  std::string target = TargetPath("spoilt.bin");
  Teemo t;
  t.set_hash_value(Md5Hex(GeneratedBytes(10, 300000)));
  EXPECT_EQ(Download(t, url, target), HASH_VERIFY_NOT_PASS);
  EXPECT_FALSE(Exists(target));
  EXPECT_EQ(Download(t, url, target), SUCCESSED);
  EXPECT_TRUE(FileIs(target, 10, 300000));
}

struct EmptyCase {
  const char* name;
  const char* path;
  std::string hash;
  Result expected;
  std::size_t size;  // of the target on success
};
void PrintTo(const EmptyCase& c, std::ostream* os) { *os << c.name; }

class TeemoEmptyTest : public testing::TestWithParam<EmptyCase> {};

// A length of 0, or one that does not read as a number, never skips an
// expected digest: an empty file must match it, and a length with text
// after its digits is an unknown size.
TEST_P(TeemoEmptyTest, ExpectedDigestOfAnEmptyOrUnreadableLength) {
  const EmptyCase& c = GetParam();
  TestServer server("");
  ASSERT_TRUE(server.ok());
  Teemo t;
  t.set_hash_value(c.hash);
  std::string target = TargetPath(fmt::format("empty-{}.bin", c.name));
  EXPECT_EQ(Download(t, server.HttpUrl(c.path), target), c.expected);
  if (c.expected == SUCCESSED)
    EXPECT_TRUE(FileIs(target, 3, c.size));
  else
    EXPECT_FALSE(Exists(target));
  EXPECT_FALSE(Exists(target + ".teemo"));
  EXPECT_FALSE(Exists(target + ".efdindex"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, TeemoEmptyTest,
    testing::Values(EmptyCase{"EmptyMatches", "/empty", "D41D8CD98F00B204E9800998ECF8427E", SUCCESSED, 0},
                    EmptyCase{"EmptyDiffers", "/empty", std::string(32, '0'), HASH_VERIFY_NOT_PASS, 0},
                    EmptyCase{"LengthWithTrailingText", "/file/50000?seed=3&head_length=0abc",
                              Md5Hex(GeneratedBytes(3, 50000)), SUCCESSED, 50000}),
    [](const testing::TestParamInfo<EmptyCase>& info) { return std::string(info.param.name); });

// Connections that have no slice left share the rest of a running one; a
// stop keeps the pieces in the index and the next run resumes them all.
TEST(TeemoDownloadTest, IdleConnectionsTakeOverTailsAndTheIndexKeepsThem) {
  TestServer server("");
  ASSERT_TRUE(server.ok());
  constexpr std::size_t kSize = 8u << 20;
  const std::string url = server.HttpUrl(fmt::format("/file/{}?seed=14&rate=1000000", kSize));
  const std::string target = TargetPath("shared.bin");
  auto configure = [](Teemo& t) {
    t.set_thread_num(4);
    t.set_slice_policy(FIXED_NUM);
    t.set_slice_policy_value(1);  // one slice: every other connection takes over
    t.set_unfinished_slice_policy(KEEP_UNFINISHED);
  };
  {
    Teemo t;
    configure(t);
    teemo_test::LogLines log;
    t.set_verbose_functor(log.functor());
    auto takeovers = [&] { return log.Count("takes over"); };
    auto f = t.start(url, target, nullptr, nullptr, nullptr);
    // Every connection busy: each piece has a second or more to go.
    testing_support::WaitUntil([&] { return takeovers() >= 3; }, std::chrono::seconds(30));
    t.stop();
    ASSERT_EQ(f.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    Result r = f.get();
    ASSERT_EQ(r, CANCELED) << log.Text();
    EXPECT_EQ(takeovers(), 3u) << log.Text();
    auto index = nlohmann::json::parse(testing_support::ReadFile(Host(target + ".efdindex")).substr(29));
    ASSERT_EQ(index["slices"].size(), 4u);
    std::int64_t next = 0;
    for (const auto& s : index["slices"]) {
      EXPECT_EQ(s["begin"].get<std::int64_t>(), next);
      next = s["end"].get<std::int64_t>() + 1;
    }
    EXPECT_EQ(next, static_cast<std::int64_t>(kSize));
  }
  std::size_t first_run = FileGets(server).size();
  Teemo t;
  configure(t);
  EXPECT_EQ(Download(t, url, target), SUCCESSED);
  EXPECT_TRUE(FileIs(target, 14, kSize));
  // Pieces of the first run are read back for the digest.
  EXPECT_EQ(t.written_md5(), Md5Hex(GeneratedBytes(14, kSize)));
  auto gets = FileGets(server);
  for (std::size_t i = first_run; i < gets.size(); ++i)
    EXPECT_NE(HeaderValues(gets[i], "Range").at(0), "bytes=0-" + std::to_string(kSize - 1));
}

struct FaultCase {
  const char* name;
  const char* query;
  int threads;
  Result expected;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class TeemoFaultTest : public testing::TestWithParam<FaultCase> {};

// Whatever the server does wrong, the target is byte-exact or absent.
TEST_P(TeemoFaultTest, NeverProducesAWrongFile) {
  const FaultCase& c = GetParam();
  TestServer server("");
  ASSERT_TRUE(server.ok());
  Teemo t;
  t.set_thread_num(c.threads);
  t.set_slice_policy(FIXED_NUM);
  t.set_slice_policy_value(4);
  teemo_test::LogLines log;
  t.set_verbose_functor(log.functor());
  std::string target = TargetPath("fault.bin");
  Result r = Download(t, server.HttpUrl(fmt::format("/file/400000?seed=5{}", c.query)), target);
  EXPECT_EQ(r, c.expected) << result_name(r) << "\n" << log.Text();
  if (r == SUCCESSED) {
    EXPECT_TRUE(FileIs(target, 5, 400000));
    // Also when ranges were fetched again after a failure.
    EXPECT_EQ(t.written_md5(), Md5Hex(GeneratedBytes(5, 400000)));
  } else {
    EXPECT_FALSE(Exists(target));
    EXPECT_EQ(t.written_md5(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TeemoFaultTest,
    testing::Values(FaultCase{"FullBodyForEveryRange", "&ignore_range=1", 2, SLICE_DOWNLOAD_FAILED},
                    FaultCase{"ErrorPageForSomeRanges", "&fail_every=3", 1, SUCCESSED},
                    FaultCase{"ErrorPageForAllRanges", "&fail_every=1", 2, SLICE_DOWNLOAD_FAILED},
                    FaultCase{"ConnectionClosedEarly", "&close_after=1000", 2, SLICE_DOWNLOAD_FAILED},
                    FaultCase{"RangesOfAFileOfAnotherSize", "&range_total=400001", 2, SLICE_DOWNLOAD_FAILED}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(TeemoDownloadTest, MissingFileIsAskedTwiceThenFails) {
  TestServer server("");
  ASSERT_TRUE(server.ok());
  Teemo t;
  teemo_test::LogLines log;
  t.set_verbose_functor(log.functor());
  EXPECT_EQ(Download(t, server.HttpUrl("/nothing-here"), TargetPath("missing.bin")), FETCH_FILE_INFO_FAILED);
  EXPECT_EQ(server.Log("http").size(), 2u);
  EXPECT_TRUE(log.Contains("HTTP response code error, code: 404.\n"));
}

TEST(TeemoDownloadTest, StopDuringAStallIsPromptAndTheNextRunResumes) {
  TestServer server("");
  ASSERT_TRUE(server.ok());
  std::string target = TargetPath("resume.bin");
  const std::size_t size = 4 * 250000;
  // The second slice stalls for ever, once, in its middle.
  std::string url = server.HttpUrl(fmt::format("/file/{}?seed=3&stall_at=400000&stall_once=1", size));
  auto configure = [](Teemo& t) {
    t.set_slice_policy(FIXED_NUM);
    t.set_slice_policy_value(4);
    t.set_thread_num(1);
  };
  {
    Teemo t;
    configure(t);
    teemo_test::LogLines log;
    t.set_verbose_functor(log.functor());
    std::atomic<std::int64_t> done{0};
    auto f = t.start(
        url, target, nullptr, [&](std::int64_t, std::int64_t d) { done = d; }, nullptr);
    testing_support::WaitUntil([&] { return done.load() >= 400000; }, std::chrono::seconds(30),
                               std::chrono::milliseconds(50));
    ASSERT_GE(done.load(), 250000) << log.Text();
    auto before = std::chrono::steady_clock::now();
    t.stop();
    ASSERT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(f.get(), CANCELED);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    EXPECT_TRUE(Exists(target + ".efdindex"));
    EXPECT_FALSE(Exists(target));
  }
  auto first_run = FileGets(server).size();
  Teemo t;
  configure(t);
  EXPECT_EQ(Download(t, url, target), SUCCESSED);
  EXPECT_TRUE(FileIs(target, 3, size));
  auto gets = FileGets(server);
  int from_zero = 0;
  for (std::size_t i = first_run; i < gets.size(); ++i)
    if (HeaderValues(gets[i], "Range").at(0).rfind("bytes=0-", 0) == 0) ++from_zero;
  EXPECT_EQ(from_zero, 0);  // the finished first slice is not fetched again
  EXPECT_EQ(gets.size() - first_run, 3u);
}

TEST(TeemoDownloadTest, StopWhileAskingForTheFileInfoIsPrompt) {
  TestServer server("");
  ASSERT_TRUE(server.ok());
  Teemo t;
  auto f = t.start(server.HttpUrl("/file/1000?head_never=1"), TargetPath("head.bin"), nullptr, nullptr, nullptr);
  ASSERT_TRUE(server.WaitLog("http", 1).size() == 1);
  t.stop();
  ASSERT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(f.get(), CANCELED);
}

TEST(TeemoDownloadTest, PauseHoldsTheTransferAndResumeFinishesIt) {
  TestServer server("");
  ASSERT_TRUE(server.ok());
  Teemo t;
  std::mutex m;
  std::vector<std::int64_t> speeds;
  std::atomic<std::int64_t> done{0};
  std::string target = TargetPath("paused.bin");
  auto f = t.start(
      server.HttpUrl("/file/3000000?seed=12&rate=1000000"), target, nullptr,
      [&](std::int64_t, std::int64_t d) { done = d; },
      [&](std::int64_t s) {
        std::lock_guard lock(m);
        speeds.push_back(s);
      });
  testing_support::WaitUntil([&] { return done.load() != 0; }, std::chrono::seconds(10), std::chrono::milliseconds(50));
  t.pause();
  EXPECT_EQ(t.state(), PAUSED);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  std::int64_t held = done.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
  EXPECT_EQ(done.load(), held);  // nothing read while paused
  {
    std::lock_guard lock(m);
    ASSERT_FALSE(speeds.empty());
    EXPECT_EQ(speeds.back(), 0);
  }
  t.resume();
  EXPECT_EQ(t.state(), DOWNLOADING);
  ASSERT_EQ(f.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(f.get(), SUCCESSED);
  EXPECT_TRUE(FileIs(target, 12, 3000000));
}

TEST(TeemoDownloadTest, DestroyingTheFacadeDuringAStallReturnsPromptly) {
  TestServer server("");
  ASSERT_TRUE(server.ok());
  auto t = std::make_unique<Teemo>();
  std::atomic<std::int64_t> done{0};
  auto f = t->start(
      server.HttpUrl("/file/2000000?seed=1&stall_at=1000"), TargetPath("stall.bin"), nullptr,
      [&](std::int64_t, std::int64_t d) { done = d; }, nullptr);
  testing_support::WaitUntil([&] { return done.load() >= 1000; }, std::chrono::seconds(20),
                             std::chrono::milliseconds(50));
  ASSERT_GE(done.load(), 1000);
  auto before = std::chrono::steady_clock::now();
  t.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
  ASSERT_EQ(f.wait_for(std::chrono::seconds(1)), std::future_status::ready);
  EXPECT_EQ(f.get(), CANCELED);
}

TEST(TeemoDownloadTest, StopThenStartRunsOneAfterTheOther) {
  TestServer server("");
  ASSERT_TRUE(server.ok());
  Teemo t;
  std::atomic<int> first_result{-1}, second_result{-1}, first_calls{0};
  std::atomic<std::int64_t> done{0};
  auto f1 = t.start(
      server.HttpUrl("/file/2000000?seed=1&stall_at=1000"), TargetPath("one.bin"),
      [&](Result r) {
        first_result = r;
        ++first_calls;
      },
      [&](std::int64_t, std::int64_t d) { done = d; }, nullptr);
  testing_support::WaitUntil([&] { return done.load() >= 1000; }, std::chrono::seconds(20),
                             std::chrono::milliseconds(50));
  t.stop();
  auto f2 = t.start(
      server.HttpUrl("/file/500000?seed=2"), TargetPath("two.bin"), [&](Result r) { second_result = r; }, nullptr,
      nullptr);
  ASSERT_EQ(f2.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(f1.get(), CANCELED);
  EXPECT_EQ(f2.get(), SUCCESSED);
  EXPECT_EQ(first_result.load(), CANCELED);
  EXPECT_EQ(first_calls.load(), 1);
  EXPECT_EQ(second_result.load(), SUCCESSED);
  EXPECT_TRUE(FileIs(TargetPath("two.bin"), 2, 500000));
}

struct BareLfCase {
  const char* name;
  const char* query;
  std::size_t gets;  // GETs of the file: one per slice, none repeated
};
void PrintTo(const BareLfCase& c, std::ostream* os) { *os << c.name; }

class TeemoBareLfTest : public testing::TestWithParam<BareLfCase> {};

// Status and header lines that end in a line feed alone are read whole: the
// size, the digest and "Accept-Ranges: none" keep their last character, and
// every ranged answer is accepted the first time.
TEST_P(TeemoBareLfTest, HeaderLinesEndingInLineFeedAlone) {
  const BareLfCase& c = GetParam();
  TestServer server("");
  ASSERT_TRUE(server.ok());
  constexpr std::size_t kSize = 1000001;  // 100000 with its last digit lost
  Teemo t;
  t.set_thread_num(4);
  t.set_slice_policy(FIXED_NUM);
  t.set_slice_policy_value(4);
  t.set_content_md5_enabled(true);
  teemo_test::LogLines log;
  t.set_verbose_functor(log.functor());
  std::string target = TargetPath(fmt::format("bare-lf-{}.bin", c.name));
  Result r = Download(t, server.HttpUrl(fmt::format("/file/{}?seed=31&bare_lf=1{}", kSize, c.query)), target);
  EXPECT_EQ(r, SUCCESSED) << result_name(r) << "\n" << log.Text();
  EXPECT_TRUE(FileIs(target, 31, kSize));
  EXPECT_TRUE(log.Contains("File size: 1000001.\n"));
  EXPECT_TRUE(log.Contains("Hash check passed.\n"));  // the server's digest was checked
  EXPECT_EQ(FileGets(server).size(), c.gets);
}

INSTANTIATE_TEST_SUITE_P(Table, TeemoBareLfTest,
                         testing::Values(BareLfCase{"HexDigest", "&md5=hex", 4},
                                         BareLfCase{"Base64Digest", "&md5=base64", 4},
                                         BareLfCase{"NoRanges", "&md5=hex&ranges=none", 1}),
                         [](const testing::TestParamInfo<BareLfCase>& info) { return std::string(info.param.name); });

struct ShortBodyCase {
  const char* name;
  std::size_t missing;  // bytes the GET body lacks
  Result expected;
};
void PrintTo(const ShortBodyCase& c, std::ostream* os) { *os << c.name; }

class TeemoShortBodyTest : public testing::TestWithParam<ShortBodyCase> {};

// A server that tells the size and refuses ranges, but whose answer to GET
// has no length and ends early: the open slice is fetched again a few times,
// then the run ends with a failure by itself.
TEST_P(TeemoShortBodyTest, OpenSliceEndingShortOfTheKnownSize) {
  const ShortBodyCase& c = GetParam();
  TestServer server("");
  ASSERT_TRUE(server.ok());
  constexpr std::size_t kSize = 300000;
  Teemo t;  // DISCARD_UNFINISHED
  t.set_thread_num(4);
  teemo_test::LogLines log;
  t.set_verbose_functor(log.functor());
  std::string target = TargetPath(fmt::format("short-{}.bin", c.name));
  // A run that does not end by itself is stopped by Download and fails here.
  Result r =
      Download(t, server.HttpUrl(fmt::format("/file/{}?seed=33&ranges=none&short_get={}", kSize, c.missing)), target);
  EXPECT_EQ(r, c.expected) << result_name(r) << " after " << FileGets(server).size() << " GETs\n" << log.Text();
  auto gets = FileGets(server).size();
  if (c.expected == SUCCESSED) {
    EXPECT_TRUE(FileIs(target, 33, kSize));
    EXPECT_EQ(gets, 1u);
  } else {
    EXPECT_FALSE(Exists(target));
    // Tried again, but not for long.
    EXPECT_GE(gets, 2u);
    EXPECT_LE(gets, 2u * static_cast<unsigned>(t.slice_max_failures()));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, TeemoShortBodyTest,
                         testing::Values(ShortBodyCase{"WholeBody", 0, SUCCESSED},
                                         ShortBodyCase{"EndsShort", 1000, SLICE_DOWNLOAD_FAILED},
                                         ShortBodyCase{"EndsEmpty", 300000, SLICE_DOWNLOAD_FAILED}),
                         [](const testing::TestParamInfo<ShortBodyCase>& info) {
                           return std::string(info.param.name);
                         });

// A stop that comes right after start, before the run's task may have begun,
// still cancels that run, on a reused downloader and on fresh ones; a
// stopped downloader then runs its next download normally.
TEST(TeemoDownloadTest, StopRightAfterStartAlwaysCancels) {
  TestServer server("");
  ASSERT_TRUE(server.ok());
  const std::string never_answered = server.HttpUrl("/silent");
  const std::string never_sent = server.HttpUrl("/file/500000?seed=7&stall_at=0");
  const std::string whole = server.HttpUrl("/file/200000?seed=7");
  Teemo reused;
  reused.stop();  // nothing to stop yet: the first start runs normally
  EXPECT_EQ(Download(reused, whole, TargetPath("before-stop.bin")), SUCCESSED);
  EXPECT_TRUE(FileIs(TargetPath("before-stop.bin"), 7, 200000));
  for (int i = 0; i < 30; ++i) {
    std::unique_ptr<Teemo> fresh;
    Teemo* t = &reused;
    if (i % 2) {
      fresh = std::make_unique<Teemo>();
      t = fresh.get();
    }
    bool silent = i % 4 < 2;
    std::string target = TargetPath(silent ? "early-silent.bin" : "early-stall.bin");
    auto f = t->start(silent ? never_answered : never_sent, target, nullptr, nullptr, nullptr);
    t->stop();
    if (f.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      t->stop();
      f.wait();
      FAIL() << "iteration " << i << ": the stop was lost";
    }
    ASSERT_EQ(f.get(), CANCELED) << "iteration " << i;
    EXPECT_EQ(t->state(), STOPPED);
    EXPECT_FALSE(Exists(target));
  }
  std::string target = TargetPath("after-stop.bin");
  EXPECT_EQ(Download(reused, whole, target), SUCCESSED);
  EXPECT_TRUE(FileIs(target, 7, 200000));
}
