// The emulated machine: everything the layer keeps lives under one root
// folder, KELVARS_MACHINE_ROOT (default $XDG_DATA_HOME/kelvars-machine).
#pragma once
#include <filesystem>
#include <string_view>

namespace os {

// The machine root as a host path, created on first use. Read from the
// environment on every call, so a test can point a process at a fresh root.
std::filesystem::path MachineRoot();

// A host path below the machine root ("registry.db", "objects/..."). Parent
// folders are not created.
std::filesystem::path MachinePath(std::string_view relative);

}  // namespace os
