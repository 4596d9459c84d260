/*
 * Emulates COM start-up bookkeeping. Each thread keeps a thread_local record of its open
 * CoInitializeEx calls and the model of the first call. Two process-wide atomics count
 * CoUninitialize calls made without a matching start, and threads that exit with the count still
 * above zero; the record's destructor adds to that second count.
 */
#include "os/base/com.h"

#include <atomic>

#include "os/base/process_state.h"

namespace os {
namespace {

std::atomic<std::uint64_t> g_unbalanced_uninit{0};
std::atomic<std::uint64_t> g_threads_ended_initialized{0};

struct ComThreadState {
  int count = 0;
  DWORD model = 0;
  ~ComThreadState() {
    if (count > 0) g_threads_ended_initialized.fetch_add(1);
  }
};

ComThreadState& ThreadState() {
  thread_local ComThreadState state;
  return state;
}

// Only the apartment bit decides the model, so 0x2|0x4 still matches a plain 0x2.
DWORD ModelOf(DWORD coinit) { return coinit & COINIT_APARTMENTTHREADED; }

// A new process has counted nothing, and its first thread has no COM yet
// (the resetting thread stands for it).
[[maybe_unused]] const bool g_reset_added = [] {
  AddProcessStateReset([] {
    g_unbalanced_uninit.store(0);
    g_threads_ended_initialized.store(0);
    // Assigning a fresh record zeroes this thread's count, so its later exit is not counted.
    ThreadState() = ComThreadState();
  });
  return true;
}();

}  // namespace

HRESULT CoInitializeEx(void* /*reserved*/, DWORD coinit) {
  ComThreadState& state = ThreadState();
  const DWORD model = ModelOf(coinit);
  if (state.count == 0) {
    state.model = model;
    state.count = 1;
    return S_OK;
  }
  // A different model is refused before the count changes, so the count stays balanced.
  if (state.model != model) return RPC_E_CHANGED_MODE;
  ++state.count;
  return S_FALSE;
}

void CoUninitialize() {
  ComThreadState& state = ThreadState();
  if (state.count == 0) {
    g_unbalanced_uninit.fetch_add(1);
    return;
  }
  --state.count;
}

int ComInitCount() { return ThreadState().count; }
std::uint64_t ComUnbalancedUninitCount() { return g_unbalanced_uninit.load(); }
std::uint64_t ComThreadsEndedInitialized() { return g_threads_ended_initialized.load(); }

}  // namespace os
