#include "platform/logger.h"

#include <chrono>
#include <ctime>

#include "os/base/process_state.h"
#include "os/base/text.h"
#include "os/file/file.h"
#include "os/file/path.h"
#include "platform/file_tree.h"

std::string FormatLogTimePrefix() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%m-%d %H:%M:%S", &tm);
  return fmt::format("[{}.{:03}] ", buf, ms);
}

std::string LogFunctionName(const std::source_location& loc) {
  std::string_view f = loc.function_name();
  // Inside a lambda GCC reports "...::<lambda(...)>"; the name logged there is
  // "operator ()".
  if (f.find("<lambda") != std::string_view::npos) return "operator ()";
  // Drop the parameter list: the last '(' at template depth 0.
  int depth = 0;
  std::size_t end = f.size();
  for (std::size_t i = f.size(); i-- > 0;) {
    char c = f[i];
    if (c == ')' || c == '>' || c == ']')
      ++depth;
    else if (c == '(' || c == '<' || c == '[') {
      if (depth > 0) --depth;
      if (depth == 0 && c == '(') {
        end = i;
        break;
      }
    }
  }
  std::string_view head = f.substr(0, end);
  // Drop template arguments of the function itself.
  if (!head.empty() && head.back() == '>') {
    int d = 0;
    for (std::size_t i = head.size(); i-- > 0;) {
      if (head[i] == '>')
        ++d;
      else if (head[i] == '<' && --d == 0) {
        head = head.substr(0, i);
        break;
      }
    }
  }
  // The bare name: after the last "::" and after the return type's blank.
  std::size_t cut = head.rfind("::");
  std::size_t blank = head.rfind(' ');
  std::size_t start = 0;
  if (cut != std::string_view::npos) start = cut + 2;
  if (blank != std::string_view::npos && blank + 1 > start) start = blank + 1;
  std::string name(head.substr(start));
  if (name.rfind("operator", 0) == 0 && name.size() > 8 && name[8] != ' ') name.insert(8, " ");
  return name;
}

Logger& Logger::Instance() {
  static Logger instance;
  static const bool reset_added = [] {
    // A new process starts with no log open.
    os::AddProcessStateReset([] { instance.Shutdown(); });
    return true;
  }();
  (void)reset_added;
  return instance;
}

Logger::~Logger() {
  // The shut-down sequence ends the writer; this only covers an abnormal path.
  if (writer_.joinable()) {
    running_.store(false);
    wake_.notify_all();
    writer_.join();
  }
}

void Logger::Init(std::string_view name, std::ios::openmode mode) {
  std::lock_guard open_lock(open_mutex_);
  if (running_.load()) return;
  std::wstring folder = os::wpath::Join(os::wpath::Join(os::GetTempPathW(), L"Mirelta"), L"Kelvars");
  const os::DWORD attributes = os::GetFileAttributesW(folder);
  // A file in the folder's place goes; the folder is made when missing.
  if (attributes != os::INVALID_FILE_ATTRIBUTES && (attributes & os::FILE_ATTRIBUTE_DIRECTORY) == 0)
    RemovePathTree(folder);
  CreateFolderTree(folder);
  std::wstring log_path = os::wpath::Join(folder, os::Utf8ToWide(std::string(name) + ".log"));
  // Appended to, or emptied first with std::ios::trunc; the log is shared
  // with readers (and with writers that append too).
  const bool truncate = (mode & std::ios::trunc) != 0;
  file_.reset(os::CreateFileW(log_path, truncate ? os::GENERIC_WRITE : os::FILE_APPEND_DATA,
                              os::FILE_SHARE_READ | os::FILE_SHARE_WRITE | os::FILE_SHARE_DELETE, nullptr,
                              truncate ? os::CREATE_ALWAYS : os::OPEN_ALWAYS, 0));
  {
    std::lock_guard lock(mutex_);
    log_path_ = std::move(log_path);
  }
  running_.store(true, std::memory_order_release);
  try {
    writer_ = std::thread(&Logger::WriterThreadMain, this);
  } catch (...) {
    running_.store(false);
    return;
  }
  Enqueue(fmt::format("\n\n=================================================================\n{} log start",
                      FormatLogTimePrefix()));
}

void Logger::Append(const std::source_location& loc, std::uint32_t thread_id, std::string message) {
  static const std::uint32_t pid = os::GetCurrentProcessId();
  std::string function = LogFunctionName(loc);
  std::lock_guard lock(mutex_);
  if (!running_.load()) return;
  pending_.push_back(fmt::format("{}[{}.{}][{}]: {}", FormatLogTimePrefix(), thread_id, pid, function, message));
  wake_.notify_one();
}

void Logger::LogText(std::string_view text, const std::source_location& loc, std::uint32_t thread_id) {
  if (!running_.load(std::memory_order_acquire)) return;
  Append(loc, thread_id, std::string(text));
}

void Logger::Enqueue(std::string line) {
  std::lock_guard lock(mutex_);
  if (!running_.load()) return;
  pending_.push_back(std::move(line));
  wake_.notify_one();
}

void Logger::WriterThreadMain() {
  std::unique_lock lock(mutex_);
  while (true) {
    // The predicate closes the lost-wake-up window: a line queued while the
    // writer was busy is seen here, and a stop is seen even without a signal.
    wake_.wait(lock, [&] { return !pending_.empty() || !running_.load(); });
    while (!pending_.empty()) {
      std::string& line = pending_.front();
      if (file_) {
        line += '\n';
        os::DWORD written = 0;
        os::WriteFile(file_.get(), line.data(), static_cast<os::DWORD>(line.size()), &written);
      }
      pending_.pop_front();
    }
    if (!running_.load()) break;
  }
}

void Logger::Shutdown() {
  std::lock_guard open_lock(open_mutex_);
  if (file_) {
    Enqueue(fmt::format("{} log end\n=================================================================",
                        FormatLogTimePrefix()));
  }
  {
    std::lock_guard lock(mutex_);
    running_.store(false);
  }
  if (writer_.joinable()) {
    wake_.notify_all();
    writer_.join();
  }
  file_.reset();
}

std::wstring Logger::LogPath() const {
  std::lock_guard lock(mutex_);
  return log_path_;
}

LogCallSite MakeLogCallSite(const char* format, std::uint32_t thread_id, const std::source_location& loc) {
  return LogCallSite{std::string_view(format), thread_id, loc};
}
