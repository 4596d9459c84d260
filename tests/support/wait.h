// Bounded waits on conditions that another thread or process brings about.
#pragma once
#include <chrono>
#include <functional>

namespace testing_support {

// Calls done() every step until it holds or the timeout has passed; true
// when it held. done() is always called at least once, and once more after
// the timeout, so a condition that became true at the last moment counts.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20),
               std::chrono::milliseconds step = std::chrono::milliseconds(10));

}  // namespace testing_support
