// The path mapper's answer together with what it learnt about the entry on
// the way, so that a file call does not ask the file system again.
// Internal to os/file.
#pragma once
#include <sys/stat.h>

#include <filesystem>
#include <string_view>

namespace os {

struct HostEntry {
  // Empty when the path does not map (an unknown drive, a UNC share).
  std::filesystem::path host;
  // The lstat of host: st when it exists, else the errno it failed with.
  bool exists = false;
  int error = 0;
  struct stat st {};
  // Set when a missing entry's folder was seen to exist: ENOENT then means
  // the file, not the path.
  bool folder_exists = false;
};

// ToHostPath with the lstat of the result.
HostEntry MapHostEntry(std::wstring_view windows_path);

}  // namespace os
