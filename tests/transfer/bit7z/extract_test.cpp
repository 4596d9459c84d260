// Extraction of archives made at test time by the 7z command and by our own
// compressor.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "os/base/machine.h"
#include "os/base/text.h"
#include "os/file/drives.h"
#include "os/file/file_testing.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "tests/support/test_machine.h"
#include "tests/transfer/bit7z/bit7z_support.h"
#include "transfer/bit7z/bitcompressor.h"
#include "transfer/bit7z/bitexception.h"
#include "transfer/bit7z/bitextractor.h"

using namespace bit7z;
using namespace bit7z_test;
namespace stdfs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

// Always opens the archive as 7z, lets the caller set callbacks or a password before extracting,
// and turns any exception into an Outcome.
Outcome Extract(const Bit7zLibrary& lib, const std::wstring& archive, const std::wstring& out,
                const std::function<void(BitExtractor&)>& setup = {}) {
  BitExtractor extractor(lib, Format7z);
  if (setup) setup(extractor);
  return Try([&] { extractor.extract(archive, out); });
}

// Keeps only the permission bits; the stat result is not checked, so a missing path yields 0 from
// the zeroed struct.
mode_t Mode(const stdfs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

// Seconds only, which is the precision the time comparisons below rely on.
time_t MTime(const stdfs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mtime;
}

class ExtractTest : public ::testing::Test {
 protected:
  // A fresh codec for every test.
  void SetUp() override { lib_ = LoadCodec(); }
  std::unique_ptr<Bit7zLibrary> lib_;
};

}  // namespace

TEST_F(ExtractTest, RestoresTreeContentsTimesAndModes) {
  stdfs::path src = Host(L"C:\\fixture\\src\\x").parent_path();
  // 12 MiB plus 123 bytes, an odd size of 12,583,035 bytes that ends in a partial block of any
  // power-of-two buffer.
  const std::string big = MixedData(12 * 1024 * 1024 + 123, 7);
  WriteFile(src / "nested/a/b/c.txt", "deep file");
  stdfs::create_directories(src / "empty");
  WriteFile(src / "ro.txt", "read only");
  WriteFile(src / "run.sh", "#!/bin/sh\necho hi\n");
  WriteFile(src / "old.txt", "old");
  WriteFile(src / "big.bin", big);
  // Non-ASCII folder, file name and content check that names and bytes survive the round trip.
  WriteFile(src / "数据/文件.txt", "中文内容");
  ::chmod((src / "ro.txt").c_str(), 0444);
  ::chmod((src / "run.sh").c_str(), 0755);
  // Gives old.txt a fixed past mtime that must be restored exactly.
  ASSERT_EQ(bit7z_test::Run("touch -d '2001-02-03 04:05:06 UTC' old.txt", src), 0);
  // Run inside src with relative names, so 7z stores them under those names.
  ASSERT_EQ(SevenZip("a fixture.7z nested empty ro.txt run.sh old.txt big.bin 数据", src), 0);

  // The output folder does not exist yet: it is created.
  const std::wstring out = L"C:\\fixture\\out\\new\\folder";
  // The second round writes over the first round's output, including ro.txt, whose 0444 mode would
  // block a plain open for writing.
  for (int round = 0; round < 2; ++round) {  // the second round replaces everything, read-only files too
    Outcome o = Extract(*lib_, L"C:\\fixture\\src\\fixture.7z", out);
    ASSERT_FALSE(o.thrown) << o.message;
    stdfs::path host = os::ToHostPath(out);
    EXPECT_EQ(ReadFile(host / "nested/a/b/c.txt"), "deep file");
    EXPECT_TRUE(stdfs::is_directory(host / "empty"));
    EXPECT_EQ(ReadFile(host / "ro.txt"), "read only");
    EXPECT_EQ(ReadFile(host / "big.bin"), big);
    EXPECT_EQ(ReadFile(host / "数据/文件.txt"), "中文内容");
    EXPECT_EQ(Mode(host / "ro.txt"), Mode(src / "ro.txt"));
    EXPECT_EQ(Mode(host / "run.sh"), 0755u);
    // big.bin keeps whatever mode WriteFile and the umask gave the source, so it is compared with
    // the source rather than a constant.
    EXPECT_EQ(Mode(host / "big.bin"), Mode(src / "big.bin"));
    EXPECT_EQ(MTime(host / "old.txt"), MTime(src / "old.txt"));
    EXPECT_EQ(MTime(host / "nested/a/b/c.txt"), MTime(src / "nested/a/b/c.txt"));
  }
}

TEST_F(ExtractTest, FailuresGiveTheirMessagesAndCodes) {
  stdfs::path dir = Host(L"C:\\bad\\x").parent_path();
  WriteFile(dir / "plain.txt", "secret content");
  WriteFile(dir / "notarchive.7z", "this is not an archive at all");
  // The 7z -p switch encrypts plain.txt, so extracting without a password callback must fail.
  ASSERT_EQ(SevenZip("a -psecret enc.7z plain.txt", dir), 0);

  struct Case {
    std::wstring archive;
    std::string message;
    std::int32_t code;  // 0: any failure code
  } cases[] = {
      {L"C:\\bad\\missing.7z", "Cannot open archive file 'C:\\bad\\missing.7z'", 110},
      {L"C:\\bad\\notarchive.7z", "Cannot open archive 'C:\\bad\\notarchive.7z'", 110},
      {L"C:\\bad\\enc.7z", "Password is not defined", 0},
  };
  for (const auto& c : cases) {
    Outcome o = Extract(*lib_, c.archive, L"C:\\bad\\out");
    EXPECT_TRUE(o.thrown);
    EXPECT_EQ(o.message, c.message);
    // A nonzero expected code must match exactly; otherwise any negative failure code is accepted.
    if (c.code != 0) {
      EXPECT_EQ(o.code, c.code);
    } else {
      EXPECT_LT(o.code, 0);
    }
  }
  // Nothing of the encrypted item is left behind.
  EXPECT_FALSE(stdfs::exists(os::ToHostPath(L"C:\\bad\\out") / "plain.txt"));

  // With the password it extracts.
  Outcome ok = Extract(*lib_, L"C:\\bad\\enc.7z", L"C:\\bad\\out2",
                       [](BitExtractor& e) { e.setPasswordCallback([] { return std::wstring(L"secret"); }); });
  // The same encrypted archive extracts once a callback supplies the password.
  EXPECT_FALSE(ok.thrown) << ok.message;
  EXPECT_EQ(ReadFile(os::ToHostPath(L"C:\\bad\\out2") / "plain.txt"), "secret content");
}

TEST_F(ExtractTest, DamagedDataFailsAndLeavesNoTruncatedFile) {
  stdfs::path dir = Host(L"C:\\dmg\\x").parent_path();
  WriteFile(dir / "data.bin", MixedData(1024 * 1024, 3));
  // -mx=1 keeps compression fast while 1 MiB of data still yields a packed stream far longer than
  // 2032 bytes.
  ASSERT_EQ(SevenZip("a -mx=1 dmg.7z data.bin", dir), 0);
  std::string bytes = ReadFile(dir / "dmg.7z");
  // Guarantees that the byte flipped below lies inside the file.
  ASSERT_GT(bytes.size(), 5000u);
  // Byte 2032 lies 2000 bytes past the 32-byte 7z start header, in packed data, so decoding fails
  // instead of opening.
  bytes[32 + 2000] = static_cast<char>(bytes[32 + 2000] ^ 0x5A);
  WriteFile(dir / "dmg.7z", bytes);

  // A complete file of an earlier try is replaced, never kept half-written.
  stdfs::path out = Host(L"C:\\dmg\\out\\data.bin");
  // A stale data.bin from an earlier run stands where the item would land.
  WriteFile(out, "stale");
  Outcome o = Extract(*lib_, L"C:\\dmg\\dmg.7z", L"C:\\dmg\\out");
  EXPECT_TRUE(o.thrown);
  // Depending on where the damage is noticed, the decoder reports a CRC mismatch or a data error;
  // both are accepted.
  EXPECT_TRUE(o.message == "CRC Failed" || o.message == "Data Error") << o.message;
  EXPECT_NE(o.code, 0);
  // The failed item takes the stale file with it, and no .partial file is left beside it.
  EXPECT_FALSE(stdfs::exists(out));
  EXPECT_FALSE(stdfs::exists(out.string() + ".partial"));
}

// Where the file system has no nameless files, items are written under a
// side name: a complete item replaces what was there and the side name goes
// with it; a damaged one leaves neither.
TEST_F(ExtractTest, SideNamedItemsLeaveNothingBehind) {
  stdfs::path dir = Host(L"C:\\side\\x").parent_path();
  WriteFile(dir / "good.bin", MixedData(300 * 1024, 5));
  ASSERT_EQ(SevenZip("a -mx=1 good.7z good.bin", dir), 0);
  WriteFile(dir / "data.bin", MixedData(1024 * 1024, 3));
  ASSERT_EQ(SevenZip("a -mx=1 dmg.7z data.bin", dir), 0);
  std::string bytes = ReadFile(dir / "dmg.7z");
  bytes[32 + 2000] = static_cast<char>(bytes[32 + 2000] ^ 0x5A);
  WriteFile(dir / "dmg.7z", bytes);
  stdfs::path out = Host(L"C:\\side\\out\\x").parent_path();
  // GOOD.BIN differs from the item only by case, and data.bin matches the damaged item exactly;
  // neither may survive.
  WriteFile(out / "GOOD.BIN", "stale");
  WriteFile(out / "data.bin", "stale");

  // The switch is global, so it is turned off right after the two extractions, before any
  // expectation is checked.
  os::file_testing::UseSideNamesForPendingFiles(true);
  Outcome good = Extract(*lib_, L"C:\\side\\good.7z", L"C:\\side\\out");
  Outcome bad = Extract(*lib_, L"C:\\side\\dmg.7z", L"C:\\side\\out");
  os::file_testing::UseSideNamesForPendingFiles(false);

  EXPECT_FALSE(good.thrown) << good.message;
  EXPECT_TRUE(bad.thrown);
  std::set<std::string> names;
  for (const auto& e : stdfs::directory_iterator(out)) names.insert(e.path().filename().string());
  // Exactly one name remains: the good item under its own case, with no side names, no GOOD.BIN
  // and no stale data.bin.
  EXPECT_EQ(names, std::set<std::string>{"good.bin"});
  EXPECT_EQ(ReadFile(out / "good.bin"), ReadFile(dir / "good.bin"));
}

TEST_F(ExtractTest, ItemsOutsideTheOutputFolderAreRefused) {
  stdfs::path src = Host(L"C:\\trav\\src\\x").parent_path();
  WriteFile(src / "f.txt", "payload");
  // The process id makes each crafted name unique, so the drive scan below can find stray copies
  // without false matches.
  const std::string pid = std::to_string(::getpid());
  // Six escape forms: parent steps with both separators, rooted with both separators,
  // drive-qualified, and a climb out through a subfolder.
  const std::vector<std::wstring> names = {L"../x1-" + os::Utf8ToWide(pid),  L"..\\x2-" + os::Utf8ToWide(pid),
                                           L"/x3-" + os::Utf8ToWide(pid),    L"\\x4-" + os::Utf8ToWide(pid),
                                           L"C:\\x5-" + os::Utf8ToWide(pid), L"sub/../../x6-" + os::Utf8ToWide(pid)};
  int index = 0;
  for (const auto& name : names) {
    // One archive per unsafe name, each also holding a safe item.
    const std::wstring archive = L"C:\\trav\\a" + std::to_wstring(index++) + L".7z";
    WriteFile(src / "safe.txt", "safe");
    BitCompressor compressor(*lib_, Format7z);
    // compressFiles takes the in-archive name for each source, which is how the unsafe names get
    // stored verbatim.
    compressor.compressFiles({{L"C:\\trav\\src\\f.txt", name}, {L"C:\\trav\\src\\safe.txt", L"safe.txt"}}, archive);

    Outcome o = Extract(*lib_, archive, L"C:\\trav\\out\\in");
    EXPECT_TRUE(o.thrown) << os::WideToUtf8(name);
    // Every refused item stops the run with E_ABORT, even though the safe item could have been
    // written.
    EXPECT_EQ(o.code, E_ABORT);
    EXPECT_NE(o.message.find("Refused item outside of the output folder"), std::string::npos) << o.message;
  }
  // None of the crafted items was written anywhere on the drive.
  stdfs::path drive = os::DriveHostDir(L'C');
  // Walks the whole emulated C drive, since a refused item could have landed anywhere on it.
  for (const auto& e : stdfs::recursive_directory_iterator(drive)) {
    if (e.path().filename().string().find("-" + pid) != std::string::npos) {
      ADD_FAILURE() << "crafted item written: " << e.path();
    }
  }
  // Also checks the host root, in case an absolute item name had been used as a host path.
  for (const char* n : {"/x1-", "/x2-", "/x3-", "/x4-", "/x5-", "/x6-"}) {
    EXPECT_FALSE(stdfs::exists(std::string(n) + pid));
  }
}

// Stored modes pass through the umask and never make anything writable by
// others (as 7z x does); link items become plain files holding their target.
TEST_F(ExtractTest, ModesFollowTheUmaskAndLinksBecomePlainFiles) {
  // umask can only be read by setting it, so it is set to 0 and then restored at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // Example with umask 022: stored 0777 gives 0777 & ~022 = 0755, minus other-write is still 0755,
  // plus owner read/write is 0755.
  auto expect = [&](mode_t stored) { return (stored & ~mask & ~static_cast<mode_t>(S_IWOTH)) | S_IRUSR | S_IWUSR; };
  stdfs::path src = Host(L"C:\\modes\\src\\x").parent_path();
  WriteFile(src / "open.txt", "open");
  WriteFile(src / "tool.sh", "#!/bin/sh\n");
  WriteFile(src / "shared/inner.txt", "inner");
  ::chmod((src / "open.txt").c_str(), 0666);
  ::chmod((src / "tool.sh").c_str(), 0777);
  ::chmod((src / "shared").c_str(), 0777);
  // A relative link whose target text is "open.txt", which is what the extracted plain file must
  // contain.
  stdfs::create_symlink("open.txt", src / "link.txt");
  ASSERT_EQ(SevenZip("a modes.7z open.txt tool.sh shared link.txt", src), 0);

  Outcome o = Extract(*lib_, L"C:\\modes\\src\\modes.7z", L"C:\\modes\\out");
  ASSERT_FALSE(o.thrown) << o.message;
  stdfs::path out = os::ToHostPath(L"C:\\modes\\out");
  EXPECT_EQ(Mode(out / "open.txt"), expect(0666));
  EXPECT_EQ(Mode(out / "tool.sh"), expect(0777));
  // Owner execute survives, so tool.sh can still be run after extraction.
  EXPECT_NE(Mode(out / "tool.sh") & S_IXUSR, 0u);
  // Folders follow the same rule as files.
  EXPECT_EQ(Mode(out / "shared"), expect(0777));
  EXPECT_FALSE(stdfs::is_symlink(out / "link.txt"));
  EXPECT_EQ(ReadFile(out / "link.txt"), "open.txt");
  EXPECT_EQ(Mode(out / "link.txt"), expect(0666));
}

// A link already in the output folder is never followed: an item below it
// would land wherever it points.
TEST_F(ExtractTest, ItemsBehindALinkInTheOutputFolderAreRefused) {
  stdfs::path src = Host(L"C:\\lnk\\src\\x").parent_path();
  WriteFile(src / "sub/evil.txt", "payload");
  ASSERT_EQ(SevenZip("a lnk.7z sub", src), 0);
  stdfs::path outside = Host(L"C:\\lnk\\outside\\x").parent_path();
  stdfs::path out = Host(L"C:\\lnk\\out\\x").parent_path();
  // out/sub already points to a folder outside, so the item sub/evil.txt would land there if the
  // link were followed.
  stdfs::create_directory_symlink(outside, out / "sub");

  Outcome o = Extract(*lib_, L"C:\\lnk\\src\\lnk.7z", L"C:\\lnk\\out");
  EXPECT_TRUE(o.thrown);
  EXPECT_EQ(o.code, E_ABORT);
  EXPECT_NE(o.message.find("Refused item behind a link in the output folder"), std::string::npos) << o.message;
  // Nothing reached the link's target.
  EXPECT_TRUE(stdfs::is_empty(outside));
}

// Items meet what the output folder holds without case: a folder of another
// case takes them, a file of another case is replaced by the item, and a run
// of many items into one folder leaves each complete under its own name.
TEST_F(ExtractTest, ItemsMatchTheOutputFolderWithoutCase) {
  stdfs::path src = Host(L"C:\\nocase\\src\\x").parent_path();
  WriteFile(src / "sub/Item.txt", "new item");
  // 300 more files in the same folder, so the case-insensitive lookup is exercised across many
  // entries.
  for (int i = 0; i < 300; ++i) WriteFile(src / "sub" / ("f" + std::to_string(i) + ".txt"), std::to_string(i));
  ASSERT_EQ(SevenZip("a nocase.7z sub", src), 0);
  stdfs::path out = Host(L"C:\\nocase\\out\\x").parent_path();
  // The existing folder and file differ from the items only by case.
  WriteFile(out / "SUB/ITEM.TXT", "stale");

  for (int round = 0; round < 2; ++round) {  // the second round replaces its own files
    Outcome o = Extract(*lib_, L"C:\\nocase\\src\\nocase.7z", L"C:\\nocase\\out");
    ASSERT_FALSE(o.thrown) << o.message;
    std::set<std::string> names;
    // Relative names show both which names exist and under which case.
    for (const auto& e : stdfs::recursive_directory_iterator(out)) {
      names.insert(e.path().lexically_relative(out).string());
    }
    // The folder keeps its existing case SUB, while the item replaces ITEM.TXT and takes its own
    // case Item.txt.
    std::set<std::string> expected = {"SUB", "SUB/Item.txt"};
    for (int i = 0; i < 300; ++i) expected.insert("SUB/f" + std::to_string(i) + ".txt");
    EXPECT_EQ(names, expected);
    EXPECT_EQ(ReadFile(out / "SUB/Item.txt"), "new item");
    // The last of the 300 files is complete with its own content.
    EXPECT_EQ(ReadFile(out / "SUB/f299.txt"), "299");
  }
}

// An extraction maps all of its items by the drive map in force when it
// began, even when the table's file changes under it; the next extraction
// maps by the new one.
TEST_F(ExtractTest, OneExtractionKeepsOneDriveMap) {
  stdfs::path src = Host(L"C:\\drive\\src\\x").parent_path();
  for (int i = 0; i < 20; ++i) WriteFile(src / ("f" + std::to_string(i) + ".txt"), std::to_string(i));
  ASSERT_EQ(SevenZip("a drive.7z f*.txt", src), 0);
  // Two empty host folders, one per drive mapping.
  testing_support::TempDir first, second;
  // The drive table is this JSON file under the machine root.
  const stdfs::path table = os::MachineRoot() / "drives.json";
  os::DriveSpec d = os::DefaultDrive(L'D');
  d.host = second.path();
  ASSERT_TRUE(os::ConfigureDrive(d));
  // Configures D: to the second folder only to capture that table text, then points D: at the
  // first folder for the extraction.
  const std::string to_second = ReadFile(table);
  d.host = first.path();
  ASSERT_TRUE(os::ConfigureDrive(d));

  int items = 0;
  // On the sixth item the table is swapped to the second mapping; writing a new file and renaming
  // it over the table replaces it in one step.
  auto remap_by_hand = [&](std::wstring) {
    if (items++ != 5) return;
    WriteFile(table.string() + ".new", to_second);
    stdfs::rename(table.string() + ".new", table);
  };
  Outcome o = Extract(*lib_, L"C:\\drive\\src\\drive.7z", L"D:\\out",
                      [&](BitExtractor& e) { e.setFileCallback(remap_by_hand); });
  ASSERT_FALSE(o.thrown) << o.message;
  // The callback ran once for each of the 20 files.
  EXPECT_EQ(items, 20);
  // All 20 files, including the 14 written after the swap, went to the first folder.
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(ReadFile(first.path() / ("out/f" + std::to_string(i) + ".txt")), std::to_string(i));
  EXPECT_FALSE(stdfs::exists(second.path() / "out"));

  // A new extraction reads the swapped table, so this time D:\out lands in the second folder.
  o = Extract(*lib_, L"C:\\drive\\src\\drive.7z", L"D:\\out");
  ASSERT_FALSE(o.thrown) << o.message;
  EXPECT_EQ(ReadFile(second.path() / "out/f19.txt"), "19");
}

// Relative names are accepted with separators turned into backslashes; anything rooted,
// drive-qualified, containing a colon or stepping out with .. is refused.
TEST(SafeItemPathTest, Table) {
  struct Case {
    const wchar_t* item;
    bool safe;
    const wchar_t* windows;
  } cases[] = {
      {L"a/b/c.txt", true, L"a\\b\\c.txt"},
      {L"a\\b", true, L"a\\b"},
      {L"..a/b..", true, L"..a\\b.."},
      {L"./a", true, L".\\a"},
      {L"../x", false, L""},
      {L"..\\x", false, L""},
      {L"a/../../x", false, L""},
      {L"a/..", false, L""},
      {L"/etc/x", false, L""},
      {L"\\x", false, L""},
      {L"C:\\x", false, L""},
      {L"C:x", false, L""},
      {L"file:stream", false, L""},
      {L"\\\\server\\share\\x", false, L""},
  };
  for (const auto& c : cases) {
    std::wstring out;
    // The converted form is checked only for accepted names; for refused ones out is not compared.
    EXPECT_EQ(SafeItemPath(c.item, out), c.safe) << os::WideToUtf8(c.item);
    if (c.safe) {
      EXPECT_EQ(out, c.windows);
    }
  }
}

TEST_F(ExtractTest, ThrowingCallbacksStopTheExtractionCleanly) {
  stdfs::path dir = Host(L"C:\\cb\\x").parent_path();
  WriteFile(dir / "one.txt", "1");
  WriteFile(dir / "two.txt", "2");
  ASSERT_EQ(SevenZip("a cb.7z one.txt two.txt", dir), 0);
  Outcome o = Extract(*lib_, L"C:\\cb\\cb.7z", L"C:\\cb\\out", [](BitExtractor& e) {
    // The file callback throws on the first item.
    e.setFileCallback([](std::wstring) { throw std::runtime_error("stopped by caller"); });
  });
  EXPECT_TRUE(o.thrown);
  EXPECT_EQ(o.message, "stopped by caller");
  // Unlike a throwing progress callback in compression, which needs only some negative code, a
  // throwing file callback gives exactly E_ABORT.
  EXPECT_EQ(o.code, E_ABORT);

  // Top-level items only, into a folder that does not exist yet.
  int totals = 0;
  // The target's parent folders do not exist yet and are created by the extraction.
  Outcome ok = Extract(*lib_, L"C:\\cb\\cb.7z", L"C:\\cb\\fresh\\out",
                       [&](BitExtractor& e) { e.setTotalCallback([&](std::uint64_t) { ++totals; }); });
  EXPECT_FALSE(ok.thrown) << ok.message;
  // The total callback fired at least once.
  EXPECT_GT(totals, 0);
  EXPECT_EQ(ReadFile(os::ToHostPath(L"C:\\cb\\fresh\\out") / "two.txt"), "2");
}
