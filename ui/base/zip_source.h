// Where a zip archive's bytes come from: a caller's memory block or a file.
// A read near the end delivers the bytes that remain, a read at or beyond
// the end delivers none; a file source also remembers a failed read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "os/base/handle.h"

namespace DuiLib {

class ZipSource {
 public:
  // The block stays the caller's; it must outlive the source.
  static std::unique_ptr<ZipSource> FromMemory(const void* data, std::uint32_t length);
  // Null when the file (Windows path) cannot be opened.
  static std::unique_ptr<ZipSource> FromFile(const wchar_t* path);

  std::uint64_t Length() const { return length_; }
  // False for a position beyond the end.
  bool Seek(std::uint64_t position);
  // The number of bytes read.
  std::size_t Read(void* buffer, std::size_t count);
  bool ReadFailed() const { return read_failed_; }

 private:
  ZipSource() = default;

  const std::uint8_t* memory_ = nullptr;
  os::ScopedHandle file_;
  std::uint64_t length_ = 0;
  std::uint64_t position_ = 0;
  bool read_failed_ = false;
};

}  // namespace DuiLib
