// The display names of the anti-virus products that the system's security
// center knows (a WMI query of "ROOT\SecurityCenter2" on Windows).
//
// Linux has no security center: the answer is an empty list. The machine's
// configuration (<root>/system.json) can give one, for tests and people:
//   "security_products": ["360安全卫士", "Tarnik Security"]   the names
//   "security_products": "fail"                                the query fails
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace os {

// The names in the order the system gives them; nothing when the query
// failed.
std::optional<std::vector<std::wstring>> QueryAntiVirusProductNames();

}  // namespace os
