// The installer's asynchronous line logger: any thread formats a line and
// queues it; one writer thread appends the lines to
// <temp>\Mirelta\Kelvars\<name>.log and flushes after each.
#pragma once
#include <fmt/format.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <ios>
#include <mutex>
#include <source_location>
#include <string>
#include <string_view>
#include <thread>

#include "os/base/handle.h"
#include "os/base/system.h"

// "[mm-dd HH:MM:SS.mmm] " in local time.
std::string FormatLogTimePrefix();
// The bare function name of a source location ("Init", "operator ()").
std::string LogFunctionName(const std::source_location& loc);

class Logger {
 public:
  static Logger& Instance();

  // Opens the log; calls while it is open do nothing. After Shutdown the
  // next Init opens it again, as a new run with its own start banner.
  // Init and Shutdown may be called from any thread.
  void Init(std::string_view name, std::ios::openmode mode = std::ios::app);
  // Writes the end banner, ends the writer after every queued line is
  // written, and closes the file.
  void Shutdown();

  template <class... Args>
  void Log(fmt::format_string<Args...> format, const std::source_location& loc, std::uint32_t thread_id,
           Args&&... args) {
    if (!running_.load(std::memory_order_acquire)) return;
    std::string message;
    try {
      message = fmt::format(format, std::forward<Args>(args)...);
    } catch (...) {
      fmt::string_view raw = format;
      message.assign(raw.data(), raw.size());
    }
    Append(loc, thread_id, std::move(message));
  }
  // A fixed text without placeholders.
  void LogText(std::string_view text, const std::source_location& loc, std::uint32_t thread_id);

  // Queues a finished line (the banners); dropped when not running.
  void Enqueue(std::string line);

  std::wstring LogPath() const;
  bool IsRunning() const { return running_.load(); }

 private:
  Logger() = default;
  ~Logger();
  void Append(const std::source_location& loc, std::uint32_t thread_id, std::string message);
  void WriterThreadMain();

  std::wstring log_path_;
  // Opened by Init, written by the writer thread only, closed by Shutdown
  // after the writer ended.
  os::ScopedHandle file_;
  std::atomic<bool> running_{false};
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::thread writer_;
  // Serialises Init and Shutdown; taken before mutex_.
  std::mutex open_mutex_;
  std::deque<std::string> pending_;
};

// A deferred log call of a fixed text.
struct LogCallSite {
  std::string_view format;
  std::uint32_t thread_id;
  std::source_location loc;
  void Emit() const { Logger::Instance().LogText(format, loc, thread_id); }
};
LogCallSite MakeLogCallSite(const char* format, std::uint32_t thread_id,
                            const std::source_location& loc = std::source_location::current());

// The call shape of every log site: the caller's location and thread id.
#define KLOG(format, ...)                                           \
  ::Logger::Instance().Log(format, std::source_location::current(), \
                           ::os::GetCurrentThreadId() __VA_OPT__(, ) __VA_ARGS__)
