/*
 * Reads a zip archive's bytes in order from either a memory block the caller keeps or a file it
 * opens, behind one position that Seek sets and Read advances. FromMemory keeps only the pointer.
 * FromFile opens the file for shared reading and takes its size once, so Length is the size at
 * open time.
 */
#include "ui/base/zip_source.h"

#include <algorithm>
#include <cstring>

#include "os/file/file.h"

namespace DuiLib {

std::unique_ptr<ZipSource> ZipSource::FromMemory(const void* data, std::uint32_t length) {
  std::unique_ptr<ZipSource> source(new ZipSource());
  source->memory_ = static_cast<const std::uint8_t*>(data);
  // A null block gets length 0, so every Read returns 0 and only Seek(0) succeeds.
  source->length_ = data ? length : 0;
  return source;
}

std::unique_ptr<ZipSource> ZipSource::FromFile(const wchar_t* path) {
  if (!path) return nullptr;
  std::unique_ptr<ZipSource> source(new ZipSource());
  source->file_.reset(os::CreateFileW(path, os::GENERIC_READ, os::FILE_SHARE_READ, nullptr, os::OPEN_EXISTING, 0));
  if (!source->file_) return nullptr;
  std::int64_t length = 0;
  // A failed size query or a negative size returns null, and the partly built source is destroyed.
  if (!os::GetFileSizeEx(source->file_.get(), &length) || length < 0) return nullptr;
  source->length_ = static_cast<std::uint64_t>(length);
  return source;
}

bool ZipSource::Seek(std::uint64_t position) {
  if (position > length_) return false;
  // The file pointer moves with position_, so the next ReadFile starts at the position that was
  // sought.
  if (file_ && !os::SetFilePointerEx(file_.get(), static_cast<std::int64_t>(position), nullptr, os::FILE_BEGIN)) {
    return false;
  }
  position_ = position;
  return true;
}

std::size_t ZipSource::Read(void* buffer, std::size_t count) {
  // This cannot wrap: Seek rejects positions past length_, and Read advances by at most left.
  const std::uint64_t left = length_ - position_;
  if (count > left) count = static_cast<std::size_t>(left);
  if (count == 0) return 0;
  std::size_t done = count;
  if (file_) {
    // Files are read in pieces a DWORD can count; a short piece is the end.
    done = 0;
    while (done < count) {
      const std::size_t want = std::min<std::size_t>(count - done, 1u << 30);
      os::DWORD n = 0;
      if (!os::ReadFile(file_.get(), static_cast<std::uint8_t*>(buffer) + done, static_cast<os::DWORD>(want), &n)) {
        // The bytes of earlier pieces still count in done, so a failure partway returns a short
        // count rather than 0.
        read_failed_ = true;
        break;
      }
      done += n;
      if (n < want) break;
    }
  } else {
    std::memcpy(buffer, memory_ + position_, count);
  }
  position_ += done;
  return done;
}

}  // namespace DuiLib
