/*
 * Polls a predicate with a fixed sleep between calls until it holds or a steady-clock deadline
 * passes.
 */
#include "tests/support/wait.h"

#include <thread>

namespace testing_support {

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout, std::chrono::milliseconds step) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    // One last check at the deadline decides the result.
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(step);
  }
  return true;
}

}  // namespace testing_support
