// Reading an item: the local header, the traditional zip decryption and
// stored or deflated data, in pieces as large as the caller's buffer.
#include <algorithm>
#include <cstring>

#include "ui/base/zip_reader.h"

namespace DuiLib {
namespace {

// One byte step of CRC-32, using zlib's table.
std::uint32_t CrcStep(std::uint32_t crc, std::uint8_t byte) {
  static const z_crc_t* const table = get_crc_table();
  return static_cast<std::uint32_t>(table[(crc ^ byte) & 0xFF]) ^ (crc >> 8);
}

// The order matters: keys[1] uses the updated keys[0], and keys[2] uses the updated keys[1].
void UpdateKeys(std::uint32_t keys[3], std::uint8_t byte) {
  keys[0] = CrcStep(keys[0], byte);
  keys[1] = (keys[1] + (keys[0] & 0xFF)) * 134775813u + 1;
  keys[2] = CrcStep(keys[2], static_cast<std::uint8_t>(keys[1] >> 24));
}

// The keystream byte depends on keys[2] alone.
std::uint8_t KeyStreamByte(const std::uint32_t keys[3]) {
  const std::uint32_t temp = (keys[2] & 0xFFFF) | 2;
  return static_cast<std::uint8_t>((temp * (temp ^ 1)) >> 8);
}

}  // namespace

ZipItemStream::ZipItemStream() : buffer(kBufferSize) {}

// inflateEnd runs only when inflateInit2 succeeded.
ZipItemStream::~ZipItemStream() {
  if (inflating) inflateEnd(&inflater);
}

// After this, the next ReadItem reopens the item from its start.
void ZipReader::CloseItem() {
  item_.reset();
  item_index_ = -1;
}

bool ZipReader::OpenItem(int index) {
  if (!GoTo(index)) return false;
  const auto layout = CheckLocalHeader();
  if (!layout) return false;
  const ZipCentralRecord& r = current_.record;
  auto item = std::make_unique<ZipItemStream>();
  item->method = r.method;
  item->data_position = layout->data_offset;
  item->compressed_left = r.compressed_size;
  item->uncompressed_left = r.uncompressed_size;
  item->stored_crc = r.crc;
  if (item->method == 8) {
    // Raw deflate: no zlib header or check value.
    if (inflateInit2(&item->inflater, -MAX_WBITS) != Z_OK) return false;
    item->inflating = true;
  }
  // Flag bit 1 marks encryption. The keys start from fixed values and then take in each password
  // byte; with no password they keep the starting values.
  if (r.flags & 1) {
    item->encrypted = true;
    item->keys[0] = 305419896u;
    item->keys[1] = 591751049u;
    item->keys[2] = 878082192u;
    if (password_) {
      for (const char c : *password_) UpdateKeys(item->keys, static_cast<std::uint8_t>(c));
    }
    // 12 header bytes come before the data, and the last one must equal the check byte. The check
    // byte is the high byte of the DOS time when flag bit 8 is set, and the CRC's top byte
    // otherwise.
    item->header_left = 12;
    item->check_byte = static_cast<std::uint8_t>((r.flags & 8) ? (r.dos_date_time >> 8) : (r.crc >> 24));
  }
  item_ = std::move(item);
  item_index_ = index;
  return true;
}

std::uint32_t ZipReader::ReadItem(int index, void* buffer, std::uint32_t length) {
  // A different index, or no open item, reopens from the start and drops the previous item's
  // progress.
  if (!item_ || index != item_index_) {
    CloseItem();
    if (index < 0 || static_cast<std::uint32_t>(index) >= entry_count_) return kZipBadArgument;
    // An item that cannot be opened delivers nothing.
    if (!OpenItem(index)) return kZipReadFailed;
  }
  ZipItemStream& s = *item_;
  auto* out = static_cast<std::uint8_t*>(buffer);
  // Capped by what the item has left, so a finished item asks for 0 bytes. The loop then does
  // nothing, the call fails and closes the item, and the next call starts over.
  const std::uint32_t wanted = std::min(length, s.uncompressed_left);
  std::uint32_t done = 0;
  bool end = false;
  bool failed = false;
  bool wrong_password = false;
  while (done < wanted && !end && !failed) {
    if (s.input_available == 0 && s.compressed_left > 0) {
      const std::size_t count = std::min<std::size_t>(ZipItemStream::kBufferSize, s.compressed_left);
      // Refills at most 16 KiB, and only once the buffer has been used up.
      if (!SeekArchive(s.data_position) || source_->Read(s.buffer.data(), count) != count) {
        failed = true;
        break;
      }
      if (s.encrypted) {
        for (std::size_t i = 0; i < count; ++i) {
          // Each byte is decrypted first, and the keys are then updated with the plain byte; the
          // other order would put the keystream out of step.
          s.buffer[i] ^= KeyStreamByte(s.keys);
          UpdateKeys(s.keys, s.buffer[i]);
        }
      }
      s.data_position += count;
      s.compressed_left -= static_cast<std::uint32_t>(count);
      s.input_offset = 0;
      s.input_available = count;
    }
    // The encryption header is not part of the item's data.
    while (s.header_left > 0 && s.input_available > 0) {
      const std::uint8_t byte = s.buffer[s.input_offset++];
      --s.input_available;
      if (--s.header_left == 0 && byte != s.check_byte) wrong_password = failed = true;
    }
    if (failed) break;
    if (s.header_left > 0) {
      // A header still unfinished with no compressed bytes left can never complete.
      failed = s.compressed_left == 0;
      continue;
    }
    std::uint32_t produced = 0;
    if (s.method == 0) {
      // Stored data that ends before its size would make no progress.
      if (s.input_available == 0) {
        failed = true;
        break;
      }
      produced = static_cast<std::uint32_t>(std::min<std::size_t>(wanted - done, s.input_available));
      std::memcpy(out + done, &s.buffer[s.input_offset], produced);
      s.input_offset += produced;
      s.input_available -= produced;
      // Example: a 40,000-byte stored item read with a 16,384-byte buffer gives kZipMore twice,
      // then kZipOk with 7,232 bytes.
      end = s.uncompressed_left == produced;
    } else {
      s.inflater.next_in = s.buffer.data() + s.input_offset;
      s.inflater.avail_in = static_cast<uInt>(s.input_available);
      s.inflater.next_out = out + done;
      s.inflater.avail_out = wanted - done;
      const int result = inflate(&s.inflater, Z_SYNC_FLUSH);
      // inflate's leftover counters show how much input it took and how much output it wrote.
      s.input_offset += s.input_available - s.inflater.avail_in;
      s.input_available = s.inflater.avail_in;
      produced = (wanted - done) - s.inflater.avail_out;
      end = result == Z_STREAM_END || s.uncompressed_left == produced;
      // Anything else, Z_BUF_ERROR included, means no progress is possible.
      if (!end && result != Z_OK) failed = true;
    }
    // The running CRC covers each delivered byte.
    s.crc = static_cast<std::uint32_t>(crc32(s.crc, out + done, produced));
    done += produced;
    s.uncompressed_left = end ? 0 : s.uncompressed_left - produced;
  }
  if (end) return kZipOk;
  // A failure after some bytes were delivered still closes the item and reports failure.
  if (done == 0 || failed) {
    CloseItem();
    return wrong_password ? kZipWrongPassword : kZipReadFailed;
  }
  return kZipMore;
}

}  // namespace DuiLib
