/*
 * Reads and replaces whole files by Windows path. Both read overloads share one template that
 * opens the file with CreateFileW, checks its size against the limit and fills the container with
 * ReadFile. WriteWholeFile maps the path once, hands the bytes to ReplaceFileContents and, on
 * success, records the name in the folder's name index.
 */
#include "os/file/file_contents.h"

#include <algorithm>

#include "os/base/error.h"
#include "os/base/machine.h"
#include "os/file/file.h"
#include "os/file/host_path.h"
#include "os/file/name_index.h"

namespace os {
namespace {

template <class Bytes>
FileReadStatus ReadInto(std::wstring_view path, Bytes& out, std::uint64_t max_bytes) {
  out.clear();
  ScopedHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0));
  if (!file) return FileReadStatus::kCannotOpen;
  std::int64_t size = 0;
  if (!GetFileSizeEx(file.get(), &size) || size < 0) return FileReadStatus::kReadError;
  // Checked before resize, so a file over the limit allocates nothing: max_bytes 10 and size 11
  // give kTooLarge with out empty.
  if (static_cast<std::uint64_t>(size) > max_bytes) return FileReadStatus::kTooLarge;
  out.resize(static_cast<std::size_t>(size));
  std::size_t done = 0;
  while (done < out.size()) {
    constexpr std::size_t kPiece = 1u << 20;
    DWORD n = 0;
    const std::size_t want = std::min(kPiece, out.size() - done);
    // An n of 0 before the size is reached means the file shrank after GetFileSizeEx; without this
    // check the loop would never end.
    if (!ReadFile(file.get(), out.data() + done, static_cast<DWORD>(want), &n) || n == 0) {
      out.clear();  // shorter than its size said, or unreadable
      return FileReadStatus::kReadError;
    }
    done += n;
  }
  return FileReadStatus::kOk;
}

}  // namespace

FileReadStatus ReadWholeFile(std::wstring_view path, std::string& out, std::uint64_t max_bytes) {
  return ReadInto(path, out, max_bytes);
}

FileReadStatus ReadWholeFile(std::wstring_view path, std::vector<std::uint8_t>& out, std::uint64_t max_bytes) {
  return ReadInto(path, out, max_bytes);
}

bool WriteWholeFile(std::wstring_view path, std::string_view data) {
  try {
    const std::filesystem::path host = ToHostPath(path);
    if (host.empty()) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return false;
    }
    const std::uint32_t error = ReplaceFileContents(host, data);
    if (error != 0) {
      SetLastError(error);
      return false;
    }
    // Lets later case-insensitive lookups see the new name without listing the folder again.
    name_index::NoteAdded(host);
    SetLastError(ERROR_SUCCESS);
    return true;
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
}

}  // namespace os
