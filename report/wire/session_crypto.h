// The upload's encryption: one session key per process (16 characters, the
// AES-128 key and also the CBC initialisation vector), sent RSA-encrypted
// (PKCS#1 v1.5) and base64-encoded as the header entry "pel_key"; the body
// is gzip-compressed, PKCS#7-padded and AES-128-CBC encrypted under it, and
// replies come back the same way.
//
// The collector's public key is a build input (KELVARS_COLLECTOR_PUBLIC_KEY;
// by default a test key pair made at configure time). The default pair
// (kDefaultSessionKey and its encrypted form, computed from the public key
// in use when the project is configured) stands in when a fresh key cannot
// be made, so the collector can still read the uploads.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace Pellix {

inline constexpr char kDefaultSessionKey[] = "3e91c07a5d2b84f6";
// Replies are small; a body that inflates beyond this is refused.
inline constexpr std::size_t kMaxInflatedReply = 16 * 1024 * 1024;

struct SessionKeyPair {
  std::string key;            // 16 characters
  std::string encrypted_key;  // 172 characters of base64
};

// The process's pair, made on first use (a fresh random key of 16 upper-case
// hexadecimal digits when it can be encrypted, else the default pair) and
// never changed afterwards. Thread-safe.
const SessionKeyPair& GetSessionKeyPair();

// The collector's public key (PEM) and the default encrypted session key
// that belongs to it.
std::string_view CollectorPublicKeyPem();
std::string_view DefaultEncryptedSessionKey();

// RSA-encrypts text with a PEM public key (PKCS#1 v1.5) and base64-encodes
// it; empty when the key cannot be read or the encryption fails.
std::string EncryptWithPublicKey(std::string_view pem, std::string_view text);

// gzip (default level, window bits 31, memory level 8), PKCS#7 padding to 16,
// AES-128-CBC under key (key and IV); nothing on failure.
std::optional<std::string> CompressAndEncrypt(std::string_view plain, std::string_view key);
std::optional<std::string> CompressAndEncrypt(std::string_view plain);
// The reverse: AES-128-CBC decryption (the padding is left on), then gunzip
// up to the end of the gzip stream. A body whose length is not a multiple of
// 16 is not decryptable; an empty body gives an empty result.
std::optional<std::string> DecryptAndDecompress(std::string_view encrypted, std::string_view key);
std::optional<std::string> DecryptAndDecompress(std::string_view encrypted);

}  // namespace Pellix
