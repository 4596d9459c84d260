/*
 * Computes MD5, SHA-1, SHA-256 and CRC-32 digests of a file as lower-case hex. Each algorithm
 * feeds ReadAll, which rewinds the handle and streams it in 64 KiB pieces, checking the stop
 * events between pieces. The path forms open the file through open_file and pass the handle to the
 * matching stream form.
 */
#include "transfer/teemo/hash.h"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <vector>

#include "os/base/text.h"
#include "os/file/file.h"
#include "platform/text_utils.h"
#include "transfer/teemo/internal.h"

namespace teemo {
namespace {

// A null options pointer means there are no stop events, so hashing never cancels.
bool Stopped(Options* options) { return options && stop_set(options); }

// Reads the file from its start in 64 KiB pieces into update(); the stop
// events are looked at between pieces.
template <class Update>
Result ReadAll(os::HANDLE file, Options* options, Update update) {
  if (!file) return CALCULATE_HASH_FAILED;
  // Rewinds first so the digest covers the whole file, even when the handle was left mid-file.
  if (!os::SetFilePointerEx(file, 0, nullptr, os::FILE_BEGIN)) return CALCULATE_HASH_FAILED;
  std::vector<unsigned char> buf(64 * 1024);
  for (;;) {
    os::DWORD n = 0;
    if (!os::ReadFile(file, buf.data(), static_cast<os::DWORD>(buf.size()), &n)) return CALCULATE_HASH_FAILED;
    // Zero bytes read marks the end, and the stop check comes after it. An empty file, or a stop
    // set after the last piece was read, still ends SUCCESSED.
    if (n == 0) break;
    if (Stopped(options)) return CANCELED;
    update(buf.data(), n);
  }
  return SUCCESSED;
}

Result Md5(os::HANDLE file, Options* options, std::string& out) {
  Md5Context md5;
  Result r = ReadAll(file, options,
                     [&](const unsigned char* d, std::size_t n) { md5.Update(d, static_cast<std::uint32_t>(n)); });
  if (r != SUCCESSED) return r;
  unsigned char digest[16];
  md5.Final(digest);
  // The bytes go through the upper-case hex helper and are then lowered, so every digest here has
  // one case.
  out = os::ToLowerA(BytesToHexUpper(digest, sizeof digest));
  return r;
}

Result EvpDigest(os::HANDLE stream, Options* options, const EVP_MD* md, std::string& out) {
  if (!stream) return CALCULATE_HASH_FAILED;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // EVP_MD_CTX_free accepts null, so a failed allocation and a failed init share one cleanup.
  if (!ctx || EVP_DigestInit_ex(ctx, md, nullptr) != 1) {
    EVP_MD_CTX_free(ctx);
    return CALCULATE_HASH_FAILED;
  }
  Result r = ReadAll(stream, options, [&](const unsigned char* d, std::size_t n) { EVP_DigestUpdate(ctx, d, n); });
  // out is set only when the whole stream was read and finalised; otherwise it keeps its old
  // value.
  if (r == SUCCESSED) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    // len receives the digest size: 20 for SHA-1 and 32 for SHA-256, giving 40 or 64 hex
    // characters.
    unsigned len = 0;
    if (EVP_DigestFinal_ex(ctx, digest, &len) == 1)
      out = os::ToLowerA(BytesToHexUpper(digest, len));
    else
      r = CALCULATE_HASH_FAILED;
  }
  EVP_MD_CTX_free(ctx);
  return r;
}

Result Crc32(os::HANDLE stream, Options* options, std::string& out) {
  // crc32 with a null buffer returns the starting value, and each piece continues from the running
  // value.
  uLong crc = crc32(0L, Z_NULL, 0);
  Result r = ReadAll(stream, options,
                     [&](const unsigned char* d, std::size_t n) { crc = crc32(crc, d, static_cast<uInt>(n)); });
  // Always eight zero-padded digits; for example, a CRC of 0x1a2b prints as 00001a2b.
  if (r == SUCCESSED) out = fmt::format("{:08x}", static_cast<std::uint32_t>(crc));
  return r;
}

template <class Fn>
Result ByPath(const std::string& path, Options* options, std::string& out, Fn fn) {
  // Opened read-only, with read, write and delete sharing, so a file the downloader holds open can
  // still be hashed.
  os::ScopedHandle f = open_file(path, false);
  if (!f) return CALCULATE_HASH_FAILED;
  std::string text;
  Result r = fn(f.get(), options, text);
  if (r == SUCCESSED) out = text;
  return r;
}

}  // namespace

os::ScopedHandle open_file(const std::string& path, bool writable) {
  // An empty path gives an empty handle without touching the file system.
  if (path.empty()) return {};
  os::DWORD access = os::GENERIC_READ | (writable ? os::GENERIC_WRITE : 0);
  os::DWORD share = os::FILE_SHARE_READ | os::FILE_SHARE_WRITE | os::FILE_SHARE_DELETE;
  // OPEN_EXISTING means a missing file is never created here.
  return os::ScopedHandle(os::CreateFileW(os::Utf8ToWide(path), access, share, nullptr, os::OPEN_EXISTING, 0));
}

Result HashStreamMd5(os::HANDLE s, Options* o, std::string& out) { return Md5(s, o, out); }
Result HashStreamSha1(os::HANDLE s, Options* o, std::string& out) { return EvpDigest(s, o, EVP_sha1(), out); }
Result HashStreamSha256(os::HANDLE s, Options* o, std::string& out) { return EvpDigest(s, o, EVP_sha256(), out); }
Result HashStreamCrc32(os::HANDLE s, Options* o, std::string& out) { return Crc32(s, o, out); }
Result HashFileMd5(const std::string& p, Options* o, std::string& out) { return ByPath(p, o, out, HashStreamMd5); }
Result HashFileSha1(const std::string& p, Options* o, std::string& out) { return ByPath(p, o, out, HashStreamSha1); }
Result HashFileSha256(const std::string& p, Options* o, std::string& out) {
  return ByPath(p, o, out, HashStreamSha256);
}
Result HashFileCrc32(const std::string& p, Options* o, std::string& out) { return ByPath(p, o, out, HashStreamCrc32); }

}  // namespace teemo
