// The reporter's queue: order, sinks, draining and shut-down.
#include "platform/report/reporter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/transfer/http/cgi_capture.h"

using kelvars_report::Reporter;

TEST(ReporterTest, DeliversCopiesInOrderFromManyThreads) {
  testing_support::ScopedCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i) {
        kelvars_report::ReportParams params{{"thread", std::to_string(t)}, {"i", std::to_string(i)}};
        Reporter::GetInstance()->Report("ordered", params);
        params.clear();  // the reporter keeps its own copy
      }
    });
  }
  for (auto& t : threads) t.join();
  auto events = capture.Take("ordered");
  ASSERT_EQ(events.size(), 200u);
  int next[4] = {0, 0, 0, 0};
  for (const auto& e : events) {
    int t = std::stoi(e.at("thread"));
    EXPECT_EQ(std::stoi(e.at("i")), next[t]++);
  }
}

TEST(ReporterTest, TakenQueueDrainsThenReportsRunSynchronously) {
  auto sink = std::make_shared<testing_support::EventCapture>();
  Reporter* reporter = Reporter::GetInstance();
  reporter->AddSink(sink);
  for (int i = 0; i < 20; ++i) reporter->Report("before", {{"i", std::to_string(i)}});
  kelvars_report::DestroyReportTaskQueue(reporter->TakeTaskQueue());
  EXPECT_EQ(sink->Take("before").size(), 20u);  // nothing queued is lost
  reporter->Report("after", {{"k", "v"}});
  auto after = sink->Take("after");  // delivered before Report returned
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].at("k"), "v");
  reporter->RemoveSink(sink);
  reporter->Report("unseen", {});
  EXPECT_TRUE(sink->Take("unseen").empty());
}
