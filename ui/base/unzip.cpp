/*
 * Wraps a ZipReader in a heap handle for the C-style unzip calls. Each open builds a ZipSource,
 * lets ZipReader::Open parse the archive and returns null when that fails. Each later call checks
 * the handle and its pointer arguments before passing the work to the reader.
 */
#include "ui/base/unzip.h"

#include "ui/base/zip_reader.h"

namespace DuiLib {

struct ZipHandle {
  static constexpr int kReading = 1;
  int mode = kReading;
  std::unique_ptr<ZipReader> reader;
};

namespace {

// Returns 0 for a usable handle, so callers can pass any nonzero status straight back.
std::uint32_t CheckHandle(const ZipHandle* handle) {
  if (!handle) return kZipBadArgument;
  if (handle->mode != ZipHandle::kReading || !handle->reader) return kZipNotReading;
  return kZipOk;
}

ZipHandle* Wrap(std::unique_ptr<ZipReader> reader) {
  if (!reader) return nullptr;
  auto* handle = new ZipHandle();
  handle->reader = std::move(reader);
  return handle;
}

}  // namespace

ZipHandle* ZipOpenFile(const wchar_t* name, const char* password) {
  return Wrap(ZipReader::Open(ZipSource::FromFile(name), password));
}

ZipHandle* ZipOpenMemory(const void* data, std::uint32_t length, const char* password) {
  if (!data || length == 0) return nullptr;
  return Wrap(ZipReader::Open(ZipSource::FromMemory(data, length), password));
}

std::uint32_t ZipFindItem(ZipHandle* handle, const wchar_t* name, bool ignore_case, int* index, ZipEntry* entry) {
  if (const std::uint32_t status = CheckHandle(handle)) return status;
  if (!name || !index || !entry) return kZipBadArgument;
  return handle->reader->FindItem(name, ignore_case, index, entry);
}

std::uint32_t ZipReadItem(ZipHandle* handle, int index, void* buffer, std::uint32_t length) {
  if (const std::uint32_t status = CheckHandle(handle)) return status;
  // A null buffer is accepted only when no bytes are asked for.
  if (!buffer && length > 0) return kZipBadArgument;
  return handle->reader->ReadItem(index, buffer, length);
}

std::uint32_t ZipClose(ZipHandle* handle) {
  if (!handle) return kZipBadArgument;
  // Deleting the handle destroys the reader, together with its open item and its source.
  delete handle;
  return kZipOk;
}

}  // namespace DuiLib
