// The downloader's digests against the published algorithms.
#include "transfer/teemo/hash.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include "os/base/text.h"
#include "os/file/file.h"
#include "tests/support/test_machine.h"
#include "tests/transfer/http/test_server.h"
#include "tests/transfer/teemo/teemo_fixture.h"

using namespace teemo;
using teemo_test::Host;
using teemo_test::TargetPath;

namespace {

// Builds the reference digest with OpenSSL's one-shot EVP_Digest and renders it as lowercase hex,
// two digits per byte, so it compares directly with the downloader's output string; len receives
// the digest length, e.g. 16 bytes and 32 hex characters for MD5.
std::string Evp(const EVP_MD* md, const std::string& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_Digest(data.data(), data.size(), out, &len, md, nullptr);
  std::string hex;
  for (unsigned i = 0; i < len; ++i) hex += fmt::format("{:02x}", out[i]);
  return hex;
}

// Builds the reference CRC-32 with zlib: crc32(0, Z_NULL, 0) gives the starting value, and the
// result is narrowed to 32 bits and padded to eight hex digits, so empty input yields all zeros.
std::string Crc(const std::string& data) {
  uLong c = crc32(0L, Z_NULL, 0);
  c = crc32(c, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  return fmt::format("{:08x}", static_cast<std::uint32_t>(c));
}

// One row per algorithm pairs the downloader's path-based and handle-based entry points with the
// reference that checks them; both entry points write the hex digest into their string argument
// and return a Result.
struct Digest {
  const char* name;
  Result (*by_path)(const std::string&, Options*, std::string&);
  Result (*by_stream)(os::HANDLE, Options*, std::string&);
  std::string (*reference)(const std::string&);
};

// Both tests iterate this table, so every algorithm faces the same sizes and the same failure
// cases.
const Digest kDigests[] = {
    {"md5", HashFileMd5, HashStreamMd5, [](const std::string& d) { return Evp(EVP_md5(), d); }},
    {"crc32", HashFileCrc32, HashStreamCrc32, Crc},
    {"sha1", HashFileSha1, HashStreamSha1, [](const std::string& d) { return Evp(EVP_sha1(), d); }},
    {"sha256", HashFileSha256, HashStreamSha256, [](const std::string& d) { return Evp(EVP_sha256(), d); }},
};

}  // namespace

TEST(TeemoHashTest, MatchesTheStandardDigestsAtChunkBoundaries) {
  // Pins the references on empty input before they are relied on for the larger files.
  EXPECT_EQ(Crc(""), "00000000");
  EXPECT_EQ(Evp(EVP_md5(), ""), "d41d8cd98f00b204e9800998ecf8427e");
  // Covers zero, one byte, sizes on and either side of 1024, and a much larger input, so a
  // mishandled edge or a dropped trailing partial read changes the digest.
  for (std::size_t size : {0, 1, 1023, 1024, 1025, 70000}) {
    std::string data = testing_support::GeneratedBytes(size + 11, size);
    std::string path = TargetPath(fmt::format("h{}.bin", size));
    testing_support::WriteFile(Host(path), data);
    for (const auto& d : kDigests) {
      // The preset value means a call that reported success without writing would still fail the
      // comparison.
      std::string out = "unchanged";
      ASSERT_EQ(d.by_path(path, nullptr, out), SUCCESSED) << d.name;
      EXPECT_EQ(out, d.reference(data)) << d.name << " " << size;
      os::ScopedHandle f = open_file(path, false);
      ASSERT_TRUE(f);
      os::SetFilePointerEx(f.get(), 0, nullptr, os::FILE_END);  // hashed from the start wherever it stands
      std::string from_stream;
      // The stream digest must equal the path digest computed just above, which ties the two entry
      // points to one result.
      EXPECT_EQ(d.by_stream(f.get(), nullptr, from_stream), SUCCESSED);
      EXPECT_EQ(from_stream, out);
    }
  }
}

TEST(TeemoHashTest, StopsFailuresAndReadErrors) {
  Options options;  // its internal stop event starts set
  // Uses an empty file and a 5000-byte file, so the stop flag is met with and without data to
  // read.
  std::string empty = TargetPath("empty.bin"), full = TargetPath("full.bin");
  testing_support::WriteFile(Host(empty), "");
  testing_support::WriteFile(Host(full), std::string(5000, 'x'));
  for (const auto& d : kDigests) {
    std::string out = "kept";
    EXPECT_EQ(d.by_path(empty, &options, out), SUCCESSED) << d.name;  // no chunk, no look at the flag
    out = "kept";
    // With the stop set, a non-empty file gives CANCELED, and the output must keep its earlier
    // value, so a cancelled hash never returns a partial digest.
    EXPECT_EQ(d.by_path(full, &options, out), CANCELED) << d.name;
    EXPECT_EQ(out, "kept");
    // An empty path, a file that does not exist and a null handle each map to
    // CALCULATE_HASH_FAILED.
    EXPECT_EQ(d.by_path("", nullptr, out), CALCULATE_HASH_FAILED);
    EXPECT_EQ(d.by_path(TargetPath("missing.bin"), nullptr, out), CALCULATE_HASH_FAILED);
    EXPECT_EQ(d.by_stream(nullptr, nullptr, out), CALCULATE_HASH_FAILED);
    // A file whose reads fail is not hashed as if it had ended.
    os::ScopedHandle dir(os::CreateFileW(os::Utf8ToWide(TargetPath("")), os::GENERIC_READ, os::FILE_SHARE_READ, nullptr,
                                         os::OPEN_EXISTING, os::FILE_FLAG_BACKUP_SEMANTICS));
    // A directory opened with FILE_FLAG_BACKUP_SEMANTICS yields a valid handle whose reads fail,
    // which gives a stream that errors instead of reaching end of file.
    ASSERT_TRUE(dir);
    EXPECT_EQ(d.by_stream(dir.get(), nullptr, out), CALCULATE_HASH_FAILED) << d.name;
    EXPECT_EQ(out, "kept");
  }
}
