// Self-checking test messages: a 16-byte header (sender tag, sequence
// number, length, checksum) and bytes derived from tag and sequence.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace shm_test {

// Sizes run from the bare 16-byte header up past 64/65 (one record) and 1016/1017 (the 1024 chunk
// bound).
inline constexpr std::size_t kSizes[] = {16, 40, 63, 64, 65, 100, 128, 1000, 1016, 1017, 3000, 20000, 70000};
inline constexpr std::size_t kSizeCount = sizeof(kSizes) / sizeof(kSizes[0]);

// The byte depends only on tag, seq and position, so the receiver can rebuild every body byte from
// the header.
inline std::uint8_t ByteAt(std::uint32_t tag, std::uint32_t seq, std::size_t j) {
  std::uint32_t x = tag * 2654435761u ^ seq * 40503u ^ static_cast<std::uint32_t>(j) * 2246822519u;
  x ^= x >> 13;
  return static_cast<std::uint8_t>(x * 3266489917u >> 24);
}

// 32-bit FNV-1a: each byte is xored in, then multiplied. n = 0 returns the start value.
inline std::uint32_t Checksum(const std::uint8_t* p, std::size_t n) {
  std::uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

// size must be at least 16, since the header fills bytes 0 to 15. The checksum also takes in tag,
// seq and length, so a changed header field fails the check.
inline std::vector<std::uint8_t> MakeMessage(std::uint32_t tag, std::uint32_t seq, std::size_t size) {
  std::vector<std::uint8_t> m(size);
  for (std::size_t j = 16; j < size; ++j) m[j] = ByteAt(tag, seq, j);
  auto len = static_cast<std::uint32_t>(size);
  std::memcpy(&m[0], &tag, 4);
  std::memcpy(&m[4], &seq, 4);
  std::memcpy(&m[8], &len, 4);
  std::uint32_t sum = Checksum(m.data() + 16, size - 16) ^ tag ^ seq ^ len;
  std::memcpy(&m[12], &sum, 4);
  return m;
}

struct Parsed {
  bool ok = false;
  std::uint32_t tag = 0;
  std::uint32_t seq = 0;
};

// Valid only when every byte is the one the sender wrote.
inline Parsed ParseMessage(const void* data, std::size_t size) {
  Parsed p;
  if (size < 16) return p;
  const auto* b = static_cast<const std::uint8_t*>(data);
  std::uint32_t len, sum;
  std::memcpy(&p.tag, b, 4);
  std::memcpy(&p.seq, b + 4, 4);
  std::memcpy(&len, b + 8, 4);
  std::memcpy(&sum, b + 12, 4);
  // The length field must equal the received size, which catches truncated or joined messages.
  if (len != size) return p;
  if ((Checksum(b + 16, size - 16) ^ p.tag ^ p.seq ^ len) != sum) return p;
  // A checksum can collide, so each byte is also compared.
  for (std::size_t j = 16; j < size; ++j) {
    if (b[j] != ByteAt(p.tag, p.seq, j)) return p;
  }
  p.ok = true;
  return p;
}

}  // namespace shm_test
