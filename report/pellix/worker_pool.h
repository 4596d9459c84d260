// The upload workers of the analytics transport: a fixed number of threads
// taking tasks first in, first out.
//
// Threads: Post from any thread; Start and Stop from the owner's thread
// (never from a worker: joining itself raises the standard "resource
// deadlock would occur" error). The pool lock serialises Start and Stop and
// is the only lock held while another (the task lock) is taken.
#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Workers for a machine with this many hardware threads: 4 for 4 or more,
// 3 for 3, 2 otherwise.
int WorkerCountFor(unsigned hardware_threads);
// WorkerCountFor the runtime's hardware thread count.
int DefaultWorkerCount();

class WorkerPool {
 public:
  using Task = std::function<void()>;

  WorkerPool() = default;
  ~WorkerPool() { Stop(); }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Stops a running pool, then starts count workers.
  void Start(int count);
  // Queues a task and wakes one worker.
  void Post(Task task);
  // Wakes every worker and joins them after their current task; queued
  // tasks are dropped.
  void Stop();

 private:
  void WorkerLoop();

  std::vector<std::thread> workers_;  // pool lock
  bool stop_ = false;                 // task lock
  std::mutex task_mutex_;
  std::condition_variable task_signal_;
  std::deque<Task> tasks_;  // task lock
  std::mutex pool_mutex_;
  std::atomic<bool> started_{false};
};
