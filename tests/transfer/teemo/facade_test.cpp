// The downloader's facade: argument checks, result names, the path check.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/transfer/http/test_server.h"
#include "tests/transfer/teemo/teemo_fixture.h"
#include "transfer/teemo/teemo.h"

using namespace teemo;

TEST(TeemoFacadeTest, ResultNames) {
  EXPECT_STREQ(result_name(SUCCESSED), "SUCCESSED");
  EXPECT_STREQ(result_name(CANCELED), "CANCELED");
  EXPECT_STREQ(result_name(NOT_CLEARLY_RESULT), "NOT_CLEARLY_RESULT");
  EXPECT_STREQ(result_name(34), "");
  EXPECT_STREQ(result_name(-1), "");
}

TEST(TeemoFacadeTest, BadArgumentsAreReportedThroughTheFuture) {
  Teemo t;
  std::atomic<int> called{-1};
  auto f = t.start(
      "", teemo_test::TargetPath("a.bin"), [&](Result r) { called = r; }, nullptr, nullptr);
  EXPECT_EQ(f.get(), INVALID_URL);
  EXPECT_EQ(called.load(), INVALID_URL);
  EXPECT_EQ(t.url(), "");
  for (const char* bad : {"C:\\dir\\", "C:/dir/", "C:\\dir\\a:b", "C:\\dir\\what?", ""}) {
    EXPECT_EQ(t.start("http://127.0.0.1:1/x", bad, nullptr, nullptr, nullptr).get(), INVALID_TARGET_FILE_PATH) << bad;
  }
  EXPECT_EQ(t.state(), STOPPED);
  // Blanks around the URL are dropped; a URL of blanks only is accepted and
  // then cannot be fetched.
  EXPECT_EQ(t.start("   ", teemo_test::TargetPath("b.bin"), nullptr, nullptr, nullptr).get(), FETCH_FILE_INFO_FAILED);
  EXPECT_EQ(t.url(), "");
  t.start("  http://127.0.0.1:1/x ", teemo_test::TargetPath("b.bin"), nullptr, nullptr, nullptr).get();
  EXPECT_EQ(t.url(), "http://127.0.0.1:1/x");
  EXPECT_EQ(t.target_file_path(), teemo_test::TargetPath("b.bin"));
  t.stop();  // nothing to stop
  t.pause();
  t.resume();
  EXPECT_EQ(t.state(), STOPPED);
}

TEST(TeemoFacadeTest, TargetPathCheck) {
  std::string out;
  ASSERT_TRUE(check_target_path("C:/Users/me/Downloads/base.7z", &out));
  EXPECT_EQ(out, "C:\\Users\\me\\Downloads\\base.7z");
  ASSERT_TRUE(check_target_path("C:\\a\\..\\b\\c.7z", &out));
  EXPECT_EQ(out, "C:\\b\\c.7z");
  ASSERT_TRUE(check_target_path("rel.7z", &out));
  EXPECT_TRUE(out.size() > 6 && out.substr(out.size() - 7) == "\\rel.7z") << out;
  EXPECT_FALSE(check_target_path("C:\\x\\a|b", &out));
}

// The engine cancels, pauses and resumes from other threads while its
// install thread starts downloads: none of these may touch a run that is
// being set up or replaced.
TEST(TeemoFacadeTest, ControlFromAnotherThreadWhileStarting) {
  testing_support::ClosedPort closed;
  const std::string url = fmt::format("http://127.0.0.1:{}/x", closed.port());
  const std::string target = teemo_test::TargetPath("race.bin");
  Teemo t;
  std::atomic<bool> done{false};
  std::thread control([&] {
    while (!done.load()) {
      t.stop();
      t.pause();
      t.resume();
      (void)t.state();
    }
  });
  int finished = 0;
  for (int i = 0; i < 200; ++i) {
    auto f = t.start(url, target, nullptr, nullptr, nullptr);
    if (f.wait_for(std::chrono::seconds(30)) != std::future_status::ready) break;
    Result r = f.get();
    EXPECT_TRUE(r == CANCELED || r == FETCH_FILE_INFO_FAILED) << result_name(r);
    ++finished;
  }
  done = true;
  control.join();
  EXPECT_EQ(finished, 200);
  t.stop();
}
