/*
 * Decodes a disk's serial, model and revision from two kinds of raw buffer, and finds the first
 * drive that gives them. ReadDiskIdentity first asks drives 0 to 15 for IDENTIFY data. Only when
 * none of them answers does it walk the same drives again for storage descriptors. IdentifyText
 * undoes the byte exchange inside IDENTIFY words. DecodeDescriptorText cuts a zero-terminated text
 * at a descriptor offset, tries FromHex, falls back to plain printable text, then swaps and trims.
 * Every read is bounded by the span, so a short buffer only shortens the texts.
 */
#include "report/device_id/disk_identity.h"

#include <algorithm>
#include <vector>

#include "os/probes/disk_identity.h"

namespace RVMacID {
namespace {

constexpr int kDiskDriveCount = 16;
// The hexadecimal and the plain decoding share this cap, so a descriptor text never exceeds 255
// characters before swapping.
constexpr std::size_t kMaxDescriptorText = 255;

bool IsPrintable(std::uint8_t c) { return c >= 0x20 && c <= 0x7E; }

bool IsAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The value of a half-byte character (a blank counts as 0); -1 for others.
int HalfByte(std::uint8_t c) {
  // A blank counts as digit 0, so a blank-padded hexadecimal text still decodes; upper-case
  // letters are folded to lower case before the range test.
  if (c == ' ') return 0;
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') c = static_cast<std::uint8_t>(c - 'A' + 'a');
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes the characters spell as hexadecimal, up to the first zero byte;
// nothing when a character is no digit or a byte is not printable.
std::optional<std::string> FromHex(std::span<const std::uint8_t> chars) {
  std::string out;
  bool ended = false;
  // Steps over pairs of digits. After a zero byte ends the text, the remaining pairs are still
  // checked, so a non-digit or an unprintable byte anywhere rejects the whole hexadecimal reading.
  // An empty span gives an empty text, not nothing.
  for (std::size_t i = 0; i < chars.size(); i += 2) {
    const int high = HalfByte(chars[i]);
    if (high < 0) return std::nullopt;
    if (i + 1 == chars.size()) break;  // a lone last digit makes no byte
    const int low = HalfByte(chars[i + 1]);
    if (low < 0) return std::nullopt;
    const auto byte = static_cast<std::uint8_t>(high * 16 + low);
    // Example: "4101" makes 0x41 and then 0x01, which is neither zero nor printable, so the
    // characters are not read as hexadecimal.
    if (byte != 0 && !IsPrintable(byte)) return std::nullopt;
    ended = ended || byte == 0;
    if (!ended && out.size() < kMaxDescriptorText) out += static_cast<char>(byte);
  }
  return out;
}

std::string TrimTrailingBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::uint32_t Dword(std::span<const std::uint8_t> buffer, std::size_t at) {
  return static_cast<std::uint32_t>(buffer[at]) | static_cast<std::uint32_t>(buffer[at + 1]) << 8 |
         static_cast<std::uint32_t>(buffer[at + 2]) << 16 | static_cast<std::uint32_t>(buffer[at + 3]) << 24;
}

template <typename Source>
std::optional<DiskIdentity> FirstDrive(Source source) {
  for (int drive = 0; drive < kDiskDriveCount; ++drive) {
    if (auto id = source(drive)) return id;
  }
  return std::nullopt;
}

}  // namespace

std::string IdentifyText(std::span<const std::uint8_t> identify, int first_word, int last_word) {
  std::string text;
  for (int word = first_word; word <= last_word; ++word) {
    if (word < 0) continue;
    const std::size_t low = 2 * static_cast<std::size_t>(word);
    // Word w sits at bytes 2w and 2w+1. The loop stops at the first word whose high byte would lie
    // past the end; negative words are skipped, not clamped.
    if (low + 1 >= identify.size()) break;
    // Taking the high byte first undoes the drive's pair exchange: bytes 53 33 of word 10 give
    // "S3".
    text += static_cast<char>(identify[low + 1]);
    text += static_cast<char>(identify[low]);
  }
  return TrimTrailingBlanks(std::move(text));
}

std::string DecodeDescriptorText(std::span<const std::uint8_t> descriptor, std::int64_t offset, bool swap) {
  // Dword offsets are unsigned, so the lower test rejects only 0; the upper test keeps subspan
  // inside the buffer.
  if (offset <= 0 || static_cast<std::uint64_t>(offset) >= descriptor.size()) return {};
  std::span<const std::uint8_t> chars = descriptor.subspan(static_cast<std::size_t>(offset));
  // Without a zero byte, the text runs to the buffer's end.
  chars = chars.first(std::find(chars.begin(), chars.end(), 0) - chars.begin());

  std::string text;
  // Hexadecimal is tried first, so a text made only of digits, such as "4142", becomes "AB" even
  // when it was meant literally.
  if (auto hex = FromHex(chars)) {
    text = std::move(*hex);
  } else if (std::all_of(chars.begin(), chars.end(), IsPrintable)) {
    text.assign(chars.begin(), chars.begin() + std::min(chars.size(), kMaxDescriptorText));
  }
  if (swap && !text.empty()) {
    // Pairs are exchanged first, then an odd last character is dropped: "BADCE" becomes "ABCDE",
    // then "ABCD".
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) std::swap(text[i], text[i + 1]);
    if (text.size() % 2 != 0) text.pop_back();
  }
  text = TrimTrailingBlanks(std::move(text));
  // A text of only blanks is already empty here; find_first_not_of then gives npos, and the min
  // turns it into an empty substring.
  return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

DiskIdentity DiskIdentityFromIdentifyData(std::span<const std::uint8_t> identify) {
  // Word ranges: serial 10-19 (20 characters), revision 23-26 (8 characters), model 27-46 (40
  // characters).
  return {IdentifyText(identify, 10, 19), IdentifyText(identify, 27, 46), IdentifyText(identify, 23, 26)};
}

std::optional<DiskIdentity> DiskIdentityFromDescriptor(std::span<const std::uint8_t> descriptor) {
  // 28 bytes reach the last offset field, the four bytes at 24.
  if (descriptor.size() < 28) return std::nullopt;
  DiskIdentity id;
  id.serial = DecodeDescriptorText(descriptor, Dword(descriptor, 24), true);
  id.model = DecodeDescriptorText(descriptor, Dword(descriptor, 16), false);
  id.revision = DecodeDescriptorText(descriptor, Dword(descriptor, 20), false);
  // A serial counts when its first or its twentieth character is a letter or digit. Otherwise this
  // drive gives nothing and the next drive is asked.
  const bool named = (!id.serial.empty() && IsAlnum(id.serial[0])) || (id.serial.size() > 19 && IsAlnum(id.serial[19]));
  if (!named) return std::nullopt;
  return id;
}

std::optional<DiskIdentity> ReadDiskIdentity() {
  // DiskIdentityFromIdentifyData never fails, so the first drive that returns any IDENTIFY data
  // wins, even when its texts are empty.
  if (auto id = FirstDrive([](int drive) -> std::optional<DiskIdentity> {
        const auto data = os::QueryDiskIdentifyData(drive);
        if (!data) return std::nullopt;
        return DiskIdentityFromIdentifyData(*data);
      }))
    return id;
  return FirstDrive([](int drive) -> std::optional<DiskIdentity> {
    const auto descriptor = os::QueryStorageDeviceDescriptor(drive);
    return descriptor ? DiskIdentityFromDescriptor(*descriptor) : std::nullopt;
  });
}

}  // namespace RVMacID
