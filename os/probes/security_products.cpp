/*
 * Reads the anti-virus product names from the machine configuration.
 */
#include "os/probes/security_products.h"

#include "os/base/text.h"
#include "os/probes/machine_config.h"

namespace os {

std::optional<std::vector<std::wstring>> QueryAntiVirusProductNames() {
  const nlohmann::json config = MachineConfig();
  auto it = config.find("security_products");
  std::vector<std::wstring> names;
  // A missing key gives an empty list and a non-array gives nothing; non-string entries are
  // skipped.
  if (it == config.end()) return names;
  if (!it->is_array()) return std::nullopt;
  for (const auto& name : *it) {
    if (name.is_string()) names.push_back(Utf8ToWide(name.get<std::string>()));
  }
  return names;
}

}  // namespace os
