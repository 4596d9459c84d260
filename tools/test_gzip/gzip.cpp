/*
 * Compresses and decompresses whole gzip streams in memory with zlib, one pass per call, each on a
 * fresh z_stream that is ended before returning or throwing once its init has succeeded.
 */
#include "tools/test_gzip/gzip.h"

#include <zlib.h>

#include <stdexcept>

namespace test_gzip {
namespace {

// Fifteen bits of window plus 16 selects the gzip header and trailer instead of the zlib wrapper.
constexpr int kGzipWindowBits = 31;

Bytef* In(std::string_view in) { return reinterpret_cast<Bytef*>(const_cast<char*>(in.data())); }

}  // namespace

std::string Gzip(std::string_view in) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  // The bound covers the whole stream with its gzip header and trailer.
  std::string out(deflateBound(&z, static_cast<uLong>(in.size())), '\0');
  z.next_in = In(in);
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // One Z_FINISH call is enough because the buffer holds at least deflateBound bytes.
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
  return out;
}

std::string Gunzip(std::string_view in) {
  z_stream z{};
  if (inflateInit2(&z, kGzipWindowBits) != Z_OK) throw std::runtime_error("inflateInit2");
  z.next_in = In(in);
  z.avail_in = static_cast<uInt>(in.size());
  std::string out;
  int rc = Z_OK;
  while (rc == Z_OK) {
    char chunk[16384];
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - z.avail_out);
  }
  // Input that runs out mid-stream ends the loop with Z_BUF_ERROR, and input left over after
  // Z_STREAM_END means trailing bytes; both throw.
  const bool exact = rc == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  if (!exact) throw std::runtime_error("not one whole gzip stream");
  return out;
}

}  // namespace test_gzip
