/*
 * Moves packed requests from reporting threads through one transport thread to a worker pool that
 * uploads them, with an optional request database keeping rows across processes. Callers queue
 * requests with AddIncomingRequest. Each cycle runs the workers' completion notes, moves new
 * requests into pending_, and posts up to worker_count_ of them to the pool through in_flight_.
 * Workers report back through PostRequestSucceed and PostRequestFailed. pending_, in_flight_,
 * unstored_ and storage_ belong to the transport thread until FinishThread sets thread_ended_;
 * after that, callers use the storage under the incoming lock.
 */
#include "report/pellix/transport_mgr.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "os/base/process_state.h"
#include "report/utils/log/log.h"
#include "report/wire/tcp_uploader.h"

namespace {
// Atomic because a process-state reset swaps in a new manager while other threads may be loading
// the current one.
std::atomic<TransportMgr*> g_instance{nullptr};
}  // namespace

TransportMgr* TransportMgr::GetInstance() {
  static const bool made = [] {
    g_instance.store(new TransportMgr);
    // A new process has a manager not yet started. The old one is stopped
    // and stays, like the last one at exit, for whoever still holds it.
    os::AddProcessStateReset([] {
      static auto* const retired = new std::vector<TransportMgr*>();
      // The swap comes before Stop, so new reporters reach the fresh manager at once; the old one
      // is kept in retired and never freed because callers may still hold it.
      TransportMgr* old = g_instance.exchange(new TransportMgr);
      old->Stop();
      retired->push_back(old);
    });
    return true;
  }();
  (void)made;
  // Stops the transport at exit when nobody did; the manager itself stays
  // for whoever reports later.
  static const struct ExitGuard {
    // Loads at exit rather than capturing, so after a reset it stops the replacement manager.
    ~ExitGuard() { g_instance.load()->Stop(); }
  } guard;
  return g_instance.load();
}

TransportMgr::TransportMgr(TransportOptions options)
    : options_(std::move(options)),
      worker_count_(options_.worker_count > 0 ? options_.worker_count : DefaultWorkerCount()) {}

TransportMgr::~TransportMgr() { Stop(); }

std::chrono::nanoseconds TransportMgr::Now() const {
  if (options_.clock) return options_.clock();
  return std::chrono::steady_clock::now().time_since_epoch();
}

void TransportMgr::Start(const PellixConfig& config) {
  std::lock_guard lock(stop_mutex_);
  // Stop also sets started_, so a Start after Stop returns here.
  if (started_.exchange(true)) return;
  config_ = config;
  uploader_ = options_.uploader;
  if (!uploader_) {
    if (config_.upload_mode == 1)
      uploader_ = std::make_shared<Pellix::TcpUploader>([this] { return running(); });
    else
      uploader_ = std::make_shared<Pellix::HttpUploader>();
  }
  // Set before the thread starts so its first cycle takes the running branch.
  running_ = true;
  thread_ = std::thread([this] { ThreadLoop(); });
  pool_.Start(worker_count_);
  std::unique_lock wake(wake_mutex_);
  // Returns only after InitDB has settled storage_; requests added in the meantime wait in
  // incoming_.
  wake_.wait(wake, [this] { return ready_.load(); });
}

void TransportMgr::Stop() {
  std::lock_guard lock(stop_mutex_);
  if (stopped_) return;
  started_ = true;  // no Start after a Stop
  // Clearing running_ switches the loop to its draining branch, where notes and new requests must
  // Wake it.
  running_ = false;
  if (thread_.joinable()) {
    Wake();
    {
      std::unique_lock wake(wake_mutex_);
      // A timeout leaves drained_ false; quit_ then ends the loop, and FinishThread still parks
      // what remains.
      wake_.wait_for(wake, std::chrono::milliseconds(config_.wait_at_shutdown_ms), [this] { return drained_; });
    }
    quit_ = true;
    Wake();
    // Joined before pool_.Stop, so no further task is posted to a pool that is dropping its queue.
    thread_.join();
  } else {
    // Never started: nothing can record what waits.
    std::lock_guard incoming(incoming_mutex_);
    // storage_ is null here, so later AddIncomingRequest calls fail Park and count the request as
    // dropped.
    thread_ended_ = true;
    late_dropped_ += incoming_.size();
    if (!incoming_.empty())
      PELLIX_LOG(Pellix::kLogError, "TransportMgr::Stop")
          << "transport never started, requests dropped: " << incoming_.size();
    incoming_.clear();
  }
  pool_.Stop();
  stopped_ = true;
}

void TransportMgr::Wake() {
  {
    std::lock_guard wake(wake_mutex_);
    woken_ = true;
  }
  wake_.notify_all();
}

void TransportMgr::AddIncomingRequest(std::shared_ptr<PellixRequest> request) {
  {
    std::lock_guard lock(incoming_mutex_);
    if (thread_ended_) {
      // Park runs on the caller's thread with the incoming lock held, so concurrent late callers
      // never share the storage at once.
      if (Park(request)) return;
      ++late_dropped_;
      PELLIX_LOG(Pellix::kLogError, "TransportMgr::AddIncomingRequest")
          << "transport ended, request dropped: " << request->event_code() << ", dropped so far: " << late_dropped_;
      return;
    }
    incoming_.push_back(std::move(request));
  }
  if (!running_) Wake();
}

void TransportMgr::PostRequestSucceed(std::shared_ptr<PellixRequest> request) {
  {
    std::lock_guard lock(completion_mutex_);
    // The lambda runs later on the transport thread in HandleCompletions, so storage_ and
    // in_flight_ are touched only there.
    completions_.push_back([this, request = std::move(request)] { HandleRequestSucceed(request); });
  }
  if (!running_) Wake();
}

void TransportMgr::PostRequestFailed(std::shared_ptr<PellixRequest> request) {
  {
    std::lock_guard lock(completion_mutex_);
    completions_.push_back([this, request = std::move(request)] { HandleRequestFailed(request); });
  }
  if (!running_) Wake();
}

void TransportMgr::ThreadLoop() {
  InitDB();
  {
    std::lock_guard wake(wake_mutex_);
    ready_ = true;
  }
  wake_.notify_all();
  while (!quit_) {
    ++cycles_;
    HandleCompletions();
    if (running_) {
      MoveIncomingRequests();
      ReloadPendingRequests();
    }
    DispatchPending();
    std::unique_lock wake(wake_mutex_);
    if (running_) {
      // The predicate ignores woken_, so a Wake while running does not shorten the cycle; only
      // Stop or quit_ ends it early.
      wake_.wait_for(wake, options_.cycle, [this] { return !running_ || quit_; });
    } else {
      wake.unlock();
      MoveIncomingRequests();
      DispatchPending();
      // in_flight_ empties only as completion notes arrive, so the drain ends once every upload
      // has reported back.
      if (pending_.empty() && in_flight_.empty()) break;
      // Stopping: sleep until a note or a new request arrives.
      wake.lock();
      wake_.wait_for(wake, options_.cycle, [this] { return woken_ || quit_.load(); });
    }
    // Under the wake lock in both branches; the reset makes the next drain wait sleep until a new
    // Wake.
    woken_ = false;
  }
  FinishThread();
}

void TransportMgr::InitDB() {
  if (!config_.storage) return;
  auto storage = std::make_shared<RequestStorage>(options_.wall_clock_s);
  // A failed init leaves storage_ null, which behaves as running without storage.
  if (storage->Init(config_.database_dir, config_))
    storage_ = std::move(storage);
  else
    PELLIX_LOG(Pellix::kLogError, "TransportMgr::InitDB") << "Storage init failed";
}

void TransportMgr::FinishThread() {
  {
    std::lock_guard lock(incoming_mutex_);
    for (const auto& request : incoming_) {
      if (!Park(request)) unstored_.push_back(request);
    }
    incoming_.clear();
    // Rows of requests still held here stay running for the next process;
    // requests that never got a row get one now.
    for (const auto* list : {&pending_, &in_flight_}) {
      for (const auto& request : *list) {
        // row_id 0 means the request has no row; requests that have one keep it as running 1.
        if (request->row_id() == 0) unstored_.push_back(request);
      }
    }
    RecordUnstored();
    if (!unstored_.empty())
      PELLIX_LOG(Pellix::kLogError, "TransportMgr::FinishThread")
          << "requests left unsent and unstored: " << unstored_.size();
    unstored_.clear();
    // Set in the same lock hold that emptied incoming_, so no request can slip in afterwards.
    thread_ended_ = true;
  }
  pending_.clear();
  in_flight_.clear();
  {
    std::lock_guard wake(wake_mutex_);
    drained_ = true;
  }
  wake_.notify_all();
}

void TransportMgr::HandleCompletions() {
  std::vector<std::function<void()>> notes;
  {
    std::lock_guard lock(completion_mutex_);
    // Swapped out under the lock and run without it, so workers can post while the notes run.
    notes.swap(completions_);
  }
  for (auto& note : notes) note();
}

void TransportMgr::HandleRequestSucceed(const std::shared_ptr<PellixRequest>& request) {
  if (storage_ && request->row_id() != 0) storage_->DeleteRequest(request->row_id());
  RemoveInFlight(request);
  request->Log("Request_Succeed");
}

void TransportMgr::HandleRequestFailed(const std::shared_ptr<PellixRequest>& request) {
  const std::uint32_t attempts = request->report_count();
  request->SetParam("report_count", std::to_string(attempts));
  request->Pack();
  // Example: with report_count 1 or 2 the request is posted again at once and stays in in_flight_;
  // at 3 it leaves.
  if (attempts < 3) {
    if (storage_ && request->row_id() != 0) storage_->UpdateRequest(request);
    pool_.Post([this, request] { request->Run_Request(*uploader_, *this); });
  } else {
    RemoveInFlight(request);
    if (storage_ && request->row_id() != 0) {
      storage_->UpdateFailedRequest(request);
    } else if (storage_ && !Park(request)) {
      unstored_.push_back(request);
      // The cap keeps at most kMaxUnstored entries: the 1001st drops the oldest.
      if (unstored_.size() > kMaxUnstored) {
        PELLIX_LOG(Pellix::kLogError, "TransportMgr::HandleRequestFailed")
            << "the database refuses requests, oldest dropped: " << unstored_.front()->event_code();
        unstored_.erase(unstored_.begin());
      }
    }
  }
  request->Log("Request_Failed");
}

bool TransportMgr::Park(const std::shared_ptr<PellixRequest>& request) {
  std::int64_t row_id = 0;
  if (!storage_ || !storage_->RecordRequest(request, 0, &row_id)) return false;
  request->set_row_id(row_id);
  return true;
}

void TransportMgr::RecordUnstored() {
  std::erase_if(unstored_, [this](const auto& request) { return Park(request); });
}

void TransportMgr::MoveIncomingRequests() {
  std::vector<std::shared_ptr<PellixRequest>> incoming;
  {
    std::lock_guard lock(incoming_mutex_);
    incoming.swap(incoming_);
  }
  // All rows of the cycle in one transaction: one sync for the lot.
  if (storage_) storage_->RecordRequests(incoming, 1);
  for (auto& request : incoming) pending_.push_back(std::move(request));
}

void TransportMgr::ReloadPendingRequests() {
  if (!storage_) return;
  const auto now = Now();
  // The first call only sets the reference, so the first reload comes one reload_interval later.
  if (!reload_reference_) reload_reference_ = now;
  if (std::chrono::duration_cast<std::chrono::seconds>(now - *reload_reference_) < options_.reload_interval) return;
  reload_reference_ = now;
  RecordUnstored();
  // Example: 4 workers, 1 in flight and 3 pending gives 3 >= 3, so no rows are loaded.
  if (static_cast<int>(pending_.size()) >= worker_count_ - static_cast<int>(in_flight_.size())) return;
  for (auto& request : storage_->LoadPendingRequests()) pending_.push_back(std::move(request));
}

void TransportMgr::DispatchPending() {
  while (!pending_.empty() && static_cast<int>(in_flight_.size()) < worker_count_) {
    auto request = pending_.front();
    // Taken from the front so requests are dispatched in arrival order.
    pending_.erase(pending_.begin());
    in_flight_.push_back(request);
    pool_.Post([this, request] { request->Run_Request(*uploader_, *this); });
  }
}

void TransportMgr::RemoveInFlight(const std::shared_ptr<PellixRequest>& request) {
  // Compares pointers, so only the exact request object is removed.
  const auto it = std::find(in_flight_.begin(), in_flight_.end(), request);
  if (it != in_flight_.end()) in_flight_.erase(it);
}
