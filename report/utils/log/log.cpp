/*
 * Runs the SDK's log: any thread turns a message into a timestamped record and queues it under one
 * mutex, and a single writer thread takes the whole queue at a time and appends the formatted
 * lines to the file. Two process-wide flags control it. The log-off flag can be reset by a
 * process-state reset. The stopping flag is set once by Stop, and from then on callers drop their
 * messages. LogMessage collects the text of one message and hands it to Logger::Log when it is
 * destroyed. The writer checks the file size after each batch, and once more after its final line,
 * and rotates the file when it is too big.
 */
#include "report/utils/log/log.h"

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <ctime>

#include "os/base/handle.h"
#include "os/base/process_state.h"
#include "os/base/system.h"
#include "os/base/text.h"
#include "os/file/file.h"
#include "os/file/path.h"

namespace Pellix {
namespace {

// Set by SetLogOff and cleared only by the process-state reset that SetLogOff registers.
std::atomic<bool> g_log_off{false};
// Only Stop sets this, through exchange. Nothing in this file clears it, so once the logger stops
// it stays stopped.
std::atomic<bool> g_stopping{false};

constexpr std::size_t kMaxNameChars = 259;
constexpr std::size_t kMaxPrefixBytes = 511;  // the 512-byte prefix buffer

// substr clamps a count past the end, so a text shorter than n is returned whole.
std::string Cut(std::string_view text, std::size_t n) { return std::string(text.substr(0, n)); }

std::string FileNameOf(std::string_view path) {
  // Both separators count: "src\\log.cpp" and "src/log.cpp" both give "log.cpp". A path with no
  // separator is returned whole.
  const auto slash = path.find_last_of("\\/");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// "%04d-%02d-%02d %02d:%02d:%02d:%03d" in local time.
std::string FormatTime(std::int64_t ms) {
  // Integer division drops the milliseconds, which are added back below with ms % 1000. For
  // example, ms 1234567 gives t = 1234 and ":567".
  const std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}:{:03}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
}

}  // namespace

void SetLogOff() {
  // Static initialisation runs the lambda only once, so repeated calls register the reset a single
  // time.
  static const bool reset_added = [] {
    // A new process starts with the log on.
    os::AddProcessStateReset([] { g_log_off.store(false); });
    return true;
  }();
  (void)reset_added;
  g_log_off.store(true);
}

// Both flags are checked. The acquire load of the stopping flag pairs with the exchange in Stop.
bool LogEnabled() { return !g_log_off.load(std::memory_order_relaxed) && !g_stopping.load(std::memory_order_acquire); }

const char* LogLevelName(int level) {
  switch (level) {
    case kLogWarn:
      return "Warn";
    case kLogError:
      return "Error";
    default:
      return "Info";
  }
}

bool RotateLogFile(const std::wstring& log) {
  // MOVEFILE_REPLACE_EXISTING overwrites an older ".bak", so at most one backup remains.
  return os::MoveFileExW(log, log + L".bak", os::MOVEFILE_REPLACE_EXISTING);
}

std::string FormatLogLine(const LogRecord& r) {
  std::string prefix = fmt::format(" [tid={}][{}][{}:{}@:{}] ", static_cast<std::int32_t>(r.thread_id),
                                   LogLevelName(r.level), FileNameOf(r.source_file), r.function, r.line);
  // The cut is by bytes, so a long function name shortens the prefix but never the message.
  if (prefix.size() > kMaxPrefixBytes) prefix.resize(kMaxPrefixBytes);
  return FormatTime(r.time_ms) + prefix + os::WideToUtf8(r.message);
}

// Stops the logger when static objects are destroyed at exit.
struct LoggerExitGuard {
  Logger* logger;
  ~LoggerExitGuard() { logger->Stop(); }
};

Logger& Logger::Instance() {
  // Never freed: threads that still log while the process exits find it alive.
  static Logger* const logger = [] {
    auto* l = new Logger;
    l->Start();
    return l;
  }();
  // The guard is constructed after the logger, so its destructor at static teardown calls Stop.
  // The Logger object itself is never deleted.
  static LoggerExitGuard guard{logger};
  return *logger;
}

void Logger::Start() {
  const std::wstring exe = os::GetModuleFileNameW();
  // The file sits next to the running module's own file.
  path_ = os::wpath::Join(os::wpath::Parent(exe), L"pellix_report.log");
  // path_ is set before the thread starts, so WriterMain reads it without the mutex.
  writer_ = std::thread([this] { WriterMain(); });
  // Verbose level 0 is shown as "Info" by LogLevelName.
  Log(kLogVerbose, __FILE__, "Pellix::Logger::Start", __LINE__, os::GetCurrentThreadId(), L"Start...");
}

void Logger::Stop() {
  // exchange lets only the first caller continue. Later calls, including a second guard
  // destruction, return at once.
  if (g_stopping.exchange(true)) return;
  // Between the writer's check of the flag and its wait: no lost wake-up.
  { std::lock_guard lock(mutex_); }
  wake_.notify_all();
  // The writer drains the queue, writes " End..." and possibly rotates before this join returns.
  if (writer_.joinable()) writer_.join();
}

void Logger::Log(int level, std::string_view source_file, std::string_view function, int line, std::uint32_t thread_id,
                 std::wstring message) {
  // The record is built outside the lock, so only the push contends with the writer.
  auto record = std::make_unique<LogRecord>();
  record->level = level;
  record->source_file = Cut(source_file, kMaxNameChars);
  record->function = Cut(function, kMaxNameChars);
  record->line = line;
  record->thread_id = thread_id;
  record->message = std::move(message);
  // The timestamp is taken at the call, not when the writer formats the line.
  record->time_ms = NowMs();
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(record));
  }
  wake_.notify_one();
}

void Logger::WriterMain() {
  // Appends to the log, or empties it first (after a rotation).
  const auto open = [this](bool truncate) {
    // The share flags let other processes read, rename or delete the file while it is open.
    // Truncation uses CREATE_ALWAYS, and appending uses OPEN_ALWAYS, which also creates a missing
    // file.
    return os::ScopedHandle(os::CreateFileW(path_, truncate ? os::GENERIC_WRITE : os::FILE_APPEND_DATA,
                                            os::FILE_SHARE_READ | os::FILE_SHARE_WRITE | os::FILE_SHARE_DELETE, nullptr,
                                            truncate ? os::CREATE_ALWAYS : os::OPEN_ALWAYS, 0));
  };
  os::ScopedHandle file = open(false);
  const auto write_text = [&file](std::string text) {
    os::DWORD written = 0;
    // An invalid handle turns every write into a no-op, and the written count is ignored.
    if (file) os::WriteFile(file.get(), text.data(), static_cast<os::DWORD>(text.size()), &written);
  };
  const auto write = [&](std::deque<std::unique_ptr<LogRecord>>& batch) {
    for (const auto& record : batch) write_text(FormatLogLine(*record) + "\r\n");
    batch.clear();
  };
  for (;;) {
    std::deque<std::unique_ptr<LogRecord>> batch;
    {
      std::unique_lock lock(mutex_);
      // The one-second timeout plus the re-checked condition make the loop robust to spurious or
      // missed wake-ups.
      while (!g_stopping.load() && queue_.empty())
        wake_.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::seconds(1));
      // Swapping empties queue_ under the lock, so formatting and file I/O below run while
      // producers can keep queueing.
      batch.swap(queue_);
    }
    write(batch);
    if (g_stopping.load()) {
      // What was logged before the stop (while this batch was written) is
      // written too; callers drop their messages from the stop on.
      {
        std::lock_guard lock(mutex_);
        batch.swap(queue_);
      }
      write(batch);
      break;
    }
    std::int64_t size = 0;
    // Rotation is checked only between batches. For example, a file of 8 MiB plus one byte is
    // moved to ".bak" and reopened truncated.
    if (file && os::GetFileSizeEx(file.get(), &size) && static_cast<std::uintmax_t>(size) > kLogRotateBytes) {
      file.reset();
      // A failed move leaves the old lines in place: keep appending to them.
      file = open(RotateLogFile(path_));
    }
  }
  // Written after the final drain, so it is the last line of the run.
  write_text(FormatTime(NowMs()) + " End...\r\n");
  file.reset();
  os::WIN32_FILE_ATTRIBUTE_DATA data;
  // The handle is closed first, then the size is read by path. An oversized file is moved so the
  // next run starts a new one.
  if (os::GetFileAttributesExW(path_, &data) &&
      ((static_cast<std::uintmax_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow) > kLogRotateBytes)
    RotateLogFile(path_);
}

// active_ is sampled once. When it is false, nothing is ever appended and the destructor never
// touches the logger.
LogMessage::LogMessage(int level, const char* source_file, const char* function, int line)
    : active_(LogEnabled()), level_(level), source_file_(source_file), function_(function), line_(line) {
  if (active_) message_.reserve(512);
}

LogMessage::~LogMessage() {
  // Re-checked because SetLogOff or Stop may have happened since the constructor ran.
  if (!active_ || !LogEnabled()) return;
  // Null file or function pointers become empty names.
  Logger::Instance().Log(level_, source_file_ ? source_file_ : "", function_ ? function_ : "", line_,
                         os::GetCurrentThreadId(), std::move(message_));
}

LogMessage& LogMessage::operator<<(std::string_view text) {
  // Each piece is converted from UTF-8 on its own and appended as wide text.
  if (active_ && LogEnabled()) message_ += os::Utf8ToWide(text);
  return *this;
}

LogMessage& LogMessage::operator<<(std::wstring_view text) {
  if (active_ && LogEnabled()) message_.append(text);
  return *this;
}

}  // namespace Pellix
