// The process's last-chance handler for faults nobody handles
// (SetUnhandledExceptionFilter). On this platform a fault is a fatal signal:
// SIGSEGV, SIGBUS, SIGILL, SIGFPE or SIGABRT. The filter runs on the faulting
// thread inside the signal handler, so it may only do async-signal-safe work
// (fixed buffers, WriteFile on a handle opened beforehand); whatever it
// returns, the process then ends as the signal would have ended it.
#pragma once
#include <cstdint>

#include "os/base/error.h"

namespace os {

struct EXCEPTION_RECORD {
  DWORD ExceptionCode = 0;              // the signal number here
  std::uintptr_t ExceptionAddress = 0;  // the faulting address, when the signal has one
};

inline constexpr long EXCEPTION_CONTINUE_SEARCH = 0;
inline constexpr long EXCEPTION_EXECUTE_HANDLER = 1;

using TopLevelExceptionFilter = long (*)(const EXCEPTION_RECORD* record);

// Installs filter (null removes it) and returns the one it replaces. The
// signal handlers are set up on the first call. Thread-safe.
TopLevelExceptionFilter SetUnhandledExceptionFilter(TopLevelExceptionFilter filter) noexcept;

}  // namespace os
