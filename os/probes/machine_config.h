// What the probes read: the machine's configuration file,
// <root>/system.json, with the answers Linux cannot give (see probes.h and
// disk_identity.h for the keys), and the host's small /proc and /sys files.
#pragma once
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace os {

// The whole file; an empty object when missing or unreadable.
nlohmann::json MachineConfig();

// A small host file (/proc, /sys) read whole; empty when it cannot be read.
std::string ReadSmallFile(const std::filesystem::path& p);

}  // namespace os
