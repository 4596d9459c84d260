/*
 * Checks the text utilities. MD5 is tested in one shot, in chunks, and over files written through
 * machine drive paths. A keyed cipher is tested as a base64 string in both directions. File
 * digests are compared with the one-shot digest of the same bytes, so the chunked reader is held
 * to the in-memory result. The cipher tests pin the output length, show the key is cut at 16 bytes
 * or at a NUL, and check that bad or tampered input never gives back the plaintext.
 */
#include "platform/text_utils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "os/file/host_path.h"
#include "os/file/path.h"
#include "tests/support/test_machine.h"

namespace {

// Each expected digest is 32 upper-case hex digits. Input goes in as a pointer and an int32
// length, so the empty string hashes with length 0.
TEST(Md5Test, Rfc1321VectorsInUpperCase) {
  struct Case {
    std::string in, md5;
  } cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ComputeMd5Hex(c.in.data(), static_cast<std::int32_t>(c.in.size())), c.md5) << c.in;
}

TEST(Md5Test, IncrementalUpdatesEqualOneShot) {
  std::string data(1000, '\0');
  // Each byte is i * 7 cut to a char, so values wrap and include zero bytes.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  Md5Context ctx;
  // A step of 37 divides neither 64 nor 1000, so chunks straddle the 64-byte block boundary. The
  // last chunk is 1000 - 27 * 37 = 1 byte.
  for (std::size_t off = 0; off < data.size(); off += 37)
    ctx.Update(data.data() + off, static_cast<std::uint32_t>(std::min<std::size_t>(37, data.size() - off)));
  unsigned char digest[16];
  // Final writes 16 raw bytes. BytesToHexUpper must then give the same upper-case text that
  // ComputeMd5Hex returns.
  ctx.Final(digest);
  EXPECT_EQ(BytesToHexUpper(digest, 16), ComputeMd5Hex(data.data(), 1000));
}

class FileMd5Test : public ::testing::Test {
 protected:
  // Writes the bytes to the host file the Windows-style path maps to, then returns the Windows
  // path, so one expression can write a file and hash it.
  std::wstring Write(const std::wstring& path, const std::string& data) {
    testing_support::WriteFile(os::ToHostPath(path), data);
    return path;
  }
};

TEST_F(FileMd5Test, FilesAcrossTheReadBoundaryEmptyMissingAndCjk) {
  // 64 KiB + 1 bytes crosses the reader's chunk size.
  std::string big(65537, 'x');
  // Only the last byte differs. A reader that dropped or repeated the final one-byte read would
  // give another digest.
  big[65536] = 'y';
  EXPECT_EQ(ComputeFileMd5Hex(Write(L"C:\\big.bin", big)), ComputeMd5Hex(big.data(), 65537));
  // Exactly one chunk's worth: the loop must stop when the read after a full chunk returns
  // nothing.
  std::string exact(65536, 'z');
  EXPECT_EQ(ComputeFileMd5Hex(Write(L"C:\\exact.bin", exact)), ComputeMd5Hex(exact.data(), 65536));
  EXPECT_EQ(ComputeFileMd5Hex(Write(L"C:\\empty.bin", "")), "D41D8CD98F00B204E9800998ECF8427E");
  // A file that cannot be opened gives the literal text "null", not the digest of empty input.
  EXPECT_EQ(ComputeFileMd5Hex(L"C:\\missing.bin"), "null");
  // A path outside any code page but UTF-8 still opens.
  EXPECT_EQ(ComputeFileMd5Hex(Write(L"C:\\\x4E0B\x8F7D\\\x7EC4\x4EF6.7z", "abc")), "900150983CD24FB0D6963F7D28E17F72");
}

TEST_F(FileMd5Test, ReadErrorIsNotADigest) {
  // A directory opens but every read fails (EISDIR): the loop must end and
  // must not report a digest.
  std::filesystem::create_directories(os::ToHostPath(L"C:\\a-folder"));
  EXPECT_EQ(ComputeFileMd5Hex(L"C:\\a-folder"), "null");
}

TEST(CipherTest, RoundTripsBinaryPlaintexts) {
  const std::string key = "0123456789ABCDEF0123456789ABCDEF";
  // Lengths 1 to 9 cover every remainder mod 4 over one to three cipher words. Every third byte is
  // zero, so the plaintext cannot be handled as a C string.
  for (std::size_t len = 1; len <= 9; ++len) {
    std::string plain;
    for (std::size_t i = 0; i < len; ++i) plain.push_back(static_cast<char>(i % 3 == 1 ? 0 : 'a' + i));
    std::string enc = EncryptStringToBase64(key, plain);
    // Cipher bytes: 4 * (ceil(len / 4) + 1); base64 of that.
    std::size_t cipher_bytes = 4 * ((len + 3) / 4 + 1);
    // For len 5: cipher bytes are 4 * (2 + 1) = 12, and the base64 length is (12 + 2) / 3 * 4 =
    // 16, padding included.
    EXPECT_EQ(enc.size(), (cipher_bytes + 2) / 3 * 4) << len;
    EXPECT_EQ(DecryptStringFromBase64(key, enc), plain) << len;
  }
  // Empty plaintext encrypts to an empty string, and an empty string decrypts to empty.
  EXPECT_EQ(EncryptStringToBase64(key, ""), "");
  EXPECT_EQ(DecryptStringFromBase64(key, ""), "");
}

TEST(CipherTest, OutputSizes) {
  // One byte gives 8 cipher bytes, which is 12 base64 characters. Since 8 is not a multiple of 3,
  // the text ends in a pad.
  EXPECT_EQ(EncryptStringToBase64("k", "a").size(), 12u);
  EXPECT_EQ(EncryptStringToBase64("k", "a").back(), '=');
  EXPECT_EQ(EncryptStringToBase64("k", "abcd").size(), 12u);
  EXPECT_EQ(EncryptStringToBase64("k", "abcde").size(), 16u);
}

TEST(CipherTest, KnownAnswers) {
  // Computed with a separate implementation of the cipher.
  EXPECT_EQ(EncryptStringToBase64("0123456789abcdef", "hello"), "RLCNXXTV2clqLa7d");
  EXPECT_EQ(EncryptStringToBase64("key", "a"), "5paUu5QwJBM=");
  EXPECT_EQ(DecryptStringFromBase64("0123456789abcdef", "RLCNXXTV2clqLa7d"), "hello");
}

TEST(CipherTest, KeyIsCutAt16BytesAndAtNul) {
  std::string enc = EncryptStringToBase64("0123456789abcdefEXTRA", "payload");
  EXPECT_EQ(enc, EncryptStringToBase64("0123456789abcdef", "payload"));
  // The key is read only up to its first zero byte, so "ab\0cd" encrypts as the key "ab".
  EXPECT_EQ(EncryptStringToBase64(std::string("ab\0cd", 5), "p"), EncryptStringToBase64("ab", "p"));
}

TEST(CipherTest, BadOrTamperedInputGivesEmpty) {
  const std::string key = "k";
  std::string enc = EncryptStringToBase64(key, "secret value");
  // The inputs are a length that is not a multiple of four, characters outside base64, a pad in
  // the first group, and a bad character in the last group. Each must give empty output, not
  // partial output.
  for (const std::string& bad : {std::string("abc"), std::string("!!!!") + enc.substr(4),
                                 std::string("A=AA") + enc.substr(4), enc.substr(0, enc.size() - 4) + "*AAA"}) {
    EXPECT_EQ(DecryptStringFromBase64(key, bad), "") << bad;
  }
  // A tampered cipher text either fails the length check or decrypts to
  // something else; it never returns the original.
  std::string tampered = enc;
  // Swaps the third character for another base64 digit, which changes cipher bytes near the start.
  tampered[2] = tampered[2] == 'A' ? 'B' : 'A';
  EXPECT_NE(DecryptStringFromBase64(key, tampered), "secret value");
  // The wrong key never gives the plaintext.
  EXPECT_NE(DecryptStringFromBase64("other", enc), "secret value");
}

}  // namespace
