#include "transfer/teemo/hash.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <fmt/format.h>

#include "os/base/text.h"
#include "platform/text_utils.h"
#include "transfer/teemo/internal.h"

namespace teemo {
namespace {

bool Stopped(Options* options) { return options && stop_set(options); }

// Reads the stream from its start in 1024-byte pieces into update(); the
// stop events are looked at between pieces.
template <class Update>
Result ReadAll(FILE* stream, Options* options, Update update) {
  if (!stream) return CALCULATE_HASH_FAILED;
  if (std::fseek(stream, 0, SEEK_SET) != 0) return CALCULATE_HASH_FAILED;
  unsigned char buf[1024] = {};
  for (;;) {
    std::size_t n = std::fread(buf, 1, sizeof buf, stream);
    if (n == 0) break;
    if (Stopped(options)) return CANCELED;
    update(buf, n);
  }
  if (std::ferror(stream)) return CALCULATE_HASH_FAILED;
  return SUCCESSED;
}

Result EvpDigest(FILE* stream, Options* options, const EVP_MD* md, std::string& out) {
  if (!stream) return CALCULATE_HASH_FAILED;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (!ctx || EVP_DigestInit_ex(ctx, md, nullptr) != 1) {
    EVP_MD_CTX_free(ctx);
    return CALCULATE_HASH_FAILED;
  }
  Result r = ReadAll(stream, options, [&](const unsigned char* d, std::size_t n) { EVP_DigestUpdate(ctx, d, n); });
  if (r == SUCCESSED) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    if (EVP_DigestFinal_ex(ctx, digest, &len) == 1) out = os::ToLowerA(BytesToHexUpper(digest, len));
    else r = CALCULATE_HASH_FAILED;
  }
  EVP_MD_CTX_free(ctx);
  return r;
}

Result Crc32(FILE* stream, Options* options, std::string& out) {
  uLong crc = crc32(0L, Z_NULL, 0);
  Result r = ReadAll(stream, options, [&](const unsigned char* d, std::size_t n) {
    crc = crc32(crc, d, static_cast<uInt>(n));
  });
  if (r == SUCCESSED) out = fmt::format("{:08x}", static_cast<std::uint32_t>(crc));
  return r;
}

template <class Fn>
Result ByPath(const std::string& path, Options* options, std::string& out, Fn fn) {
  FILE* f = open_file(path, "rb");
  if (!f) return CALCULATE_HASH_FAILED;
  std::string text;
  Result r = fn(f, options, text);
  std::fclose(f);
  if (r == SUCCESSED) out = text;
  return r;
}

}  // namespace

FILE* open_file(const std::string& path, const char* mode) {
  if (path.empty() || !mode || !*mode) return nullptr;
  auto host = host_path(path);
  if (host.empty()) return nullptr;
  return std::fopen(host.c_str(), mode);
}

Result HashStreamMd5(FILE* s, Options* o, std::string& out) { return EvpDigest(s, o, EVP_md5(), out); }
Result HashStreamSha1(FILE* s, Options* o, std::string& out) { return EvpDigest(s, o, EVP_sha1(), out); }
Result HashStreamSha256(FILE* s, Options* o, std::string& out) { return EvpDigest(s, o, EVP_sha256(), out); }
Result HashStreamCrc32(FILE* s, Options* o, std::string& out) { return Crc32(s, o, out); }
Result HashFileMd5(const std::string& p, Options* o, std::string& out) { return ByPath(p, o, out, HashStreamMd5); }
Result HashFileSha1(const std::string& p, Options* o, std::string& out) { return ByPath(p, o, out, HashStreamSha1); }
Result HashFileSha256(const std::string& p, Options* o, std::string& out) {
  return ByPath(p, o, out, HashStreamSha256);
}
Result HashFileCrc32(const std::string& p, Options* o, std::string& out) { return ByPath(p, o, out, HashStreamCrc32); }

}  // namespace teemo
