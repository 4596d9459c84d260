/*
 * Moves events from Report to the sinks: while a queue exists and direct_ is unset, Report hands a
 * copy of the event to the one worker thread, else it calls Deliver on the caller's thread. Stop,
 * Reset and process exit end the queue through TakeTaskQueue and DestroyReportTaskQueue. Where
 * both locks are held, mutex_ is taken before the queue's mutex.
 */
#include "platform/report/reporter.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "os/base/process_state.h"
#include "platform/logger.h"

namespace kelvars_report {
namespace {

// Returns only when stop is set and the deque is empty, so every queued task runs before the join;
// running counts the task that executes outside the lock.
void WorkerMain(ReportTaskQueue* queue) {
  std::unique_lock lock(queue->mutex);
  for (;;) {
    queue->wake.wait(lock, [&] { return queue->stop || !queue->tasks.empty(); });
    if (queue->tasks.empty()) return;  // stopped and nothing left
    auto task = std::move(queue->tasks.front());
    queue->tasks.pop_front();
    ++queue->running;
    lock.unlock();
    try {
      task();
    } catch (...) {
      // A sink's failure must not end the worker.
    }
    // Destroys the task and its copy of the event before relocking, so no destructor runs under
    // the queue's lock.
    task = nullptr;
    lock.lock();
    --queue->running;
    if (queue->tasks.empty() && queue->running == 0) queue->drained.notify_all();
  }
}

// Throws std::system_error when the thread cannot start.
ReportTaskQueue* CreateReportTaskQueue() {
  auto queue = std::make_unique<ReportTaskQueue>();
  queue->workers.emplace_back(WorkerMain, queue.get());
  return queue.release();
}

// Process exit: the queue goes before the log and the transport do.
void StopAtExit() { Reporter::GetInstance()->Stop(); }

}  // namespace

// Joining from the worker itself would never return, hence the check. stop is set under the lock
// so the worker cannot miss it between its predicate check and its wait.
void DestroyReportTaskQueue(ReportTaskQueue* queue) {
  if (!queue) return;
  for (const auto& t : queue->workers)
    if (t.get_id() == std::this_thread::get_id())
      throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
  {
    std::lock_guard lock(queue->mutex);
    queue->stop = true;
  }
  queue->wake.notify_all();
  for (auto& t : queue->workers)
    if (t.joinable()) t.join();
  delete queue;
}

Reporter::Reporter() {
  // A new process starts with no queue, no client and delivery not direct.
  os::AddProcessStateReset([this] { Reset(); });
}

Reporter* Reporter::GetInstance() {
  // Never destroyed: events may still be reported while the process exits.
  static Reporter* instance = new Reporter;
  return instance;
}

// The new queue is created before any state changes, so a throw from it leaves maps, sinks and
// queue as they were.
void Reporter::Init(std::shared_ptr<AnalyticsClient> client, const ReportParams& stable, const ReportGetters& getters) {
  if (client) client->Start(stable, getters);
  ReportTaskQueue* fresh = CreateReportTaskQueue();
  ReportTaskQueue* old = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (&stable != &common_) common_ = stable;
    if (&getters != &getters_) getters_ = getters;
    if (client) {
      // Drops the earlier client's sink so a repeated Init does not deliver each event twice.
      if (client_) std::erase(sinks_, std::shared_ptr<ReportSink>(client_));
      client_ = client;
      sinks_.push_back(std::move(client));
    }
    old = std::exchange(queue_, fresh);
  }
  // Outside mutex_: the old worker's Deliver takes mutex_, so joining under it could deadlock.
  DestroyReportTaskQueue(old);
  static const bool exit_hook = [] { return std::atexit(StopAtExit) == 0; }();
  (void)exit_hook;
}

void Reporter::Report(const std::string& event, const ReportParams& params) {
  try {
    std::unique_lock lock(mutex_);
    if (!queue_ || direct_.load()) {
      lock.unlock();
      Deliver(event, params);
      return;
    }
    ReportTaskQueue* queue = queue_;
    {
      std::lock_guard qlock(queue->mutex);
      // The queue's lock is taken before the reporter's is released, so a
      // concurrent TakeTaskQueue + DestroyReportTaskQueue sees this task.
      lock.unlock();
      // The task owns copies because the caller's references end with this call; once a delivery
      // has run, direct_ sends later reports straight to Deliver.
      queue->tasks.emplace_back([this, event, params] {
        Deliver(event, params);
        direct_.exchange(true);
      });
    }
    queue->wake.notify_one();
  } catch (...) {
    // Out of memory: the event is lost, the caller goes on.
  }
}

// Sinks run on a copy, outside mutex_, so a sink may call AddSink, RemoveSink or Report without
// deadlocking on this non-recursive mutex.
void Reporter::Deliver(const std::string& event, const ReportParams& params) {
  std::vector<std::shared_ptr<ReportSink>> sinks;
  {
    std::lock_guard lock(mutex_);
    sinks = sinks_;
  }
  KLOG("report event: {} {}", event, params);
  for (const auto& sink : sinks) sink->OnReport(event, params);
}

void Reporter::Stop() { DestroyReportTaskQueue(TakeTaskQueue()); }

void Reporter::AddSink(std::shared_ptr<ReportSink> sink) {
  if (!sink) return;
  std::lock_guard lock(mutex_);
  if (std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) sinks_.push_back(std::move(sink));
}

void Reporter::RemoveSink(const std::shared_ptr<ReportSink>& sink) {
  std::lock_guard lock(mutex_);
  std::erase(sinks_, sink);
}

bool Reporter::WaitIdle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  ReportTaskQueue* queue = queue_;
  if (!queue) return true;
  std::unique_lock qlock(queue->mutex);
  lock.unlock();
  return queue->drained.wait_for(qlock, timeout, [&] { return queue->tasks.empty() && queue->running == 0; });
}

ReportTaskQueue* Reporter::TakeTaskQueue() {
  std::lock_guard lock(mutex_);
  return std::exchange(queue_, nullptr);
}

ReportParams Reporter::common_params() const {
  std::lock_guard lock(mutex_);
  return common_;
}

ReportGetters Reporter::getters() const {
  std::lock_guard lock(mutex_);
  return getters_;
}

void Reporter::Reset() {
  Stop();
  std::lock_guard lock(mutex_);
  if (client_) std::erase(sinks_, std::shared_ptr<ReportSink>(client_));
  client_.reset();
  common_.clear();
  getters_.clear();
  direct_.store(false);
}

}  // namespace kelvars_report
