// Builds zip archives for the tests: stored or deflated (zlib) items,
// traditional password encryption, comments, bytes before the archive and
// the header fields the reader checks, set wrong on purpose where a test
// needs it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvars_test {

struct ZipItemSpec {
  std::string name;
  std::string data;
  std::uint16_t method = 8;  // 0 stored, 8 deflated
  std::string password;      // not empty: encrypted
  std::uint16_t version_made_by = 20;
  std::uint32_t external_attributes = 0;
  std::uint32_t dos_date_time = (std::uint32_t{0x5A8C} << 16) | 0x6000;  // 2025-04-12 12:00:00
  std::string local_extra;
  // Declared in both headers in place of the data's own size.
  std::optional<std::uint32_t> uncompressed_size;
  // The local header's method, when it must differ from the central one.
  std::optional<std::uint16_t> local_method;
};

struct ZipSpec {
  std::vector<ZipItemSpec> items;
  std::string comment;
  std::string prefix;  // bytes before the archive
  std::uint16_t disk = 0;
  std::optional<std::uint16_t> entries_on_disk;  // in place of the item count
};

std::string BuildZip(const ZipSpec& spec);
// Raw deflate (no zlib header), as zip items store it.
std::string Deflate(const std::string& data);

}  // namespace kelvars_test
