// The whole content of a file of the machine, read through the file service.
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

}  // namespace os
