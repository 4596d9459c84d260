// The bounded retry that the update request, the main-version write and the
// store UI restore share.
#pragma once
#include <cstdint>
#include <functional>

// Calls fn up to tries times and returns true at its first true result.
// After every false result, the last one included, waits pause_ms on the
// calling thread (the steady clock's deadline saturates instead of
// overflowing; no wait when pause_ms <= 0). tries <= 0 returns false without
// a call. fn is destroyed before RetryCall returns.
bool RetryCall(std::function<bool()> fn, std::int32_t tries, std::int32_t pause_ms);
