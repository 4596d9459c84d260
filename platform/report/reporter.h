// The installer's event reporter: an event is a name and an ordered map of
// text parameters. Report copies the event into a queue served by one worker
// thread, which writes it to the installer log and hands it to every
// registered sink (the analytics client's among them).
#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kelvars_report {

using ReportParams = std::map<std::string, std::string>;

// Receives every reported event on the reporter's worker thread (or on the
// reporting thread once the queue has been taken out).
class ReportSink {
 public:
  virtual ~ReportSink() = default;
  virtual void OnReport(const std::string& event, const ReportParams& params) = 0;
};

// The queue and its worker threads. DestroyReportTaskQueue ends it.
struct ReportTaskQueue {
  std::mutex mutex;
  std::condition_variable wake;     // new task or stop
  std::condition_variable drained;  // queue empty and no task running
  std::deque<std::function<void()>> tasks;
  std::size_t running = 0;
  bool stop = false;
  std::vector<std::thread> workers;
};

// Sets the stop flag, wakes the workers, runs what is still queued, joins
// every worker and frees the queue. Null does nothing.
void DestroyReportTaskQueue(ReportTaskQueue* queue);

class Reporter {
 public:
  // The process-wide reporter, created on first use.
  static Reporter* GetInstance();

  // Copies the event and queues it; without a queue the sinks run at once on
  // the calling thread.
  void Report(const std::string& event, const ReportParams& params);

  void AddSink(std::shared_ptr<ReportSink> sink);
  void RemoveSink(const std::shared_ptr<ReportSink>& sink);

  // Waits until every event reported so far has been handed to the sinks.
  // False when the time-out passed first. Not to be called while shut-down
  // destroys the queue.
  bool WaitIdle(std::chrono::milliseconds timeout);

  // Takes the task queue out of the reporter (shut-down destroys it with
  // DestroyReportTaskQueue); later reports are delivered synchronously.
  ReportTaskQueue* TakeTaskQueue();

 private:
  Reporter();
  ~Reporter() = delete;
  void Deliver(const std::string& event, const ReportParams& params);

  std::mutex mutex_;  // guards queue_ and sinks_
  ReportTaskQueue* queue_ = nullptr;
  std::vector<std::shared_ptr<ReportSink>> sinks_;
};

}  // namespace kelvars_report
