#include "ipc/shm/diagnostics.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>

#include "os/base/process_state.h"

namespace ipc::shm {
namespace {

std::atomic<diag_sink> g_sink{nullptr};

// Channels whose missing receiver has been noted ("g:" or "l:" and the name);
// the count lets a send that finds receivers skip the lock while none is.
std::mutex g_quiet_mutex;
std::set<std::string> g_quiet;
std::atomic<std::size_t> g_quiet_count{0};

std::string QuietKey(const std::string& name, bool global) { return (global ? "g:" : "l:") + name; }

void ForgetQuietChannels() {
  std::lock_guard lock(g_quiet_mutex);
  g_quiet.clear();
  g_quiet_count.store(0);
}

}  // namespace

void set_diag_sink(diag_sink sink) { g_sink.store(sink); }

void write_diag(diag_kind kind, const std::string& line) {
  if (diag_sink sink = g_sink.load()) {
    sink(kind, line);
    return;
  }
  // The standard streams, not files: a tool's output as it goes.
  auto* const stream = kind == diag_kind::failure ? stderr : stdout;
  fmt::print(stream, "{}\n", line);
  std::fflush(stream);
}

void note_no_receiver(const std::string& name, bool global) {
  static const bool reset_added = [] {
    os::AddProcessStateReset(ForgetQuietChannels);
    return true;
  }();
  (void)reset_added;
  {
    std::lock_guard lock(g_quiet_mutex);
    if (!g_quiet.insert(QuietKey(name, global)).second) return;
    g_quiet_count.store(g_quiet.size());
  }
  diag_fail("send: no receiver on channel {} ({}) yet; what is sent there is dropped until one listens", name,
            global ? "global" : "local");
}

void note_receivers(const std::string& name, bool global) {
  if (g_quiet_count.load() == 0) return;
  std::lock_guard lock(g_quiet_mutex);
  if (g_quiet.erase(QuietKey(name, global)) != 0) g_quiet_count.store(g_quiet.size());
}

}  // namespace ipc::shm
