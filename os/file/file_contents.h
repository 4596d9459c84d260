// The whole content of a file of the machine: read through the file service,
// or replaced at once.
#pragma once
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace os {

enum class FileReadStatus {
  kOk,          // out holds the file (empty for an empty file)
  kCannotOpen,  // missing or not openable (the last error says why)
  kTooLarge,    // longer than the limit: nothing read
  kReadError,   // a read failed part way: out is cleared
};

inline constexpr std::uint64_t kNoSizeLimit = std::numeric_limits<std::uint64_t>::max();

// Reads the file at a Windows path into out, replacing what it held. The
// file is shared for reading, writing and deletion while it is read.
FileReadStatus ReadWholeFile(std::wstring_view path, std::string& out, std::uint64_t max_bytes = kNoSizeLimit);
FileReadStatus ReadWholeFile(std::wstring_view path, std::vector<std::uint8_t>& out,
                             std::uint64_t max_bytes = kNoSizeLimit);

// Replaces the file at a Windows path with data, or creates it: the bytes go
// to a new file beside it that then takes the name, so a reader finds the old
// file or the new one, never half of one (and a crash leaves the old one). A
// link at path is replaced, never written through; a new file gets the file
// service's rights. The folder must exist. False with the last error set:
// ERROR_PATH_NOT_FOUND for a path that maps nowhere or a missing folder,
// else the error of the step that failed (nothing is left behind then).
bool WriteWholeFile(std::wstring_view path, std::string_view data);

}  // namespace os
