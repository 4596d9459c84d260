// Writes a run's received bytes to its temporary file on a thread of its
// own, so that the transfers keep reading their sockets while earlier bytes
// go to disk (a write that waits for the disk would otherwise stop every
// transfer of the run, since they all share one thread).
//
// Threads: post may be called from any thread; the tasks run one after
// another, in the order they were posted, on the writer's thread, which
// starts with the first task. finish waits for the queued tasks and ends the
// thread; the destructor finishes. finish is called when nobody posts any
// more (a post racing it could start a second thread); a task must not post
// or finish.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace teemo {

class FileWriter {
 public:
  FileWriter() = default;
  ~FileWriter() { finish(); }
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  void post(std::function<void()> task);
  // Runs what is queued, then ends the thread (a later post starts it again).
  void finish();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace teemo
