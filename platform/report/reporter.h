// The installer's event reporter: an event is a name and an ordered map of
// text parameters. It is the installer's one way to report; the analytics
// client receives every event through the sink that Init installs (further
// sinks, e.g. a test's, receive the same calls).
//
// Delivery: Init creates a queue served by one worker thread. Report copies
// the event into that queue until the worker has handed the first event to
// the sinks; from then on (the direct flag, never cleared) every Report
// hands its event over on the caller's thread, not ordered against what may
// still wait in the queue. Before Init, after Stop, and in a process that
// never called Init, Report hands over on the caller's thread. Each event is
// written to the installer log before it is handed over.
//
// The reporter only routes: the common parameters and the report-time
// getters it is given at Init are kept (Init's copies) and handed to the
// client, which merges them into every event and runs the getters once per
// event; the reporter does neither.
//
// Stop (shut-down): takes the queue out, runs what it still holds on its
// worker, joins the worker. Process exit does the same, before the static
// objects that delivery needs (the log, the analytics transport) are
// destroyed: Init registers that step with atexit, after those objects
// exist, so it runs before their destructors; a queued event never reaches
// a destroyed transport and none is dropped.
//
// Threads: Report from any thread; Init and Stop on the main thread only.
#pragma once
#include <atomic>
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
// Report-time parameters: key -> a callable that gives the value.
using ReportGetters = std::map<std::string, std::function<std::string()>>;

// Receives every reported event on the reporter's worker thread or on the
// reporting thread (see above).
class ReportSink {
 public:
  virtual ~ReportSink() = default;
  virtual void OnReport(const std::string& event, const ReportParams& params) = 0;
};

// The analytics client as the reporter drives it: Start receives the
// stable parameters and the getters (the client keeps its own copies), then
// every event arrives through OnReport.
class AnalyticsClient : public ReportSink {
 public:
  virtual void Start(const ReportParams& stable, const ReportGetters& getters) = 0;
};

// The queue and its one worker thread. DestroyReportTaskQueue ends it.
struct ReportTaskQueue {
  std::mutex mutex;
  std::condition_variable wake;     // new task or stop
  std::condition_variable drained;  // queue empty and no task running
  std::deque<std::function<void()>> tasks;
  std::size_t running = 0;
  bool stop = false;
  std::vector<std::thread> workers;
};

// Sets the stop flag (under the queue's lock), wakes the worker, lets it run
// what is still queued, joins it and frees the queue. Null does nothing.
// Called from the queue's own worker it throws std::system_error
// (resource_deadlock_would_occur) and leaves the queue alone.
void DestroyReportTaskQueue(ReportTaskQueue* queue);

class Reporter {
 public:
  // The process-wide reporter, created on first use, never destroyed.
  static Reporter* GetInstance();

  // In this order: client->Start(stable, getters); keeps copies of both
  // maps; makes the client the reporter's analytics sink (replacing an
  // earlier one); creates a new queue with one worker; puts it in place and
  // destroys the queue held before (its waiting events are still handed
  // over). A failure to start the worker throws std::system_error and keeps
  // the old queue. A null client only replaces maps and queue.
  void Init(std::shared_ptr<AnalyticsClient> client, const ReportParams& stable, const ReportGetters& getters);

  // Queues a copy of the event, or hands it over at once (see above).
  // Never throws.
  void Report(const std::string& event, const ReportParams& params);

  // Destroys the queue (DestroyReportTaskQueue); later events go straight
  // to the sinks. A second Stop finds no queue and does nothing.
  void Stop();

  void AddSink(std::shared_ptr<ReportSink> sink);
  void RemoveSink(const std::shared_ptr<ReportSink>& sink);

  // Waits until every event queued so far has been handed to the sinks.
  // False when the time-out passed first. Not to be called while Stop
  // destroys the queue.
  bool WaitIdle(std::chrono::milliseconds timeout);

  // Takes the task queue out of the reporter; the caller destroys it with
  // DestroyReportTaskQueue. Later reports are delivered synchronously.
  ReportTaskQueue* TakeTaskQueue();

  // Whether events are now handed over on the caller's thread because the
  // worker has delivered one.
  bool direct() const { return direct_.load(); }
  // Init's copies.
  ReportParams common_params() const;
  ReportGetters getters() const;

 private:
  Reporter();
  ~Reporter() = delete;
  void Deliver(const std::string& event, const ReportParams& params);
  void Reset();

  mutable std::mutex mutex_;  // guards queue_, sinks_, client_ and the maps
  ReportTaskQueue* queue_ = nullptr;
  std::atomic<bool> direct_{false};
  std::vector<std::shared_ptr<ReportSink>> sinks_;
  std::shared_ptr<AnalyticsClient> client_;
  ReportParams common_;
  ReportGetters getters_;
};

}  // namespace kelvars_report
