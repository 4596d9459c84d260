#include "ipc/packet/dispatcher.h"

#include <chrono>

namespace ipc {

OrderedDispatcher::OrderedDispatcher() : state_(std::make_shared<State>()) {}

OrderedDispatcher::~OrderedDispatcher() { Stop(1000); }

bool OrderedDispatcher::Post(const LaneKey& key, std::function<void()> task) {
  bool start_worker = false;
  {
    std::lock_guard lock(state_->mu);
    if (state_->stopping || state_->pending >= kMaxPending) return false;
    auto& lane = state_->lanes[key];
    bool idle = lane.empty();
    lane.push_back(std::move(task));
    ++state_->pending;
    if (idle) state_->ready.push_back(key);
    // One more worker when every live one has work (up to kWorkers).
    if (state_->live_workers < kWorkers && state_->ready.size() + state_->running > state_->live_workers) {
      ++state_->live_workers;
      start_worker = true;
    }
  }
  if (start_worker) {
    std::lock_guard lock(threads_mu_);
    try {
      threads_.emplace_back(&OrderedDispatcher::WorkerLoop, state_);
    } catch (...) {
      std::lock_guard state_lock(state_->mu);
      --state_->live_workers;
    }
  }
  state_->work_cv.notify_one();
  return true;
}

void OrderedDispatcher::WorkerLoop(std::shared_ptr<State> state) {
  std::unique_lock lock(state->mu);
  for (;;) {
    state->work_cv.wait(lock, [&] { return state->stopping || !state->ready.empty(); });
    if (state->stopping) break;
    LaneKey key = state->ready.front();
    state->ready.pop_front();
    auto lane = state->lanes.find(key);
    std::function<void()> task = std::move(lane->second.front());
    ++state->running;
    lock.unlock();
    try {
      task();
    } catch (...) {
      // A failing handler affects its own packet only.
    }
    task = nullptr;
    lock.lock();
    --state->running;
    lane = state->lanes.find(key);
    if (lane != state->lanes.end()) {
      lane->second.pop_front();
      --state->pending;
      if (lane->second.empty()) {
        state->lanes.erase(lane);
      } else if (!state->stopping) {
        state->ready.push_back(key);
        state->work_cv.notify_one();
      }
    }
  }
  --state->live_workers;
  state->idle_cv.notify_all();
}

bool OrderedDispatcher::Stop(std::uint32_t grace_ms) {
  std::vector<std::function<void()>> dropped;
  {
    std::lock_guard lock(state_->mu);
    if (state_->stopping) {
      // Stopped before: what was running then has been waited for already.
      return state_->live_workers == 0;
    }
    state_->stopping = true;
    // Drop what has not started; a running task stays at the front of its lane.
    for (auto it = state_->lanes.begin(); it != state_->lanes.end();) {
      auto& lane = it->second;
      // The front of a lane runs unless the lane is still in the ready list.
      bool queued = false;
      for (const LaneKey& k : state_->ready) {
        if (!(k < it->first) && !(it->first < k)) {
          queued = true;
          break;
        }
      }
      std::size_t keep = queued ? 0 : 1;
      while (lane.size() > keep) {
        dropped.push_back(std::move(lane.back()));
        lane.pop_back();
        --state_->pending;
      }
      if (lane.empty()) {
        it = state_->lanes.erase(it);
      } else {
        ++it;
      }
    }
    state_->ready.clear();
  }
  state_->work_cv.notify_all();
  dropped.clear();  // captured packets are released outside the lock

  bool all_ended;
  {
    std::unique_lock lock(state_->mu);
    all_ended =
        state_->idle_cv.wait_for(lock, std::chrono::milliseconds(grace_ms), [&] { return state_->live_workers == 0; });
  }
  std::lock_guard lock(threads_mu_);
  for (auto& t : threads_) {
    if (!t.joinable()) continue;
    if (all_ended) {
      t.join();
    } else {
      t.detach();
    }
  }
  threads_.clear();
  return all_ended;
}

std::size_t OrderedDispatcher::Pending() const {
  std::lock_guard lock(state_->mu);
  return state_->pending;
}

}  // namespace ipc
