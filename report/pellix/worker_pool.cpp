/*
 * Runs a fixed set of threads that take tasks from a shared deque under the task lock and run them
 * outside it; DefaultWorkerCount computes the count once per process.
 */
#include "report/pellix/worker_pool.h"

int WorkerCountFor(unsigned hardware_threads) {
  // Example: 8 threads give 4; 1, or 0 when the count is unknown, gives 2.
  if (hardware_threads >= 4) return 4;
  if (hardware_threads == 3) return 3;
  return 2;
}

int DefaultWorkerCount() {
  static const int count = WorkerCountFor(std::thread::hardware_concurrency());
  return count;
}

void WorkerPool::Start(int count) {
  // Joins any earlier workers so a restart never leaves two sets.
  Stop();
  std::lock_guard pool(pool_mutex_);
  if (started_) return;
  started_ = true;
  {
    std::lock_guard lock(task_mutex_);
    stop_ = false;
  }
  for (int i = 0; i < count; ++i) workers_.emplace_back([this] { WorkerLoop(); });
}

void WorkerPool::Post(Task task) {
  {
    std::lock_guard lock(task_mutex_);
    tasks_.push_back(std::move(task));
  }
  task_signal_.notify_one();
}

void WorkerPool::Stop() {
  std::lock_guard pool(pool_mutex_);
  if (!started_) return;
  started_ = false;
  {
    std::lock_guard lock(task_mutex_);
    stop_ = true;
  }
  task_signal_.notify_all();
  for (auto& worker : workers_) worker.join();
  workers_.clear();
  std::lock_guard lock(task_mutex_);
  tasks_.clear();
}

void WorkerPool::WorkerLoop() {
  for (;;) {
    Task task;
    {
      std::unique_lock lock(task_mutex_);
      task_signal_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
      // stop_ is checked before the queue, so tasks still queued are never run.
      if (stop_) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs without the lock, so Post and the other workers carry on.
    task();
  }
}
