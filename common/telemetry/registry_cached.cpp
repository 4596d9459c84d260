/*
 * Wraps a compute function in a shared getter that keeps its last text and computes again only
 * when the registry change stamp or the process-reset generation has moved since that text was
 * made.
 */
#include "common/telemetry/registry_cached.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "os/base/process_state.h"
#include "os/registry/change_stamp.h"

namespace param {
namespace {

// Moved on by a process state reset; a kept value of an older generation is
// computed again.
std::atomic<std::uint64_t>& Generation() {
  // Allocated once and left alive, so the reset hook that captures it stays valid.
  static auto* generation = [] {
    auto* made = new std::atomic<std::uint64_t>(1);
    os::AddProcessStateReset([made] { made->fetch_add(1); });
    return made;
  }();
  return *generation;
}

struct Kept {
  std::mutex mutex;
  std::uint64_t stamp = 0;  // 0: nothing kept
  std::uint64_t generation = 0;
  std::string value;
};

}  // namespace

std::function<std::string()> UntilRegistryChanges(std::function<std::string()> compute) {
  Generation();
  auto kept = std::make_shared<Kept>();
  return [kept, compute = std::move(compute)] {
    const std::uint64_t generation = Generation().load();
    // The stamp is taken before computing, so a write during compute leaves an older stamp and the
    // next call computes again.
    const std::uint64_t stamp = os::RegChangeStamp();
    {
      std::lock_guard lock(kept->mutex);
      // A zero stamp never matches, so it forces a compute on each call.
      if (stamp != 0 && kept->stamp == stamp && kept->generation == generation) return kept->value;
    }
    std::string value = compute();
    std::lock_guard lock(kept->mutex);
    kept->stamp = stamp;
    kept->generation = generation;
    kept->value = value;
    return value;
  };
}

}  // namespace param
