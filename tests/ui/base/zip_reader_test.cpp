// The skin zip reader over archives built by the test with zlib: finding
// the end record, the header checks, finding items, entry names,
// attributes and times, reading whole and in pieces, passwords, and damaged
// archives that must fail rather than hang or read out of bounds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "tests/support/test_machine.h"
#include "tests/ui/support/zip_builder.h"
#include "ui/base/unzip.h"

namespace {

using namespace DuiLib;
using kelvars_test::BuildZip;
using kelvars_test::ZipItemSpec;
using kelvars_test::ZipSpec;

UniqueZipHandle Open(const std::string& bytes, const char* password = nullptr) {
  return UniqueZipHandle(ZipOpenMemory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), password));
}

// The whole item through ZipFindItem and ZipReadItem, as the skin loaders
// read it; the status of the read is kept in status.
std::string ReadNamed(ZipHandle* zip, const wchar_t* name, std::uint32_t* status) {
  int index = -1;
  ZipEntry entry;
  *status = ZipFindItem(zip, name, true, &index, &entry);
  if (*status != kZipOk) return {};
  std::string data(entry.uncompressed_size, '\0');
  *status = ZipReadItem(zip, index, data.data(), static_cast<std::uint32_t>(data.size()));
  return data;
}

std::string Pattern(std::size_t size) {
  std::string data(size, '\0');
  std::uint32_t x = 12345;
  for (auto& c : data) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>('a' + (x >> 16) % 7);  // compressible but not trivial
  }
  return data;
}

TEST(ZipReaderTest, FindsTheEndRecordWithinTheLast65535Bytes) {
  struct Case {
    std::size_t comment;
    std::string prefix;
    bool opens;
  };
  // The end record (22 bytes) starts 22 + comment bytes before the end.
  for (const Case& c : {Case{0, "", true}, Case{1000, "", true}, Case{65535 - 22, "", true},
                        Case{65535 - 21, "", false}, Case{300, std::string(5000, 'M'), true}}) {
    ZipSpec spec;
    spec.items.push_back({.name = "a.xml", .data = "<a/>"});
    spec.comment = std::string(c.comment, 'c');
    spec.prefix = c.prefix;
    const std::string bytes = BuildZip(spec);
    UniqueZipHandle zip = Open(bytes);
    EXPECT_EQ(zip != nullptr, c.opens) << c.comment;
    if (!zip) continue;
    std::uint32_t status = 0;
    EXPECT_EQ(ReadNamed(zip.get(), L"a.xml", &status), "<a/>");
    EXPECT_EQ(status, kZipOk);
  }
  // An archive without items opens; nothing is found in it.
  UniqueZipHandle empty = Open(BuildZip(ZipSpec{}));
  ASSERT_NE(empty, nullptr);
  int index = 5;
  ZipEntry entry;
  EXPECT_EQ(ZipFindItem(empty.get(), L"a", true, &index, &entry), kZipNotFound);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(entry.index, -1);
}

TEST(ZipReaderTest, RejectsBadEndRecords) {
  ZipSpec good;
  good.items.push_back({.name = "a", .data = "x"});
  good.items.push_back({.name = "b", .data = "y"});
  ZipSpec counts = good;
  counts.entries_on_disk = 1;
  ZipSpec disk = good;
  disk.disk = 1;
  std::string offset = BuildZip(good);
  offset[offset.size() - 22 + 16] = '\x7F';  // central directory said to start after the end
  std::string cut = BuildZip(good);
  cut.resize(cut.size() - 3);  // end record cut short
  for (const std::string& bytes : {BuildZip(counts), BuildZip(disk), offset, cut, std::string("PK\x05\x06", 4),
                                   std::string(70000, '\0'), std::string("x")}) {
    EXPECT_EQ(Open(bytes), nullptr);
  }
  EXPECT_EQ(ZipOpenMemory(nullptr, 10, nullptr), nullptr);
  EXPECT_EQ(ZipOpenMemory("PK", 0, nullptr), nullptr);
}

TEST(ZipReaderTest, FindFoldsOnlyAsciiLettersAndLimitsNamesTo255Bytes) {
  const std::string name255(255, 'n');
  const std::string name256(256, 'm');
  ZipSpec spec;
  for (const char* name : {"img/a.png", "\xC3\xA9t\xC3\xA9.xml", "x"})
    spec.items.push_back({.name = name, .data = name});
  spec.items.push_back({.name = name255, .data = "255"});
  spec.items.push_back({.name = name256, .data = "256"});
  const std::string bytes = BuildZip(spec);
  UniqueZipHandle zip = Open(bytes);
  ASSERT_NE(zip, nullptr);
  struct Case {
    std::wstring name;
    bool ignore_case;
    int index;
  };
  const Case cases[] = {
      {L"img/a.png", false, 0},
      {L"IMG/A.PNG", true, 0},
      {L"IMG/A.PNG", false, -1},
      {L"img\\a.png", true, -1},
      {L"\u00E9t\u00E9.xml", true, 1},
      {L"\u00C9T\u00C9.XML", true, -1},
      {L"X", true, 2},
      {std::wstring(255, L'N'), true, 3},
      {std::wstring(256, L'm'), false, -1},
      {std::wstring(254, L'n'), true, -1},
      {L"", true, -1},
  };
  for (const Case& c : cases) {
    int index = 99;
    ZipEntry entry;
    const std::uint32_t status = ZipFindItem(zip.get(), c.name.c_str(), c.ignore_case, &index, &entry);
    EXPECT_EQ(index, c.index) << c.name.size() << " "
                              << std::string(c.name.begin(), c.name.begin() + std::min<std::size_t>(c.name.size(), 12));
    EXPECT_EQ(status, c.index < 0 ? kZipNotFound : kZipOk);
    EXPECT_EQ(entry.index, c.index);
  }
  // A failed find leaves the walk where it was: the next read still works.
  std::uint32_t status = 0;
  EXPECT_EQ(ReadNamed(zip.get(), L"x", &status), "x");
}

TEST(ZipReaderTest, EntryNamesAttributesAndTimes) {
  // DOS times are local times; with the clock on UTC, 2025-04-12 12:00:00.
  setenv("TZ", "UTC", 1);
  tzset();
  struct Case {
    std::string stored;
    std::uint16_t made_by;
    std::uint32_t external;
    std::wstring name;
    std::uint32_t attributes;
  };
  const Case cases[] = {
      {"../../x/y.txt", 0x0314, 0x40800000, L"x/y.txt", 0x30},  // Unix host: directory, writable, archive
      {"C:\\x\\y", 0x0014, 0x21, L"x\\y", 0x21},                // FAT host: read-only, archive
      {"/abs/p", 0x0B14, 0x16, L"abs/p", 0x16},                 // host 11: hidden, system, directory
      {"a/../b\\..\\c", 0x0314, 0, L"c", 0x21},                 // Unix host, mode bits clear: read-only
      {"d:/e/..\\f", 0x0014, 0, L"f", 0},
      {"../g", 0x0014, 0, L"../g", 0},
  };
  ZipSpec spec;
  for (const Case& c : cases) {
    spec.items.push_back(
        {.name = c.stored, .data = "z", .version_made_by = c.made_by, .external_attributes = c.external});
  }
  // Extended timestamp: modification and access times (flags 1 | 2).
  spec.items.push_back(
      {.name = "timed", .data = "t", .local_extra = std::string("UT\x09\x00\x03\x00\x00\x00\x40\x00\x00\x00\x80", 13)});
  // An extra block whose size runs past the field (found by fuzzing: the
  // walk went on past the end).
  spec.items.push_back({.name = "jump",
                        .data = "j",
                        .local_extra = std::string("ab\x10\x00"
                                                   "cdefg",
                                                   9)});
  const std::string bytes = BuildZip(spec);
  UniqueZipHandle zip = Open(bytes);
  ASSERT_NE(zip, nullptr);
  for (const Case& c : cases) {
    int index = -1;
    ZipEntry entry;
    ASSERT_EQ(ZipFindItem(zip.get(), os::Utf8ToWide(c.stored).c_str(), false, &index, &entry), kZipOk) << c.stored;
    EXPECT_EQ(std::wstring(entry.name), c.name) << c.stored;
    EXPECT_EQ(entry.attributes, c.attributes) << c.stored;
    EXPECT_EQ(entry.uncompressed_size, 1u);
  }

  int index = -1;
  ZipEntry entry;
  ASSERT_EQ(ZipFindItem(zip.get(), L"../g", true, &index, &entry), kZipOk);
  const std::uint64_t dos = (1744459200ull + 11644473600ull) * 10000000ull;
  EXPECT_EQ(entry.modification_time, dos);
  EXPECT_EQ(entry.creation_time, dos);
  ASSERT_EQ(ZipFindItem(zip.get(), L"timed", true, &index, &entry), kZipOk);
  EXPECT_EQ(entry.modification_time, (0x40000000ull + 11644473600ull) * 10000000ull);
  EXPECT_EQ(entry.access_time, static_cast<std::uint64_t>(-2147483648LL + 11644473600LL) * 10000000ull);
  EXPECT_EQ(entry.creation_time, dos);
  ASSERT_EQ(ZipFindItem(zip.get(), L"jump", true, &index, &entry), kZipOk);
  EXPECT_EQ(entry.modification_time, dos);
}

TEST(ZipReaderTest, ReadsWholeAndInPiecesStoredAndDeflated) {
  const std::string data = Pattern(100000);
  ZipSpec spec;
  spec.items.push_back({.name = "deflated.bin", .data = data, .method = 8});
  spec.items.push_back({.name = "stored.bin", .data = data, .method = 0});
  spec.items.push_back({.name = "empty", .data = "", .method = 0});
  const std::string bytes = BuildZip(spec);
  UniqueZipHandle zip = Open(bytes);
  ASSERT_NE(zip, nullptr);
  for (int index : {0, 1}) {
    std::string whole(100000, '\0');
    EXPECT_EQ(ZipReadItem(zip.get(), index, whole.data(), 100000), kZipOk);
    EXPECT_EQ(whole, data);
    // After the end one more read delivers nothing; the next starts over.
    EXPECT_EQ(ZipReadItem(zip.get(), index, whole.data(), 100000), kZipReadFailed);

    std::string joined;
    std::string piece(40000, '\0');
    for (const std::uint32_t expected : {kZipMore, kZipMore, kZipOk}) {
      const std::size_t before = joined.size();
      EXPECT_EQ(ZipReadItem(zip.get(), index, piece.data(), 40000), expected) << index;
      joined += piece.substr(0, std::min<std::size_t>(40000, data.size() - before));
    }
    EXPECT_EQ(joined, data) << index;
  }
  char byte = 0;
  EXPECT_EQ(ZipReadItem(zip.get(), 2, &byte, 1), kZipReadFailed);  // size 0 delivers nothing
  EXPECT_EQ(ZipReadItem(zip.get(), 3, &byte, 1), kZipBadArgument);
  EXPECT_EQ(ZipReadItem(zip.get(), -1, &byte, 1), kZipBadArgument);
}

TEST(ZipReaderTest, PasswordsChecked) {
  const std::string data = Pattern(30000);
  ZipSpec spec;
  spec.items.push_back({.name = "d", .data = data, .method = 8, .password = "p4ss"});
  spec.items.push_back({.name = "s", .data = "stored text", .method = 0, .password = "p4ss"});
  const std::string bytes = BuildZip(spec);
  for (const char* password : {"p4ss", "wrong", static_cast<const char*>(nullptr)}) {
    UniqueZipHandle zip = Open(bytes, password);
    ASSERT_NE(zip, nullptr);
    const bool right = password && std::string(password) == "p4ss";
    std::uint32_t status = 0;
    const std::string d = ReadNamed(zip.get(), L"d", &status);
    EXPECT_EQ(status, right ? kZipOk : kZipWrongPassword) << (password ? password : "(none)");
    if (right) {
      EXPECT_EQ(d, data);
    }
    const std::string s = ReadNamed(zip.get(), L"S", &status);
    EXPECT_EQ(status, right ? kZipOk : kZipWrongPassword);
    if (right) {
      EXPECT_EQ(s, "stored text");
    }
  }
}

TEST(ZipReaderTest, DamagedItemsFailInsteadOfHanging) {
  ZipSpec spec;
  // Stored data that ends 500 bytes before its declared size.
  spec.items.push_back({.name = "short", .data = std::string(500, 's'), .method = 0, .uncompressed_size = 1000});
  spec.items.push_back({.name = "method", .data = "m", .method = 0, .local_method = 8});
  spec.items.push_back({.name = "tail", .data = Pattern(5000), .method = 8});
  std::string bytes = BuildZip(spec);
  UniqueZipHandle zip = Open(bytes);
  ASSERT_NE(zip, nullptr);
  std::string buffer(1000, '\0');
  int index = -1;
  ZipEntry entry;
  ASSERT_EQ(ZipFindItem(zip.get(), L"short", true, &index, &entry), kZipOk);
  EXPECT_EQ(ZipReadItem(zip.get(), index, buffer.data(), 1000), kZipReadFailed);
  EXPECT_EQ(ZipFindItem(zip.get(), L"method", true, &index, &entry), kZipBadLocalHeader);
  EXPECT_EQ(ZipReadItem(zip.get(), 1, buffer.data(), 1000), kZipReadFailed);

  // The local header of "tail" said to lie 10 bytes before the end of the
  // block: its fields past the end read as 0 and the check rejects them.
  // The central record of the third item is the last one before the end
  // record; its local-header offset is its last field before the name.
  const std::size_t end_record = bytes.size() - 22;
  const std::size_t offset_field = end_record - 4 /* "tail" */ - 4;
  const std::uint32_t near_end = static_cast<std::uint32_t>(bytes.size() - 10);
  for (int i = 0; i < 4; ++i) bytes[offset_field + i] = static_cast<char>(near_end >> (8 * i));
  UniqueZipHandle damaged = Open(bytes);
  ASSERT_NE(damaged, nullptr);
  EXPECT_EQ(ZipFindItem(damaged.get(), L"tail", true, &index, &entry), kZipBadLocalHeader);
  EXPECT_EQ(ZipReadItem(damaged.get(), 2, buffer.data(), 1000), kZipReadFailed);
}

TEST(ZipReaderTest, BadHandlesAndArguments) {
  int index = -1;
  ZipEntry entry;
  char byte = 0;
  EXPECT_EQ(ZipFindItem(nullptr, L"a", true, &index, &entry), kZipBadArgument);
  EXPECT_EQ(ZipReadItem(nullptr, 0, &byte, 1), kZipBadArgument);
  EXPECT_EQ(ZipClose(nullptr), kZipBadArgument);
  ZipSpec spec;
  spec.items.push_back({.name = "a", .data = "x"});
  const std::string bytes = BuildZip(spec);
  UniqueZipHandle zip = Open(bytes);
  EXPECT_EQ(ZipFindItem(zip.get(), nullptr, true, &index, &entry), kZipBadArgument);
  EXPECT_EQ(ZipReadItem(zip.get(), 0, nullptr, 1), kZipBadArgument);
}

TEST(ZipReaderTest, OpensAFileByItsWindowsPath) {
  ZipSpec spec;
  spec.items.push_back({.name = "skin/main.xml", .data = Pattern(20000)});
  testing_support::WriteFile(os::ToHostPath(L"C:\\Kelvars\\skin.zip"), BuildZip(spec));
  UniqueZipHandle zip(ZipOpenFile(L"C:\\Kelvars\\skin.zip", nullptr));
  ASSERT_NE(zip, nullptr);
  std::uint32_t status = 0;
  EXPECT_EQ(ReadNamed(zip.get(), L"SKIN/MAIN.XML", &status), Pattern(20000));
  EXPECT_EQ(status, kZipOk);
  EXPECT_EQ(ZipOpenFile(L"C:\\Kelvars\\missing.zip", nullptr), nullptr);
  EXPECT_EQ(ZipOpenFile(nullptr, nullptr), nullptr);
}

}  // namespace
