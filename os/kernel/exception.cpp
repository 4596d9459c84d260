#include "os/kernel/exception.h"

#include <signal.h>

#include <atomic>
#include <mutex>

namespace os {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

std::atomic<TopLevelExceptionFilter> g_filter{nullptr};
std::once_flag g_install_once;

void SignalHandler(int sig, siginfo_t* info, void*) {
  if (TopLevelExceptionFilter filter = g_filter.load()) {
    EXCEPTION_RECORD record;
    record.ExceptionCode = static_cast<DWORD>(sig);
    record.ExceptionAddress = reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr);
    filter(&record);
  }
  // SA_RESETHAND restored the default action: the signal raised again ends
  // the process as it would have without a filter.
  ::raise(sig);
}

}  // namespace

TopLevelExceptionFilter SetUnhandledExceptionFilter(TopLevelExceptionFilter filter) noexcept {
  TopLevelExceptionFilter previous = g_filter.exchange(filter);
  std::call_once(g_install_once, [] {
    struct sigaction action {};
    action.sa_sigaction = SignalHandler;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int sig : kFatalSignals) ::sigaction(sig, &action, nullptr);
  });
  return previous;
}

}  // namespace os
