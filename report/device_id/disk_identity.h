// The identity of a physical disk behind the device id: serial number,
// model and firmware revision, read from the drive's ATA IDENTIFY data or
// from its storage device descriptor, and the decoders of those buffers.
//
// The decoders are pure: they take the buffer as the device query gave it,
// read nothing outside it (a short or malformed buffer gives shorter or
// empty texts, never a read past its end) and never fail.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace RVMacID {

struct DiskIdentity {
  std::string serial;
  std::string model;
  std::string revision;
};

// The text of the IDENTIFY words first to last (0-based, 16-bit
// little-endian words): each word's high byte, then its low byte (the
// drive keeps each pair of characters exchanged); trailing blanks removed,
// zero bytes inside kept as characters. Words past the buffer's end are
// left out.
//   words 10..11 = "3S9Z" as 53 33 5A 39 -> "S3Z9"
std::string IdentifyText(std::span<const std::uint8_t> identify, int first_word, int last_word);

// The text at offset in a storage device descriptor:
// - an offset of 0 or less, or at or past the buffer's end: empty;
// - the characters up to the terminating zero (or the buffer's end), read
//   as hexadecimal when they all are (a blank counts as digit 0) and every
//   byte they make is zero or printable: "4142" -> "AB" (a zero byte ends
//   the text, a lone last digit is dropped); otherwise as they stand when
//   all are printable, else empty;
// - at most 255 characters;
// - with swap, the characters of each pair exchanged ("BADC" -> "ABCD"); an
//   odd last character is lost ("BADCE" -> "ABCD");
// - leading and trailing blanks removed.
std::string DecodeDescriptorText(std::span<const std::uint8_t> descriptor, std::int64_t offset, bool swap);

// Serial (words 10-19), model (27-46) and revision (23-26) of IDENTIFY data.
DiskIdentity DiskIdentityFromIdentifyData(std::span<const std::uint8_t> identify);

// Serial (swapped), model and revision at the descriptor's offset fields
// (SerialNumberOffset at byte 24, ProductIdOffset 16,
// ProductRevisionOffset 20). Nothing for a buffer shorter than those
// fields, or when neither the serial's first nor its twentieth character is
// a letter or digit.
std::optional<DiskIdentity> DiskIdentityFromDescriptor(std::span<const std::uint8_t> descriptor);

// The first drive (0 to 15) that gives its identity, asked in turn through
// its IDENTIFY data and its storage descriptor; nothing when none does.
std::optional<DiskIdentity> ReadDiskIdentity();

}  // namespace RVMacID
