/*
 * Implements MD5 over memory and files, an XXTEA block cipher that appends the plaintext length,
 * and strict base64. EncryptStringToBase64 chains XxteaEncrypt into Base64Encode.
 * DecryptStringFromBase64 reverses it through Base64Decode and XxteaDecrypt, which checks the
 * stored length. Both return empty text on every failure.
 */
#include "platform/text_utils.h"

#include <cstring>

#include "os/base/text.h"
#include "os/file/file.h"

// ---------------------------------------------------------------- MD5

namespace {
constexpr std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) | (~x & z); }
constexpr std::uint32_t G(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & z) | (y & ~z); }
constexpr std::uint32_t H(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }
constexpr std::uint32_t I(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); }
// Callers pass n only from kS, between 4 and 23, so neither shift reaches 32.
constexpr std::uint32_t Rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Per-step additive constants, followed by the per-step rotation amounts, indexed by step 0..63.
constexpr std::uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kS[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                        14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                        4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};
}  // namespace

Md5Context::Md5Context() {
  state_[0] = 0x67452301;
  state_[1] = 0xefcdab89;
  state_[2] = 0x98badcfe;
  state_[3] = 0x10325476;
  count_[0] = count_[1] = 0;
  std::memset(buffer_, 0, sizeof buffer_);
}

void Md5Context::Transform(const unsigned char block[64]) {
  std::uint32_t x[16];
  // Message words are assembled little-endian from the bytes, so the result does not depend on the
  // host's byte order.
  for (int i = 0; i < 16; ++i)
    x[i] = std::uint32_t(block[4 * i]) | (std::uint32_t(block[4 * i + 1]) << 8) |
           (std::uint32_t(block[4 * i + 2]) << 16) | (std::uint32_t(block[4 * i + 3]) << 24);
  std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (int i = 0; i < 64; ++i) {
    std::uint32_t f;
    int g;
    // Each 16-step round has its own mixing function and message-word order; for example, step 17
    // uses G with word (5*17+1)%16 = 6.
    if (i < 16) {
      f = F(b, c, d);
      g = i;
    } else if (i < 32) {
      f = G(b, c, d);
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = H(b, c, d);
      g = (3 * i + 5) % 16;
    } else {
      f = I(b, c, d);
      g = (7 * i) % 16;
    }
    // Rotates the four working words, with only b taking the newly mixed value.
    std::uint32_t tmp = d;
    d = c;
    c = b;
    b = b + Rotl(a + f + kT[i] + x[g], kS[i]);
    a = tmp;
  }
  // Adds the block's result to the chaining state carried from earlier blocks.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

void Md5Context::Update(const void* data, std::uint32_t length) {
  const auto* in = static_cast<const unsigned char*>(data);
  // index is the number of bytes already buffered, modulo 64; count_ holds bits.
  std::uint32_t index = (count_[0] >> 3) & 0x3F;
  std::uint32_t old = count_[0];
  // length << 3 drops length's top three bits; length >> 29 adds them to the high word, and the
  // wrap check carries out of the low word. For example, length 0x20000000 gives 0 in the low part
  // and 1 in the high word.
  count_[0] += length << 3;
  if (count_[0] < old) ++count_[1];
  count_[1] += length >> 29;
  std::uint32_t part = 64 - index;
  std::uint32_t i = 0;
  // For example, with index 60 and length 100: part is 4, the filled buffer is transformed, bytes
  // 4..67 go through Transform directly, and the remaining 32 bytes are buffered.
  if (length >= part) {
    std::memcpy(buffer_ + index, in, part);
    Transform(buffer_);
    for (i = part; i + 63 < length; i += 64) Transform(in + i);
    index = 0;
  }
  std::memcpy(buffer_ + index, in + i, length - i);
}

void Md5Context::Final(unsigned char out[16]) {
  // The bit count is captured before padding, because the padding's own Update calls raise count_.
  unsigned char bits[8];
  for (int i = 0; i < 4; ++i) {
    bits[i] = static_cast<unsigned char>(count_[0] >> (8 * i));
    bits[4 + i] = static_cast<unsigned char>(count_[1] >> (8 * i));
  }
  static const unsigned char kPadding[64] = {0x80};
  std::uint32_t index = (count_[0] >> 3) & 0x3F;
  // Padding brings the buffered length to 56 mod 64, leaving 8 bytes for the count; for example,
  // index 60 gets 60 bytes of padding (60 + 60 = 120, which is 56 mod 64).
  std::uint32_t pad = index < 56 ? 56 - index : 120 - index;
  Update(kPadding, pad);
  Update(bits, 8);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<unsigned char>(state_[i] >> (8 * j));
  *this = Md5Context();
  std::memset(state_, 0, sizeof state_);
}

std::string BytesToHexUpper(const unsigned char* bytes, std::size_t length) {
  static const char kHex[] = "0123456789ABCDEF";
  // Two characters per byte: the high nibble first.
  std::string out(length * 2, '0');
  for (std::size_t i = 0; i < length; ++i) {
    out[2 * i] = kHex[bytes[i] >> 4];
    out[2 * i + 1] = kHex[bytes[i] & 0x0F];
  }
  return out;
}

std::string ComputeMd5Hex(const void* data, std::int32_t length) {
  Md5Context ctx;
  // A null pointer or a length of 0 or less gives the digest of the empty message.
  if (length > 0 && data) ctx.Update(data, static_cast<std::uint32_t>(length));
  unsigned char digest[16];
  ctx.Final(digest);
  return BytesToHexUpper(digest, 16);
}

std::string ComputeFileMd5Hex(std::wstring_view path) {
  // The path goes through the file service, never a lossy narrow form, so
  // names in any script open.
  os::ScopedHandle file(os::CreateFileW(path, os::GENERIC_READ, os::FILE_SHARE_READ | os::FILE_SHARE_WRITE, nullptr,
                                        os::OPEN_EXISTING, 0));
  // Failures return the literal text "null", never empty text or a partial digest.
  if (!file) return "null";
  Md5Context ctx;
  std::vector<unsigned char> buf(65536);
  for (;;) {
    os::DWORD n = 0;
    // A read error (not end of file) must not pass for a complete digest.
    if (!os::ReadFile(file.get(), buf.data(), static_cast<os::DWORD>(buf.size()), &n)) return "null";
    // A successful read of 0 bytes marks the end of the file.
    if (n == 0) break;
    ctx.Update(buf.data(), n);
  }
  unsigned char digest[16];
  ctx.Final(digest);
  return BytesToHexUpper(digest, 16);
}

// ---------------------------------------------------------------- XXTEA

namespace {

void KeyWords(std::string_view key_text, std::uint32_t key[4]) {
  // The key is the first 16 bytes of key_text, stopping at a NUL, with the rest zero. For example,
  // "abc" gives key[0] = 'a' | 'b' << 8 | 'c' << 16 and three zero words.
  unsigned char k[16] = {0};
  for (std::size_t i = 0; i < 16 && i < key_text.size(); ++i) {
    if (key_text[i] == '\0') break;
    k[i] = static_cast<unsigned char>(key_text[i]);
  }
  for (int i = 0; i < 4; ++i)
    key[i] = std::uint32_t(k[4 * i]) | (std::uint32_t(k[4 * i + 1]) << 8) | (std::uint32_t(k[4 * i + 2]) << 16) |
             (std::uint32_t(k[4 * i + 3]) << 24);
}

std::vector<std::uint32_t> ToWords(const unsigned char* data, std::size_t length) {
  // A trailing partial word is filled with zero bytes.
  std::vector<std::uint32_t> w((length + 3) / 4, 0);
  for (std::size_t i = 0; i < length; ++i) w[i / 4] |= std::uint32_t(data[i]) << (8 * (i % 4));
  return w;
}

constexpr std::uint32_t kDelta = 0x9E3779B9;

std::uint32_t Mx(std::uint32_t sum, std::uint32_t y, std::uint32_t z, std::size_t p, std::uint32_t e,
                 const std::uint32_t k[4]) {
  return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
}

void EncryptWords(std::vector<std::uint32_t>& v, const std::uint32_t k[4]) {
  const std::size_t n = v.size();
  // Rounds shrink as blocks grow: 2 words give 32 rounds, and 53 or more words give 6.
  std::uint32_t rounds = 6 + 52 / static_cast<std::uint32_t>(n);
  // z starts as the last word because the words form a ring: the first word's left neighbour is
  // the last.
  std::uint32_t sum = 0, z = v[n - 1], y;
  while (rounds-- > 0) {
    sum += kDelta;
    std::uint32_t e = (sum >> 2) & 3;
    std::size_t p;
    for (p = 0; p < n - 1; ++p) {
      y = v[p + 1];
      z = v[p] += Mx(sum, y, z, p, e, k);
    }
    y = v[0];
    z = v[n - 1] += Mx(sum, y, z, p, e, k);
  }
}

void DecryptWords(std::vector<std::uint32_t>& v, const std::uint32_t k[4]) {
  const std::size_t n = v.size();
  std::uint32_t rounds = 6 + 52 / static_cast<std::uint32_t>(n);
  // sum starts at rounds * kDelta (mod 2^32), the value encryption ended on, and steps back by
  // kDelta each round.
  std::uint32_t sum = rounds * kDelta, y = v[0], z;
  while (rounds-- > 0) {
    std::uint32_t e = (sum >> 2) & 3;
    std::size_t p;
    // Undoes the words in the reverse of encryption's order, finishing with v[0], whose left
    // neighbour is the last word.
    for (p = n - 1; p > 0; --p) {
      z = v[p - 1];
      y = v[p] -= Mx(sum, y, z, p, e, k);
    }
    z = v[n - 1];
    y = v[0] -= Mx(sum, y, z, p, e, k);
    sum -= kDelta;
  }
}

}  // namespace

std::optional<std::vector<unsigned char>> XxteaEncrypt(const void* data, std::size_t length,
                                                       std::string_view key_text) {
  // The upper bound keeps the length within the 32-bit length word. The appended word makes n at
  // least 2, so the ring always has two words.
  if (length == 0 || !data || length > 0xFFFFFFF0u) return std::nullopt;
  std::uint32_t key[4];
  KeyWords(key_text, key);
  auto v = ToWords(static_cast<const unsigned char*>(data), length);
  // The stored length lets decryption drop the zero bytes that pad the last data word.
  v.push_back(static_cast<std::uint32_t>(length));
  EncryptWords(v, key);
  std::vector<unsigned char> out(v.size() * 4);
  for (std::size_t i = 0; i < v.size(); ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<unsigned char>(v[i] >> (8 * j));
  return out;
}

std::optional<std::vector<unsigned char>> XxteaDecrypt(const void* data, std::size_t length,
                                                       std::string_view key_text) {
  if (length == 0 || !data) return std::nullopt;
  auto v = ToWords(static_cast<const unsigned char*>(data), length);
  // At least one data word and the length word are required.
  if (v.size() < 2) return std::nullopt;
  std::uint32_t key[4];
  KeyWords(key_text, key);
  DecryptWords(v, key);
  std::size_t m = 4 * (v.size() - 1);
  std::size_t len = v.back();
  // The stored length must fit the data words, with at most 3 padding bytes; for example, 3 words
  // give m = 8, and only lengths 5 to 8 are accepted.
  if (len + 3 < m || len > m) return std::nullopt;
  std::vector<unsigned char> out(len);
  for (std::size_t i = 0; i < len; ++i) out[i] = static_cast<unsigned char>(v[i / 4] >> (8 * (i % 4)));
  return out;
}

// ---------------------------------------------------------------- base64

namespace {
constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Returns -1 for every character outside the alphabet, '=' included; the caller handles '=' before
// calling this.
int B64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::string Base64Encode(const void* data, std::size_t length) {
  const auto* p = static_cast<const unsigned char*>(data);
  std::string out;
  out.reserve((length + 2) / 3 * 4);
  // Each 3 input bytes become 4 characters, and a short final group is completed with '='; for
  // example, 4 bytes give 8 characters ending in "==".
  for (std::size_t i = 0; i < length; i += 3) {
    std::uint32_t v = std::uint32_t(p[i]) << 16;
    if (i + 1 < length) v |= std::uint32_t(p[i + 1]) << 8;
    if (i + 2 < length) v |= p[i + 2];
    out.push_back(kB64[(v >> 18) & 63]);
    out.push_back(kB64[(v >> 12) & 63]);
    out.push_back(i + 1 < length ? kB64[(v >> 6) & 63] : '=');
    out.push_back(i + 2 < length ? kB64[v & 63] : '=');
  }
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  // Only whole groups of 4 characters are accepted.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int pad = 0;
    for (int j = 0; j < 4; ++j) {
      char c = text[i + j];
      if (c == '=') {
        // Padding only in the last group's third and fourth places.
        if (!last || j < 2 || (j == 2 && text[i + 3] != '=')) return std::nullopt;
        v[j] = 0;
        ++pad;
      } else {
        if (pad) return std::nullopt;
        v[j] = B64Value(c);
        if (v[j] < 0) return std::nullopt;
      }
    }
    std::uint32_t w =
        (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12) | (std::uint32_t(v[2]) << 6) | std::uint32_t(v[3]);
    out.push_back(static_cast<char>(w >> 16));
    // A group ending in one '=' yields two bytes; a group ending in two yields one.
    if (pad < 2) out.push_back(static_cast<char>((w >> 8) & 0xFF));
    if (pad < 1) out.push_back(static_cast<char>(w & 0xFF));
  }
  return out;
}

std::string EncryptStringToBase64(std::string_view key_text, std::string_view plaintext) {
  // Empty plaintext gives empty text, the same value returned on failure.
  if (plaintext.empty()) return {};
  auto cipher = XxteaEncrypt(plaintext.data(), plaintext.size(), key_text);
  if (!cipher) return {};
  return Base64Encode(cipher->data(), cipher->size());
}

std::string DecryptStringFromBase64(std::string_view key_text, std::string_view base64_text) {
  // Input is cut at its first NUL, so text taken from a fixed buffer decodes only up to its
  // terminator.
  if (auto nul = base64_text.find('\0'); nul != std::string_view::npos) base64_text = base64_text.substr(0, nul);
  if (base64_text.empty()) return {};
  auto bytes = Base64Decode(base64_text);
  if (!bytes || bytes->empty()) return {};
  auto plain = XxteaDecrypt(bytes->data(), bytes->size(), key_text);
  if (!plain) return {};
  // Built from the byte range, so NUL bytes in the plaintext are kept.
  return std::string(plain->begin(), plain->end());
}
