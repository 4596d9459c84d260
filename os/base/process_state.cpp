#include "os/base/process_state.h"

#include <mutex>
#include <vector>

namespace os {
namespace {

struct Resets {
  std::mutex mutex;
  std::vector<std::function<void()>> list;
};

// Never freed: state made during static destruction may still add one.
Resets& All() {
  static Resets* const resets = new Resets();
  return *resets;
}

}  // namespace

void AddProcessStateReset(std::function<void()> reset) {
  std::lock_guard lock(All().mutex);
  All().list.push_back(std::move(reset));
}

void ResetProcessState() {
  std::vector<std::function<void()>> list;
  {
    std::lock_guard lock(All().mutex);
    list = All().list;
  }
  // Outside the lock: a reset may make state that adds a reset of its own.
  for (const auto& reset : list) reset();
}

}  // namespace os
