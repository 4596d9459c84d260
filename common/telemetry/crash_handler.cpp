#include "common/telemetry/crash_handler.h"

#include <time.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
// Installation happens once per process.
std::mutex g_install_mutex;
bool g_installed = false;
std::terminate_handler g_previous_terminate = nullptr;

// Writes the crash line with the log's prefix straight to the log file.
// Only fixed buffers, snprintf of numbers and one write: no allocation and
// no lock, so it works whatever state the crashing thread left behind.
void WriteCrashLine(const char* code, std::uintptr_t address) {
  if (g_crash_logged.exchange(true) || g_log == nullptr) return;
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local {};
  localtime_r(&now.tv_sec, &local);
  char line[256];
  const int n =
      std::snprintf(line, sizeof line,
                    "[%02d-%02d %02d:%02d:%02d.%03ld] [%u.%u][%s]: Crash!!!, exception code: %s, "
                    "exception address: 0x%llx\n",
                    local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, now.tv_nsec / 1000000,
                    static_cast<unsigned>(os::GetCurrentThreadId()), static_cast<unsigned>(os::GetCurrentProcessId()),
                    "ExceptionHandler", code, static_cast<unsigned long long>(address));
  if (n > 0) {
    os::DWORD written = 0;
    os::WriteFile(g_log, line, static_cast<os::DWORD>(static_cast<std::size_t>(n) < sizeof line ? n : sizeof line - 1),
                  &written);
  }
}

long CrashFilter(const os::EXCEPTION_RECORD* record) {
  char code[16];
  std::snprintf(code, sizeof code, "%u", static_cast<unsigned>(record->ExceptionCode));
  WriteCrashLine(code, record->ExceptionAddress);
  return os::EXCEPTION_CONTINUE_SEARCH;
}

void TerminateHandler() {
  WriteCrashLine("terminate", 0);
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
  const std::wstring log_path = Logger::Instance().LogPath();
  if (!log_path.empty()) {
    g_log = os::CreateFileW(log_path, os::FILE_APPEND_DATA, os::FILE_SHARE_READ | os::FILE_SHARE_WRITE, nullptr,
                            os::OPEN_ALWAYS, 0);
  }
  os::SetUnhandledExceptionFilter(CrashFilter);
  g_previous_terminate = std::set_terminate(TerminateHandler);
}
