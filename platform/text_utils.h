// MD5 digests and the config-value cipher (text conversions are os/base/text.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// RFC 1321 MD5.
class Md5Context {
 public:
  Md5Context();
  void Update(const void* data, std::uint32_t length);
  // Writes the 16-byte digest and clears the context.
  void Final(unsigned char out[16]);

 private:
  void Transform(const unsigned char block[64]);

  std::uint32_t state_[4];
  std::uint32_t count_[2];  // message length in bits, low word first
  unsigned char buffer_[64];
};

// Upper-case hexadecimal text of bytes.
std::string BytesToHexUpper(const unsigned char* bytes, std::size_t length);
// Upper-case MD5 text of a memory block; a negative length counts as empty.
std::string ComputeMd5Hex(const void* data, std::int32_t length);
// Upper-case MD5 text of a file (Windows path), or "null" when the file cannot
// be opened or read to its end.
std::string ComputeFileMd5Hex(std::wstring_view path);

// XXTEA with a 16-byte key taken from key_text (see the cipher format).
std::optional<std::vector<unsigned char>> XxteaEncrypt(const void* data, std::size_t length, std::string_view key_text);
std::optional<std::vector<unsigned char>> XxteaDecrypt(const void* data, std::size_t length, std::string_view key_text);
// Base64 of the XXTEA cipher text; empty for empty input.
std::string EncryptStringToBase64(std::string_view key_text, std::string_view plaintext);
// The plaintext (binary-safe), or empty for malformed input.
std::string DecryptStringFromBase64(std::string_view key_text, std::string_view base64_text);

// Standard base64 helpers used by the cipher.
std::string Base64Encode(const void* data, std::size_t length);
// Strict decoding: nothing for a bad length, bad characters or bad padding.
std::optional<std::string> Base64Decode(std::string_view text);
