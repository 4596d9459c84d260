/*
 * Writes zip archives byte by byte into a string. BuildZip takes the items in order and writes
 * each local header and body to the output. It collects the matching central-directory record in a
 * second buffer, then appends that directory and the end record. Deflate supplies raw deflate
 * bodies and Crc the CRC-32 of each item's plain data. Cipher encrypts header and body of items
 * that have a password. Multi-byte fields are little-endian through Put16 and Put32.
 */
#include "tests/ui/support/zip_builder.h"

#include <zlib.h>

#include <stdexcept>

namespace kelvars_test {
namespace {

// Low byte first; bits above 16 are dropped.
void Put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

std::uint32_t Crc(const std::string& data) {
  return static_cast<std::uint32_t>(
      crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// The traditional zip cipher, written out from its published description.
struct Cipher {
  // Every item gets a fresh Cipher, so the keys start here and are then run over that item's
  // password.
  std::uint32_t k0 = 0x12345678, k1 = 0x23456789, k2 = 0x34567890;
  static std::uint32_t Step(std::uint32_t crc, std::uint8_t b) {
    const std::string one(1, static_cast<char>(b));
    // crc32() pre- and post-inverts; the cipher uses the raw table step.
    return ~static_cast<std::uint32_t>(crc32(~crc, reinterpret_cast<const Bytef*>(one.data()), 1));
  }
  // k1 takes the low byte of the new k0 and k2 the top byte of the new k1, so the three steps must
  // run in this order.
  void Update(std::uint8_t b) {
    k0 = Step(k0, b);
    k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
    k2 = Step(k2, static_cast<std::uint8_t>(k1 >> 24));
  }
  // The keystream byte comes from k2 before the update, and the keys then advance on the plain
  // byte, not the cipher byte.
  std::uint8_t Encrypt(std::uint8_t plain) {
    const std::uint32_t t = (k2 & 0xFFFF) | 2;
    const auto c = static_cast<std::uint8_t>(plain ^ ((t * (t ^ 1)) >> 8));
    Update(plain);
    return c;
  }
};

}  // namespace

std::string Deflate(const std::string& data) {
  z_stream z{};
  // Negative window bits give raw deflate without zlib header or checksum, as zip bodies hold;
  // level 9.
  if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
  // deflateBound makes out large enough for one Z_FINISH call to complete. Any other result
  // throws, after deflateEnd has freed the stream.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int r = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (r != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

std::string BuildZip(const ZipSpec& spec) {
  std::string out = spec.prefix;
  std::string central;
  for (const ZipItemSpec& item : spec.items) {
    const std::uint32_t crc = Crc(item.data);
    // Method 8 deflates; any other value stores the data as is, whatever the method field then
    // says.
    std::string body = item.method == 8 ? Deflate(item.data) : item.data;
    std::uint16_t flags = 0;
    // An encrypted item sets flag bit 0, primes the keys with the password, and encrypts a 12-byte
    // header ahead of the body. That header is 11 filler bytes and the CRC's top byte, and the
    // compressed size written below includes those 12 bytes.
    if (!item.password.empty()) {
      flags |= 1;
      Cipher cipher;
      for (const char c : item.password) cipher.Update(static_cast<std::uint8_t>(c));
      std::string header(11, '\x5A');
      header += static_cast<char>(crc >> 24);
      std::string encrypted;
      for (const char c : header + body) encrypted += static_cast<char>(cipher.Encrypt(static_cast<std::uint8_t>(c)));
      body = encrypted;
    }
    // A declared size replaces the data's length in both headers, so a test can make them
    // disagree.
    const std::uint32_t size = item.uncompressed_size.value_or(static_cast<std::uint32_t>(item.data.size()));
    // Offsets count from the end of the prefix, so bytes before the archive do not shift the
    // recorded offsets.
    const auto local_offset = static_cast<std::uint32_t>(out.size() - spec.prefix.size());

    Put32(out, 0x04034b50);
    Put16(out, 20);
    Put16(out, flags);
    // The local header may carry another method than the central record below.
    Put16(out, item.local_method.value_or(item.method));
    Put32(out, item.dos_date_time);
    Put32(out, crc);
    Put32(out, static_cast<std::uint32_t>(body.size()));
    Put32(out, size);
    Put16(out, static_cast<std::uint32_t>(item.name.size()));
    Put16(out, static_cast<std::uint32_t>(item.local_extra.size()));
    // The local extra field appears only here; the central record declares no extra.
    out += item.name + item.local_extra + body;

    Put32(central, 0x02014b50);
    Put16(central, item.version_made_by);
    Put16(central, 20);
    Put16(central, flags);
    Put16(central, item.method);
    Put32(central, item.dos_date_time);
    Put32(central, crc);
    Put32(central, static_cast<std::uint32_t>(body.size()));
    Put32(central, size);
    Put16(central, static_cast<std::uint32_t>(item.name.size()));
    Put16(central, 0);  // extra
    Put16(central, 0);  // comment
    Put16(central, 0);  // disk start
    Put16(central, 0);  // internal attributes
    Put32(central, item.external_attributes);
    Put32(central, local_offset);
    central += item.name;
  }
  const auto central_offset = static_cast<std::uint32_t>(out.size() - spec.prefix.size());
  out += central;
  // Truncated to 16 bits, the width of the count fields.
  const auto count = static_cast<std::uint16_t>(spec.items.size());
  Put32(out, 0x06054b50);
  Put16(out, spec.disk);
  Put16(out, 0);
  // A test can set the per-disk count apart from the total.
  Put16(out, spec.entries_on_disk.value_or(count));
  Put16(out, count);
  Put32(out, static_cast<std::uint32_t>(central.size()));
  Put32(out, central_offset);
  Put16(out, static_cast<std::uint32_t>(spec.comment.size()));
  out += spec.comment;
  return out;
}

}  // namespace kelvars_test
