#include "common/telemetry/crash_handler.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>

#include "os/file/path.h"
#include "os/base/system.h"
#include "platform/logger.h"

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

int g_log_fd = -1;
std::atomic<bool> g_crash_logged{false};
std::once_flag g_install_once;
std::terminate_handler g_previous_terminate = nullptr;

// Writes the crash line with the log's prefix straight to the log file.
// Only fixed buffers, snprintf of numbers and write(2): no allocation and
// no lock, so it works whatever state the crashing thread left behind.
void WriteCrashLine(const char* code, std::uintptr_t address) {
  if (g_crash_logged.exchange(true) || g_log_fd < 0) return;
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
    const ssize_t ignored = ::write(g_log_fd, line, static_cast<std::size_t>(n) < sizeof line ? n : sizeof line - 1);
    (void)ignored;
  }
}

void SignalHandler(int sig, siginfo_t* info, void*) {
  char code[16];
  std::snprintf(code, sizeof code, "%d", sig);
  WriteCrashLine(code, reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr));
  // SA_RESETHAND restored the default action: the signal raised again ends
  // the process as it would have without us.
  ::raise(sig);
}

void TerminateHandler() {
  WriteCrashLine("terminate", 0);
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

}  // namespace

void InstallCrashHandler() {
  std::call_once(g_install_once, [] {
    const std::wstring log_path = Logger::Instance().LogPath();
    if (!log_path.empty()) {
      g_log_fd = ::open(os::ToHostPath(log_path).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    }
    struct sigaction action {};
    action.sa_sigaction = SignalHandler;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int sig : kFatalSignals) ::sigaction(sig, &action, nullptr);
    g_previous_terminate = std::set_terminate(TerminateHandler);
  });
}
