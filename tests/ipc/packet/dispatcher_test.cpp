/*
 * Drives OrderedDispatcher from the test thread: tasks are posted under a LaneKey and run on
 * worker threads, Pending counts what is not yet done, and Stop ends the dispatcher. The tests
 * check that tasks sharing a key run in post order, that at most kWorkers run at once, that a
 * blocked lane neither stalls other lanes nor grows past kMaxPending, that a throwing task leaves
 * later tasks running, and that Stop returns false rather than waiting forever on a stuck task.
 */
#include "ipc/packet/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/wait.h"

namespace {

using namespace std::chrono_literals;
using ipc::LaneKey;
using ipc::OrderedDispatcher;

// A gate that tasks wait on until the test opens it.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  void Wait() {
    std::unique_lock lock(mu);
    // Waits at most 30 s, so a test that never opens the gate fails instead of hanging.
    cv.wait_for(lock, 30s, [&] { return open; });
  }
  void Open() {
    std::lock_guard lock(mu);
    open = true;
    cv.notify_all();
  }
};

using testing_support::WaitUntil;

TEST(OrderedDispatcher, KeepsOrderPerLaneAndBoundsThreads) {
  OrderedDispatcher dispatcher;
  constexpr int kLanes = 6;
  constexpr int kPerLane = 100;
  std::mutex mu;
  std::vector<std::vector<int>> seen(kLanes);
  std::atomic<int> running{0}, max_running{0}, done{0};
  for (int i = 0; i < kPerLane; ++i) {
    for (int lane = 0; lane < kLanes; ++lane) {
      // Keys differ only in the third member, so each lane keeps its own order; the posts
      // interleave lanes, lanes 0..5 for i=0, then lanes 0..5 for i=1, and so on.
      LaneKey key{20001, 4242, 80000 + lane, {}};
      ASSERT_TRUE(dispatcher.Post(key, [&, lane, i] {
        int now = ++running;
        // Raises max_running to now unless a larger value is already there; a failed
        // compare_exchange_weak reloads prev, so the loop ends once max_running is at least now.
        int prev = max_running.load();
        while (now > prev && !max_running.compare_exchange_weak(prev, now)) {
        }
        // Every tenth task sleeps so that several tasks are running at the same moment.
        if (i % 10 == 0) std::this_thread::sleep_for(1ms);
        {
          std::lock_guard lock(mu);
          seen[lane].push_back(i);
        }
        --running;
        ++done;
      }));
    }
  }
  ASSERT_TRUE(WaitUntil([&] { return done == kLanes * kPerLane; }));
  for (int lane = 0; lane < kLanes; ++lane) {
    ASSERT_EQ(seen[lane].size(), std::size_t{kPerLane});
    for (int i = 0; i < kPerLane; ++i) EXPECT_EQ(seen[lane][i], i) << "lane " << lane;
  }
  // The peak may not exceed the worker pool, while a peak above one shows that lanes are spread
  // over several workers.
  EXPECT_LE(max_running.load(), static_cast<int>(OrderedDispatcher::kWorkers));
  EXPECT_GT(max_running.load(), 1);
}

TEST(OrderedDispatcher, BlockedLaneDoesNotHoldOthersAndFloodIsRefused) {
  OrderedDispatcher dispatcher;
  Gate gate;
  std::atomic<int> other{0};
  ASSERT_TRUE(dispatcher.Post({1, 1, 1, {}}, [&] { gate.Wait(); }));
  ASSERT_TRUE(dispatcher.Post({2, 2, 2, {}}, [&] { ++other; }));
  // Pending still counts the task blocked on the gate, so the other lane has finished while 1
  // remains.
  EXPECT_TRUE(WaitUntil([&] { return other == 1 && dispatcher.Pending() == 1; }));

  // The blocked lane queues up to the bound; more is refused.
  std::size_t accepted = 0;
  for (std::size_t i = 0; i < OrderedDispatcher::kMaxPending + 50; ++i) {
    if (dispatcher.Post({1, 1, 1, {}}, [&] { ++other; })) ++accepted;
  }
  // The bound includes the blocked running task: with a kMaxPending of 8, only 7 more posts are
  // accepted and the other 51 are refused.
  EXPECT_EQ(accepted, OrderedDispatcher::kMaxPending - 1);
  gate.Open();
  EXPECT_TRUE(WaitUntil([&] { return dispatcher.Pending() == 0; }));
  // One run from the lane-2 task plus one run per accepted flood task.
  EXPECT_EQ(other.load(), static_cast<int>(accepted) + 1);
  // Room again after the flood drained.
  EXPECT_TRUE(dispatcher.Post({1, 1, 1, {}}, [] {}));
}

TEST(OrderedDispatcher, ThrowingTaskDoesNotEndTheProcess) {
  OrderedDispatcher dispatcher;
  std::atomic<bool> after{false};
  ASSERT_TRUE(dispatcher.Post({1, 1, 1, {}}, [] { throw std::runtime_error("handler failed"); }));
  ASSERT_TRUE(dispatcher.Post({1, 1, 1, {}}, [&] { after = true; }));
  EXPECT_TRUE(WaitUntil([&] { return after.load(); }));
}

TEST(OrderedDispatcher, StopWaitsForRunningDropsQueuedAndCutsOffStuckTasks) {
  std::atomic<int> ran{0};
  {
    OrderedDispatcher dispatcher;
    std::atomic<bool> started{false};
    ASSERT_TRUE(dispatcher.Post({1, 1, 1, {}}, [&] {
      started = true;
      std::this_thread::sleep_for(200ms);
      ++ran;
    }));
    ASSERT_TRUE(WaitUntil([&] { return started.load(); }));
    ASSERT_TRUE(dispatcher.Post({1, 1, 1, {}}, [&] { ran += 100; }));  // queued behind: dropped
    // Stop waits for the sleeping task to finish and returns true; the queued task never runs, so
    // ran stays 1 rather than 101.
    EXPECT_TRUE(dispatcher.Stop(10000));
    EXPECT_EQ(ran.load(), 1);
    // After Stop, Post refuses even a key that was never used.
    EXPECT_FALSE(dispatcher.Post({3, 3, 3, {}}, [] {}));
  }

  // A task that does not return in time: Stop gives up after the grace time
  // and the dispatcher can be destroyed while the task still runs.
  auto gate = std::make_shared<Gate>();
  // Held by shared_ptr and captured by value, because the task outlives the dispatcher's scope and
  // must not touch destroyed locals.
  auto started = std::make_shared<std::atomic<bool>>(false);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  {
    OrderedDispatcher dispatcher;
    ASSERT_TRUE(dispatcher.Post({1, 1, 1, {}}, [gate, started, finished] {
      *started = true;
      gate->Wait();
      *finished = true;
    }));
    ASSERT_TRUE(WaitUntil([&] { return started->load(); }));
    auto t0 = std::chrono::steady_clock::now();
    // Gives up after a 300 ms grace and reports false; the 5 s bound shows that Stop did not wait
    // for the task.
    EXPECT_FALSE(dispatcher.Stop(300));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
  }
  gate->Open();
  EXPECT_TRUE(WaitUntil([&] { return finished->load(); }));
  std::this_thread::sleep_for(50ms);  // let the detached worker leave its loop
}

}  // namespace
