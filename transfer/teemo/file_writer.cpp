/*
 * Runs posted tasks in order on one worker thread, which post starts lazily. finish sets ending_,
 * takes the thread out under the lock and joins it. run keeps draining the queue until it is empty
 * and ending_ is set.
 */
#include "transfer/teemo/file_writer.h"

namespace teemo {

void FileWriter::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  if (!thread_.joinable()) {
    ending_ = false;
    thread_ = std::thread([this] { run(); });
  }
  changed_.notify_one();
}

void FileWriter::finish() {
  std::thread ended;
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
    ended = std::move(thread_);
  }
  changed_.notify_one();
  if (ended.joinable()) ended.join();
}

void FileWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
    if (tasks_.empty()) return;  // ending, and nothing left
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    // The lock is released while the task runs, so post never waits behind a slow disk write.
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace teemo
