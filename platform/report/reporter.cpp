#include "platform/report/reporter.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <utility>

#include "platform/logger.h"

namespace kelvars_report {
namespace {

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
    lock.lock();
    --queue->running;
    if (queue->tasks.empty() && queue->running == 0) queue->drained.notify_all();
  }
}

ReportTaskQueue* CreateReportTaskQueue() {
  auto* queue = new ReportTaskQueue;
  queue->workers.emplace_back(WorkerMain, queue);
  return queue;
}

}  // namespace

void DestroyReportTaskQueue(ReportTaskQueue* queue) {
  if (!queue) return;
  {
    std::lock_guard lock(queue->mutex);
    queue->stop = true;
  }
  queue->wake.notify_all();
  for (auto& t : queue->workers)
    if (t.joinable()) t.join();
  delete queue;
}

Reporter::Reporter() : queue_(CreateReportTaskQueue()) {}

Reporter* Reporter::GetInstance() {
  // Never destroyed: events may still be reported while the process exits.
  static Reporter* instance = new Reporter;
  return instance;
}

void Reporter::Report(const std::string& event, const ReportParams& params) {
  std::unique_lock lock(mutex_);
  if (!queue_) {
    lock.unlock();
    Deliver(event, params);
    return;
  }
  ReportTaskQueue* queue = queue_;
  std::lock_guard qlock(queue->mutex);
  // The queue's lock is taken before the reporter's is released, so a
  // concurrent TakeTaskQueue + DestroyReportTaskQueue sees this task.
  lock.unlock();
  queue->tasks.emplace_back([this, event, params] { Deliver(event, params); });
  queue->wake.notify_one();
}

void Reporter::Deliver(const std::string& event, const ReportParams& params) {
  std::vector<std::shared_ptr<ReportSink>> sinks;
  {
    std::lock_guard lock(mutex_);
    sinks = sinks_;
  }
  KLOG("report event: {} {}", event, params);
  for (const auto& sink : sinks) sink->OnReport(event, params);
}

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

}  // namespace kelvars_report
