// Result codes and type codes of the analytics upload's tagged binary
// format. Every codec and package operation returns one of the result codes
// and throws nothing.
#pragma once
#include <cstdint>

namespace Pellix {

inline constexpr int kWireOk = 0;
// Key not found (map lookup only).
inline constexpr int kWireNotFound = -1;
// Malformed input; the stream's last error text says why.
inline constexpr int kWireMalformed = -3;
// Bad argument (missing buffer, negative size) or memory exhausted.
inline constexpr int kWireBadArgument = -5;
// An optional field is absent (between lookup and read; never returned by a
// read operation).
inline constexpr int kWireAbsent = -6;

// The type code in the low four bits of a field head.
enum class WireType : std::uint8_t {
  kChar = 0,
  kShort = 1,
  kInt32 = 2,
  kInt64 = 3,
  kFixed4 = 4,       // only skipped
  kFixed8 = 5,       // only skipped
  kShortString = 6,  // 1-byte length, bytes
  kLongString = 7,   // 4-byte length, bytes
  kMap = 8,          // count (tag 0), then key (tag 0) / value (tag 1) pairs
  kList = 9,         // count (tag 0), then elements (tag 0)
  kStructStart = 10,
  kStructEnd = 11,  // the single byte 0x0B
  kZero = 12,       // an integer or boolean of value 0
  kByteList = 13,   // inner head 0x00, length (tag 0), raw bytes
};

}  // namespace Pellix
