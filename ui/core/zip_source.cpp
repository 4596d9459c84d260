/*
 * Gives positioned reads over an archive held either in a caller-owned memory block, whose pointer
 * is stored and not copied, or in a file opened for binary reading. Both kinds keep length_ and
 * position_; Seek and then Read walk the bytes, and every read is clamped to the end.
 */
#include "ui/core/zip_source.h"

#include <cstring>

#include "os/path.h"

namespace DuiLib {

std::unique_ptr<ZipSource> ZipSource::FromMemory(const void* data, std::uint32_t length) {
  std::unique_ptr<ZipSource> source(new ZipSource());
  source->memory_ = static_cast<const std::uint8_t*>(data);
  // Null data counts as an empty source, whatever length is passed.
  source->length_ = data ? length : 0;
  return source;
}

std::unique_ptr<ZipSource> ZipSource::FromFile(const wchar_t* path) {
  if (!path) return nullptr;
  std::unique_ptr<ZipSource> source(new ZipSource());
  source->file_.reset(std::fopen(os::ToHostPath(path).c_str(), "rb"));
  if (!source->file_) return nullptr;
  if (fseeko(source->file_.get(), 0, SEEK_END) != 0) return nullptr;
  const off_t length = ftello(source->file_.get());
  if (length < 0) return nullptr;
  source->length_ = static_cast<std::uint64_t>(length);
  return source;
}

bool ZipSource::Seek(std::uint64_t position) {
  if (position > length_) return false;
  if (file_ && fseeko(file_.get(), static_cast<off_t>(position), SEEK_SET) != 0) return false;
  position_ = position;
  return true;
}

std::size_t ZipSource::Read(void* buffer, std::size_t count) {
  const std::uint64_t left = length_ - position_;
  // Reads stop at the end: with length 100, position 90 and count 20, only 10 bytes are read.
  if (count > left) count = static_cast<std::size_t>(left);
  if (count == 0) return 0;
  std::size_t done = count;
  if (file_) {
    done = std::fread(buffer, 1, count, file_.get());
    // A short read at end of file is not an error; only a stream error sets read_failed_.
    if (done < count && std::ferror(file_.get())) read_failed_ = true;
  } else {
    std::memcpy(buffer, memory_ + position_, count);
  }
  position_ += done;
  return done;
}

}  // namespace DuiLib
