// The analytics SDK's own log: "pellix_report.log" in the running program's
// folder, separate from the installer's log. Any thread builds a record and
// queues it; one writer thread appends the lines. Past 8 MiB the file is
// moved to "pellix_report.log.bak" (replacing an older backup) and a new file
// begins.
//
// Line: "2026-01-31 12:00:00:123 [tid=42][Info][log.cpp:Pellix::Logger::Start@:97] Start..."
// in UTF-8, ending in CR LF. Level names: 0 and 1 "Info", 2 "Warn", 3 "Error".
//
// Switches: the log is written only while it is on (SetLogOff, called when
// the SDK is configured without its debug flag, turns it off for good) and
// the process is not exiting. With the log off the logger is never created
// and the file never appears.
//
// Threads: Log may be called from any thread, also while the process exits.
// The logger object is never freed; at exit a guard stops it: callers drop
// their messages from then on, and the writer is woken and joined after it
// wrote every line logged before the stop and " End...". A record of a call
// that raced with the stop may be dropped.
// A rotation whose move fails keeps appending to the unmoved file, so no
// line is lost to it.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>

namespace Pellix {

inline constexpr int kLogVerbose = 0;
inline constexpr int kLogInfo = 1;
inline constexpr int kLogWarn = 2;
inline constexpr int kLogError = 3;

// The size past which the writer rotates the file: 8 MiB.
inline constexpr std::uintmax_t kLogRotateBytes = 0x800000;

// Turns the SDK log off for the rest of the process.
void SetLogOff();
// True while the log is on and the process is not exiting.
bool LogEnabled();

// "Info", "Info", "Warn", "Error" for levels 0 to 3; "Info" for others.
const char* LogLevelName(int level);

// Moves the log (a Windows path) to log + ".bak", replacing an older backup.
// False when the move failed (the log is then where it was).
bool RotateLogFile(const std::wstring& log);

struct LogRecord {
  int level = 0;
  std::string source_file;  // at most 259 characters
  std::string function;     // at most 259 characters
  int line = 0;
  std::uint32_t thread_id = 0;
  std::wstring message;
  std::int64_t time_ms = 0;  // milliseconds since 1970-01-01 UTC
};

// The line of a record, without its CR LF.
std::string FormatLogLine(const LogRecord& record);

class Logger {
 public:
  // The logger, created and started on the first call.
  static Logger& Instance();

  void Log(int level, std::string_view source_file, std::string_view function, int line, std::uint32_t thread_id,
           std::wstring message);
  // The log file's Windows path.
  const std::wstring& LogPath() const { return path_; }

 private:
  friend struct LoggerExitGuard;
  Logger() = default;
  void Start();
  // Sets stopping, wakes the writer and joins it.
  void Stop();
  void WriterMain();

  std::wstring path_;  // written by Start before the writer runs
  std::mutex mutex_;   // guards queue_
  std::condition_variable wake_;
  std::deque<std::unique_ptr<LogRecord>> queue_;
  std::thread writer_;  // started by Start, joined by Stop
};

// A message under construction: collects text and logs it when it ends.
// Nothing is collected (and the logger not touched) while the log is off.
class LogMessage {
 public:
  LogMessage(int level, const char* source_file, const char* function, int line);
  ~LogMessage();
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;

  // UTF-8 text.
  LogMessage& operator<<(std::string_view text);
  LogMessage& operator<<(const char* text) { return *this << std::string_view(text ? text : ""); }
  LogMessage& operator<<(const std::string& text) { return *this << std::string_view(text); }
  LogMessage& operator<<(std::wstring_view text);
  LogMessage& operator<<(const std::wstring& text) { return *this << std::wstring_view(text); }
  template <class T>
  requires std::is_arithmetic_v<T> LogMessage& operator<<(T value) {
    if constexpr (std::is_same_v<T, bool>)
      return *this << (value ? "true" : "false");
    else
      return *this << std::string_view(std::to_string(value));
  }

 private:
  bool active_;
  int level_;
  const char* source_file_;
  const char* function_;
  int line_;
  std::wstring message_;
};

}  // namespace Pellix

// PELLIX_LOG(Pellix::kLogInfo, "PellixClient::InitSDK") << "sdk init debug:" << debug;
#define PELLIX_LOG(level, function) ::Pellix::LogMessage((level), __FILE__, (function), __LINE__)
