// Read-only reader of the skin zip: opens an archive held in a file or in a
// caller's memory block, finds an item by name and decompresses it into a
// caller's buffer, in one call or in pieces. Stored and deflated items are
// read, and items encrypted with the traditional zip password scheme.
// Archives over several disks and ZIP64 archives are not read; all sizes
// and offsets are 32-bit.
//
// Items are not checked against their stored CRC-32. Entry names are
// cleaned of drive prefixes, leading separators and everything up to a
// "/../"-like step ("a/../b" -> "b", "C:\x\y" -> "x\y"); they are only
// looked up, never used as paths.
//
// A handle is used by one thread at a time (no locking).
#pragma once
#include <cstdint>
#include <memory>

namespace DuiLib {

struct ZipHandle;

// Statuses of every operation but the two opens.
inline constexpr std::uint32_t kZipOk = 0;
inline constexpr std::uint32_t kZipNotFound = 0x500;        // no item of that name
inline constexpr std::uint32_t kZipMore = 0x600;            // the buffer is full, the item has more data
inline constexpr std::uint32_t kZipBadLocalHeader = 0x700;  // local header disagrees with the central record
inline constexpr std::uint32_t kZipBadExtraField = 0x800;   // the item's local extra field is unreadable
inline constexpr std::uint32_t kZipWrongPassword = 0x1000;  // encryption check byte mismatch
inline constexpr std::uint32_t kZipBadArgument = 0x10000;   // null handle or argument, index out of range
inline constexpr std::uint32_t kZipNotReading = 0x80000;    // the handle is not a reading handle
inline constexpr std::uint32_t kZipReadFailed = 0x5000000;  // read or decompression failure, or nothing delivered

inline constexpr std::uint32_t kFileAttributeReadonly = 0x01;
inline constexpr std::uint32_t kFileAttributeHidden = 0x02;
inline constexpr std::uint32_t kFileAttributeSystem = 0x04;
inline constexpr std::uint32_t kFileAttributeDirectory = 0x10;
inline constexpr std::uint32_t kFileAttributeArchive = 0x20;

struct ZipEntry {
  int index = -1;
  wchar_t name[260] = {};
  std::uint32_t attributes = 0;  // kFileAttribute* bits
  // FILETIME values: 100-ns units since 1601-01-01, UTC. 0 when the
  // archive's DOS date is not a date.
  std::uint64_t access_time = 0;
  std::uint64_t creation_time = 0;
  std::uint64_t modification_time = 0;
  std::uint32_t compressed_size = 0;
  std::uint32_t uncompressed_size = 0;
};

// Opens the archive in a file (Windows path); null on any failure. The
// password is 8-bit text, null for none.
ZipHandle* ZipOpenFile(const wchar_t* name, const char* password);
// The same over a memory block that belongs to the caller and must stay
// valid while the handle is open; it is never copied or freed.
ZipHandle* ZipOpenMemory(const void* data, std::uint32_t length, const char* password);
// Finds an item by name; with ignore_case, a-z and A-Z match each other (no
// other characters are folded). '\' and '/' differ. Absent: index -1, the
// entry cleared with index -1, kZipNotFound. A name of more than 255 UTF-8
// bytes is never found.
std::uint32_t ZipFindItem(ZipHandle* handle, const wchar_t* name, bool ignore_case, int* index, ZipEntry* entry);
// Decompresses the item into the buffer: kZipOk when the item's end was
// reached, kZipMore when the buffer filled first (the next call with the
// same index continues). After the end one more read of the same index
// delivers nothing (kZipReadFailed) and the read after that starts over.
std::uint32_t ZipReadItem(ZipHandle* handle, int index, void* buffer, std::uint32_t length);
// Closes the item, the archive and the file; frees the handle.
std::uint32_t ZipClose(ZipHandle* handle);

struct ZipCloser {
  void operator()(ZipHandle* handle) const { ZipClose(handle); }
};
// Scoped ownership of an open archive.
using UniqueZipHandle = std::unique_ptr<ZipHandle, ZipCloser>;

}  // namespace DuiLib
