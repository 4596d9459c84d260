// The client-update request: which components make up the platform.
#pragma once
#include <functional>
#include <optional>

#include "tool/client_update_fetcher/client_update_info.h"

// Calls f up to n times, m ms apart after every false result; true at the
// first true result.
bool RetryCall(std::function<bool()> f, int n, int m);

// The update service's component list, or nothing (exit code set).
std::optional<data::ClientUpdateInfo> RequestClientUpdateInfo();
