// The emulated machine: everything the layer keeps lives under one root
// folder, KELVARS_MACHINE_ROOT (default $XDG_DATA_HOME/kelvars-machine).
#pragma once
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace os {

// The machine root as a host path, created on first use. Read from the
// environment on every call, so a test can point a process at a fresh root.
std::filesystem::path MachineRoot();

// The machine root as MachineRoot gives it, without creating it (for
// readers that ask on every file call and need not make it).
std::filesystem::path MachineRootPath();

// The machine root these environment values give (each may be null or
// empty), by the rule of MachineRoot; nothing is created.
std::filesystem::path MachineRootFor(const char* machine_root, const char* xdg_data_home, const char* home);

// A host path below the machine root ("registry.db", "objects/..."). Parent
// folders are not created.
std::filesystem::path MachinePath(std::string_view relative);

// The rights of a file that ReplaceFileContents writes: those of the file
// service (mode 0664 less the umask), or those of a shared object of the
// machine (os/base/security.h: mode 0660 and the machine root's group,
// whatever the umask).
enum class FileRights { kOwn, kSharedObject };

// Replaces a whole file through a temporary file beside it and a rename, so
// readers never see half of it and a reader holding the old file (a loaded
// library, a mapped view) keeps the old contents. A link at path is replaced,
// never written through. The folder must exist. 0, or the Windows error of
// the step that failed (ERROR_PATH_NOT_FOUND for a missing folder); the
// temporary file is removed then.
std::uint32_t ReplaceFileContents(const std::filesystem::path& path, std::string_view data,
                                  FileRights rights = FileRights::kOwn);

// ReplaceFileContents as a yes/no answer.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view data);

}  // namespace os
