// The state behind a ZipHandle: the archive's end record, the walk over its
// central directory, the cached entry and the one open item.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/base/unzip.h"
#include "ui/base/zip_source.h"

namespace DuiLib {

// The fields of one central directory record.
struct ZipCentralRecord {
  std::uint16_t version_made_by = 0;
  std::uint16_t version_needed = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t dos_date_time = 0;  // time in the low half, date in the high half
  std::uint32_t crc = 0;
  std::uint32_t compressed_size = 0;
  std::uint32_t uncompressed_size = 0;
  std::uint16_t name_length = 0;
  std::uint16_t extra_length = 0;
  std::uint16_t comment_length = 0;
  std::uint16_t disk_start = 0;
  std::uint16_t internal_attributes = 0;
  std::uint32_t external_attributes = 0;
  std::uint32_t local_header_offset = 0;
};

// Where an item's local header says its extra field and data lie.
struct ZipLocalLayout {
  std::uint64_t extra_offset = 0;
  std::uint16_t extra_length = 0;
  std::uint64_t data_offset = 0;
};

// The open item: its 16 KiB read buffer, the inflate state and the
// decryption keys.
struct ZipItemStream {
  ZipItemStream();
  ~ZipItemStream();
  ZipItemStream(const ZipItemStream&) = delete;
  ZipItemStream& operator=(const ZipItemStream&) = delete;

  static constexpr std::size_t kBufferSize = 16384;
  std::vector<std::uint8_t> buffer;
  std::size_t input_offset = 0;     // next unread byte of buffer
  std::size_t input_available = 0;  // unread bytes in buffer
  z_stream inflater{};
  bool inflating = false;
  std::uint64_t data_position = 0;  // next compressed byte, from the start of the archive
  std::uint32_t crc = 0;            // running CRC-32 of what was delivered
  std::uint32_t stored_crc = 0;
  std::uint32_t compressed_left = 0;
  std::uint32_t uncompressed_left = 0;
  std::uint16_t method = 0;
  bool encrypted = false;
  std::uint32_t keys[3] = {};
  int header_left = 0;  // encryption header bytes still to consume
  std::uint8_t check_byte = 0;
};

class ZipReader {
 public:
  // Null when no usable end record is found.
  static std::unique_ptr<ZipReader> Open(std::unique_ptr<ZipSource> source, const char* password);

  std::uint32_t FindItem(const wchar_t* name, bool ignore_case, int* index, ZipEntry* entry);
  std::uint32_t ReadItem(int index, void* buffer, std::uint32_t length);

 private:
  struct Position {
    std::uint32_t number = 0;
    std::uint64_t offset = 0;  // of the current central record, inside the archive
    bool valid = false;
    ZipCentralRecord record;
  };

  ZipReader() = default;

  bool SeekArchive(std::uint64_t offset);
  // Reads the record at current_.offset into current_.record and its name.
  bool ReadCentralRecord(std::string* name);
  bool GoToFirst();
  bool GoToNext();
  bool GoTo(int index);
  std::optional<ZipLocalLayout> CheckLocalHeader();
  std::uint32_t FillEntry(int index, ZipEntry* entry);
  bool OpenItem(int index);
  void CloseItem();

  std::unique_ptr<ZipSource> source_;
  std::uint32_t entry_count_ = 0;
  std::uint32_t central_size_ = 0;
  std::uint32_t central_offset_ = 0;
  std::int64_t bytes_before_ = 0;  // added to every offset read from the archive
  Position current_;
  std::string current_name_;  // the current record's name bytes
  std::unique_ptr<ZipItemStream> item_;
  int item_index_ = -1;
  ZipEntry cached_entry_;
  int cached_index_ = -1;
  std::optional<std::string> password_;
};

}  // namespace DuiLib
