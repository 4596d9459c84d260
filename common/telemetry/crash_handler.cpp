#include "common/telemetry/crash_handler.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <exception>
#include <mutex>

#include "os/base/process_state.h"
#include "os/base/system.h"
#include "os/file/file.h"
#include "os/kernel/exception.h"
#include "platform/logger.h"

namespace {

// The log file, opened for appending at installation and kept open for the
// life of the process: the crash line is written without opening anything.
os::HANDLE g_log = nullptr;
std::atomic<bool> g_crash_logged{false};
// The local time's offset from UTC, taken at installation (the handler
// cannot ask the time zone database: that takes locks).
std::atomic<std::int64_t> g_utc_offset_seconds{0};
// Installation happens once per process.
std::mutex g_install_mutex;
bool g_installed = false;
std::terminate_handler g_previous_terminate = nullptr;

// A line built in a fixed buffer with no allocation, no lock and no locale:
// what a signal handler may do.
class CrashLine {
 public:
  void Text(const char* text) {
    while (*text != 0 && size_ < sizeof buffer_) buffer_[size_++] = *text++;
  }
  void Number(std::uint64_t value, int min_digits = 1, int base = 10) {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[value % static_cast<unsigned>(base)];
      value /= static_cast<unsigned>(base);
    } while (value != 0 && n < 24);
    while (n < min_digits && n < 24) digits[n++] = '0';
    while (n > 0 && size_ < sizeof buffer_) buffer_[size_++] = digits[--n];
  }
  const char* data() const { return buffer_; }
  os::DWORD size() const { return static_cast<os::DWORD>(size_); }

 private:
  char buffer_[256];
  std::size_t size_ = 0;
};

// "[mm-dd HH:MM:SS.mmm] " of a count of milliseconds of local time since
// 1970 (days to a civil date by whole arithmetic).
void AppendTimePrefix(CrashLine& line, std::int64_t local_ms) {
  const std::int64_t ms = ((local_ms % 1000) + 1000) % 1000;
  std::int64_t seconds = (local_ms - ms) / 1000;
  std::int64_t days = seconds / 86400;
  std::int64_t second_of_day = seconds % 86400;
  if (second_of_day < 0) {
    second_of_day += 86400;
    --days;
  }
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  line.Text("[");
  line.Number(static_cast<std::uint64_t>(month), 2);
  line.Text("-");
  line.Number(static_cast<std::uint64_t>(day), 2);
  line.Text(" ");
  line.Number(static_cast<std::uint64_t>(second_of_day / 3600), 2);
  line.Text(":");
  line.Number(static_cast<std::uint64_t>(second_of_day / 60 % 60), 2);
  line.Text(":");
  line.Number(static_cast<std::uint64_t>(second_of_day % 60), 2);
  line.Text(".");
  line.Number(static_cast<std::uint64_t>(ms), 3);
  line.Text("] ");
}

// Writes the crash line with the log's prefix straight to the log file, at
// most once per process (the first fault of racing threads wins).
void WriteCrashLine(const char* code_text, std::uint64_t code, std::uintptr_t address) {
  if (g_crash_logged.exchange(true) || g_log == nullptr) return;
  // 100 ns since 1601 -> ms since 1970, then local.
  const auto utc_ms = static_cast<std::int64_t>(os::GetSystemTimeAsFileTime() / 10000) - 11644473600000LL;
  CrashLine line;
  AppendTimePrefix(line, utc_ms + g_utc_offset_seconds.load() * 1000);
  line.Text("[");
  line.Number(os::GetCurrentThreadId());
  line.Text(".");
  line.Number(os::GetCurrentProcessId());
  line.Text("][ExceptionHandler]: Crash!!!, exception code: ");
  if (code_text != nullptr) {
    line.Text(code_text);
  } else {
    line.Number(code);
  }
  line.Text(", exception address: 0x");
  line.Number(address, 1, 16);
  line.Text("\n");
  os::DWORD written = 0;
  os::WriteFile(g_log, line.data(), line.size(), &written);
}

long CrashFilter(const os::EXCEPTION_RECORD* record) {
  WriteCrashLine(nullptr, record->ExceptionCode, record->ExceptionAddress);
  return os::EXCEPTION_CONTINUE_SEARCH;
}

void TerminateHandler() {
  WriteCrashLine("terminate", 0, 0);
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

}  // namespace

namespace {

// The handlers out and the log closed, as a new process starts.
void Uninstall() {
  std::lock_guard lock(g_install_mutex);
  if (!g_installed) return;
  os::SetUnhandledExceptionFilter(nullptr);
  std::set_terminate(g_previous_terminate);
  g_previous_terminate = nullptr;
  if (g_log != nullptr) os::CloseHandle(g_log);
  g_log = nullptr;
  g_crash_logged.store(false);
  g_installed = false;
}

}  // namespace

void InstallCrashHandler() {
  static const bool reset_added = [] {
    os::AddProcessStateReset(Uninstall);
    return true;
  }();
  (void)reset_added;
  std::lock_guard lock(g_install_mutex);
  if (g_installed) return;
  g_installed = true;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) != nullptr) g_utc_offset_seconds.store(local.tm_gmtoff);
  const std::wstring log_path = Logger::Instance().LogPath();
  if (!log_path.empty()) {
    g_log = os::CreateFileW(log_path, os::FILE_APPEND_DATA, os::FILE_SHARE_READ | os::FILE_SHARE_WRITE, nullptr,
                            os::OPEN_ALWAYS, 0);
  }
  os::SetUnhandledExceptionFilter(CrashFilter);
  g_previous_terminate = std::set_terminate(TerminateHandler);
}
