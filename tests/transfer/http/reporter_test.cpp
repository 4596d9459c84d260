// The reporter: queued delivery until the worker handed one event over,
// direct delivery after, order, sinks, draining, shut-down and a second Init.
#include "platform/report/reporter.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "tests/transfer/http/cgi_capture.h"

using kelvars_report::Reporter;

// Four threads each send 50 events, for 200 in all. Threads may interleave freely, so order is
// checked only within each thread.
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
  // next[t] holds the i expected next from thread t, and it is advanced after each comparison.
  int next[4] = {0, 0, 0, 0};
  for (const auto& e : events) {
    int t = std::stoi(e.at("thread"));
    EXPECT_EQ(std::stoi(e.at("i")), next[t]++);
  }
}

// Twenty events are reported while a queue exists; TakeTaskQueue then hands that queue to the
// caller.
TEST(ReporterTest, TakenQueueDrainsThenReportsRunSynchronously) {
  auto sink = std::make_shared<testing_support::EventCapture>();
  Reporter* reporter = Reporter::GetInstance();
  reporter->AddSink(sink);
  for (int i = 0; i < 20; ++i) reporter->Report("before", {{"i", std::to_string(i)}});
  // Destroying the taken queue delivers everything still pending, as the count of 20 on the next
  // line shows.
  kelvars_report::DestroyReportTaskQueue(reporter->TakeTaskQueue());
  EXPECT_EQ(sink->Take("before").size(), 20u);  // nothing queued is lost
  reporter->Report("after", {{"k", "v"}});
  auto after = sink->Take("after");  // delivered before Report returned
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].at("k"), "v");
  // Once the sink is removed it gets nothing further.
  reporter->RemoveSink(sink);
  reporter->Report("unseen", {});
  EXPECT_TRUE(sink->Take("unseen").empty());
}

namespace {

// An analytics client that records each event with the thread it came on;
// the first event waits until the test opens the gate.
class GatedClient : public kelvars_report::AnalyticsClient {
 public:
  // Only the getters' keys are recorded, and none of the getters is called.
  void Start(const kelvars_report::ReportParams& stable, const kelvars_report::ReportGetters& getters) override {
    std::lock_guard lock(mutex);
    started_with = stable;
    getter_keys.clear();
    for (const auto& [key, getter] : getters) getter_keys.push_back(key);
  }
  // cv.wait releases the mutex while blocked, which lets Open take it and set the gate. The thread
  // id recorded for each event tells the worker apart from the calling thread.
  void OnReport(const std::string& event, const kelvars_report::ReportParams&) override {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return open; });
    events.emplace_back(event, std::this_thread::get_id());
    cv.notify_all();
  }
  void Open() {
    std::lock_guard lock(mutex);
    open = true;
    cv.notify_all();
  }
  std::size_t Count() {
    std::lock_guard lock(mutex);
    return events.size();
  }

  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  kelvars_report::ReportParams started_with;
  std::vector<std::string> getter_keys;
  std::vector<std::pair<std::string, std::thread::id>> events;
};

}  // namespace

// The gate is open here, so a wrong delivery would show up at once rather than block.
TEST(ReporterTest, QueuedUntilTheWorkerDeliveredOneThenDirect) {
  Reporter* reporter = Reporter::GetInstance();
  auto client = std::make_shared<GatedClient>();
  client->Open();
  reporter->Report("before_init", {});  // no queue yet: delivered at once
  EXPECT_TRUE(client->events.empty()) << "the client is not a sink before Init";

  // With the gate closed, the worker's first OnReport blocks, which keeps the remaining events
  // queued.
  client->open = false;
  reporter->Init(client, {{"biz_id", "Kelvars"}}, {{"wifi", [] { return std::string("net"); }}});
  EXPECT_EQ(client->started_with.at("biz_id"), "Kelvars");
  EXPECT_EQ(client->getter_keys, std::vector<std::string>{"wifi"});
  EXPECT_EQ(reporter->common_params().at("biz_id"), "Kelvars");
  EXPECT_EQ(reporter->getters().size(), 1u);
  for (const char* name : {"one", "two", "three"}) reporter->Report(name, {});
  EXPECT_EQ(client->Count(), 0u) << "the callers never wait for the client while events are queued";
  EXPECT_FALSE(reporter->direct());
  client->Open();
  // WaitIdle returns once the queue is empty, and by then the worker has delivered an event, so
  // delivery has switched to direct.
  ASSERT_TRUE(reporter->WaitIdle(std::chrono::seconds(10)));
  EXPECT_TRUE(reporter->direct());
  reporter->Report("four", {});  // handed over before Report returns
  ASSERT_EQ(client->Count(), 4u);
  // The first three events share the worker's id, while the fourth carries the test thread's id.
  const std::thread::id worker = client->events[0].second;
  EXPECT_NE(worker, std::this_thread::get_id());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(client->events[i].first, (std::array<const char*, 3>{"one", "two", "three"})[i]);
    EXPECT_EQ(client->events[i].second, worker) << "every queued event on the one worker";
  }
  EXPECT_EQ(client->events[3].second, std::this_thread::get_id());
  reporter->Stop();
  reporter->Stop();  // finds no queue
  reporter->Report("after_stop", {});
  // After Stop, events still reach the client directly, bringing the count to 5.
  EXPECT_EQ(client->Count(), 5u);
}

// The first client's gate is closed, so its worker blocks on the first of the five queued events.
TEST(ReporterTest, StopAndASecondInitDeliverWhatWasQueued) {
  Reporter* reporter = Reporter::GetInstance();
  auto first = std::make_shared<GatedClient>();
  reporter->Init(first, {}, {});
  for (int i = 0; i < 5; ++i) reporter->Report("queued", {{"i", std::to_string(i)}});
  // A second Init replaces the queue (and the client); the old queue's
  // events are still handed over (to the client of the moment) before its
  // worker ends.
  std::thread opener([&] { first->Open(); });
  auto second = std::make_shared<GatedClient>();
  second->Open();
  reporter->Init(second, {}, {});
  opener.join();
  EXPECT_EQ(first->Count() + second->Count(), 5u) << "the old queue drained before Init returned";
  reporter->Report("new", {});
  reporter->Stop();  // returns once the worker ended, with nothing left
  EXPECT_EQ(first->Count() + second->Count(), 6u);
}

// Init with no client still creates a queue, and the sink observes delivery from it.
TEST(ReporterTest, AJoinFromTheQueuesOwnWorkerIsRefused) {
  Reporter* reporter = Reporter::GetInstance();
  auto sink = std::make_shared<testing_support::EventCapture>();
  reporter->AddSink(sink);
  reporter->Init(nullptr, {}, {});
  kelvars_report::ReportTaskQueue* queue = reporter->TakeTaskQueue();
  std::error_code refused;
  {
    std::lock_guard lock(queue->mutex);
    // The task runs on the queue's own worker and tries to destroy that same queue. The expected
    // code is the one std::thread::join throws when a thread joins itself.
    queue->tasks.emplace_back([&] {
      try {
        kelvars_report::DestroyReportTaskQueue(queue);
      } catch (const std::system_error& e) {
        refused = e.code();
      }
    });
  }
  // Waking the worker makes it run the task. The main thread's destroy then waits for that worker
  // to end, so refused is set before it is read.
  queue->wake.notify_one();
  kelvars_report::DestroyReportTaskQueue(queue);
  EXPECT_EQ(refused, std::errc::resource_deadlock_would_occur);
  reporter->RemoveSink(sink);
}
