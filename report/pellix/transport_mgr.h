// The analytics transport: moves accepted requests from the reporting
// threads to the request database and the network.
//
// One transport thread runs a cycle (300 ms): it handles the workers'
// completion notes (success deletes the row; a failure retries at once while
// the request has had fewer than 3 attempts, then parks the row with
// running 0), records new requests (running 1), reloads waiting rows at most
// every 5 s (up to 10, only while workers are free) and hands requests to the
// upload workers, never more than the worker count at a time.
//
// Stop: clears running (uploads switch to their short waits), lets the
// thread drain its lists for up to the configured uninit wait, then ends the
// thread and the workers. While it drains the thread sleeps until a note or
// a new request arrives instead of spinning. What is left stays in the
// database: rows in flight keep running 1 (the next process of the
// application resets them); requests that arrive later are recorded with
// running 0 by the caller's thread (dropped, and counted in the SDK log,
// when there is no storage).
//
// The process-wide manager (GetInstance) is never freed, so late reporters
// and exit-time code can always reach it; at exit a guard stops it when
// nobody did.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "report/pellix/pellix_config.h"
#include "report/pellix/pellix_request.h"
#include "report/pellix/request_storage.h"
#include "report/pellix/worker_pool.h"

// The product's values; tests shorten or replace them.
struct TransportOptions {
  std::chrono::milliseconds cycle{300};
  std::chrono::seconds reload_interval{5};
  // Monotonic time for the reload interval; empty: the steady clock.
  std::function<std::chrono::nanoseconds()> clock;
  // Wall clock in seconds for the storage's back-off; empty: the system clock.
  std::function<std::int64_t()> wall_clock_s;
  // 0: DefaultWorkerCount().
  int worker_count = 0;
  // Empty: chosen by the configuration's upload mode (1: TCP, else none).
  std::shared_ptr<const Pellix::PellixUploader> uploader;
};

class TransportMgr : public RequestOutcomeSink {
 public:
  // The process-wide manager, made on the first call with the product's
  // options.
  static TransportMgr* GetInstance();

  explicit TransportMgr(TransportOptions options = {});
  // Stops the transport when nobody did.
  ~TransportMgr() override;
  TransportMgr(const TransportMgr&) = delete;
  TransportMgr& operator=(const TransportMgr&) = delete;

  // Starts the thread and the workers with a copy of the configuration (the
  // database, the uploader, the stop's wait); returns once the thread has
  // opened (or failed to open) the database. Once only: later calls, also
  // after a Stop, do nothing.
  void Start(const PellixConfig& config);
  // Waits up to the uninit wait for the lists to drain, then ends the thread
  // and the workers. Any thread but the transport's and the workers'; a
  // second call returns at once.
  void Stop();

  // Hands a packed request to the transport. Any thread. Before Start the
  // request waits; after the thread ended it is recorded as waiting
  // (running 0) on the calling thread.
  void AddIncomingRequest(std::shared_ptr<PellixRequest> request);

  // Completion notes of the workers.
  void PostRequestSucceed(std::shared_ptr<PellixRequest> request) override;
  void PostRequestFailed(std::shared_ptr<PellixRequest> request) override;

  // Started and not yet stopping (the TCP upload picks its waits by it).
  bool running() const { return running_.load(); }
  bool stopped() const { return stopped_.load(); }
  int worker_count() const { return worker_count_; }
  // Cycles the thread has begun (a stop that spins would show here).
  std::uint64_t cycle_count() const { return cycles_.load(); }

 private:
  void ThreadLoop();
  void InitDB();
  void HandleCompletions();
  void HandleRequestSucceed(const std::shared_ptr<PellixRequest>& request);
  void HandleRequestFailed(const std::shared_ptr<PellixRequest>& request);
  void MoveIncomingRequests();
  void ReloadPendingRequests();
  void DispatchPending();
  void RemoveInFlight(const std::shared_ptr<PellixRequest>& request);
  // Records a request as waiting (running 0); keeps it in memory when the
  // database refuses it.
  bool Park(const std::shared_ptr<PellixRequest>& request);
  void RecordUnstored();
  void FinishThread();
  void Wake();
  std::chrono::nanoseconds Now() const;

  TransportOptions options_;
  const int worker_count_;
  PellixConfig config_;                                     // set by Start before the thread runs
  std::shared_ptr<const Pellix::PellixUploader> uploader_;  // set by Start

  std::atomic<bool> ready_{false};
  std::atomic<bool> stopped_{false};
  std::atomic<bool> running_{false};
  std::atomic<bool> quit_{false};
  std::atomic<bool> started_{false};
  std::atomic<std::uint64_t> cycles_{0};

  std::mutex stop_mutex_;  // serialises Start and Stop
  std::thread thread_;

  // The thread's sleep: woken by Stop, and while stopping by every note and
  // new request. Also signals ready and drained to Start and Stop.
  std::mutex wake_mutex_;
  std::condition_variable wake_;
  bool woken_ = false;    // wake lock
  bool drained_ = false;  // wake lock: the thread left its cycle

  std::mutex completion_mutex_;
  std::vector<std::function<void()>> completions_;  // completion lock
  std::mutex incoming_mutex_;
  std::vector<std::shared_ptr<PellixRequest>> incoming_;  // incoming lock
  // Set under the incoming lock when the thread has ended; from then on the
  // storage belongs to the callers of AddIncomingRequest, under that lock.
  bool thread_ended_ = false;
  std::uint64_t late_dropped_ = 0;  // incoming lock

  // Transport thread only (until it ended).
  std::vector<std::shared_ptr<PellixRequest>> pending_;
  std::vector<std::shared_ptr<PellixRequest>> in_flight_;
  // Failed three times and refused by the database: tried again at each
  // reload and at the end; the oldest go past kMaxUnstored.
  std::vector<std::shared_ptr<PellixRequest>> unstored_;
  std::shared_ptr<RequestStorage> storage_;
  std::optional<std::chrono::nanoseconds> reload_reference_;

  WorkerPool pool_;
};

// Requests kept in memory while the database refuses them.
inline constexpr std::size_t kMaxUnstored = 1000;
