// Runs the handlers of incoming packets on a small, fixed set of worker
// threads. Tasks posted under one lane key run one after the other in the
// order they were posted; tasks of different lanes run side by side on up to
// kWorkers threads. At most kMaxPending tasks wait at a time; beyond that a
// post is refused (a flood of packets cannot eat the process's threads or
// memory).
//
// The state lives in a shared block that the worker threads hold too, so a
// worker that is still inside a handler when the owner goes away (process
// exit) never touches freed memory.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace ipc {

// What orders tasks: packets of one sender process with one msg_id (and, for
// queries, one reply channel) are handled in arrival order.
struct LaneKey {
  std::int32_t from = 0;
  std::uint64_t from_process_id = 0;
  std::int32_t msg_id = 0;
  std::string channel;
  bool operator<(const LaneKey& o) const {
    return std::tie(from, from_process_id, msg_id, channel) < std::tie(o.from, o.from_process_id, o.msg_id, o.channel);
  }
};

class OrderedDispatcher {
 public:
  static constexpr std::size_t kWorkers = 4;
  static constexpr std::size_t kMaxPending = 1024;

  OrderedDispatcher();
  // Stops with a short grace time (see Stop).
  ~OrderedDispatcher();
  OrderedDispatcher(const OrderedDispatcher&) = delete;
  OrderedDispatcher& operator=(const OrderedDispatcher&) = delete;

  // False when stopped or when kMaxPending tasks wait already.
  bool Post(const LaneKey& key, std::function<void()> task);

  // Refuses further posts, drops the tasks that have not started, and waits
  // up to grace_ms for running tasks to return. Workers still busy after
  // that are detached; they end when their task returns. True when all
  // workers have ended.
  bool Stop(std::uint32_t grace_ms);

  // Tasks waiting or running (tests).
  std::size_t Pending() const;

 private:
  struct State {
    mutable std::mutex mu;
    std::condition_variable work_cv;
    std::condition_variable idle_cv;
    std::map<LaneKey, std::deque<std::function<void()>>> lanes;  // front is running or next
    std::deque<LaneKey> ready;                                   // lanes waiting for a worker
    std::size_t pending = 0;
    std::size_t running = 0;
    std::size_t live_workers = 0;
    bool stopping = false;
  };
  static void WorkerLoop(std::shared_ptr<State> state);

  std::shared_ptr<State> state_;
  std::mutex threads_mu_;
  std::vector<std::thread> threads_;
};

}  // namespace ipc
