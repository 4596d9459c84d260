// The stable common parameters: computed once at start-up and carried by
// every analytics event (the client merges them in).
#pragma once
#include <map>
#include <string>

namespace param {

// Inserts the 18 stable keys, in order, replacing existing values:
// "architecture", "biz_id", "cpu_core_number", "logic_cpu_core_number",
// "windows_manufacturer", "locale", "system_type", "system_version",
// "physical_memory", "session_id", "install_source", "cpu_vendor",
// "cpu_model", "laptop", "ac_status", "power_strategy",
// "opengl_demo_enable", "image_type".
void InitStableParams(std::map<std::string, std::string>& params);

}  // namespace param
