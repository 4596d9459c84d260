// Compression through the codec library, checked with our extractor and the
// 7z command.
#include <gtest/gtest.h>

#include <filesystem>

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

// Each test gets a freshly loaded codec and a source tree under C:\logs, so no test depends on
// archives or files left by another.
class CompressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lib_ = LoadCodec();
    // Host is given a dummy child "x" and its parent is kept: this yields the host folder for
    // C:\logs and makes sure that folder exists.
    src_ = Host(L"C:\\logs\\x").parent_path();
    // a.log is 300000 bytes and c.log sits one folder down, so both sizable data and the
    // flattening of nested paths are exercised.
    WriteFile(src_ / "a.log", MixedData(300000, 11));
    WriteFile(src_ / "b.log", "second file");
    WriteFile(src_ / "sub/c.log", MixedData(5000, 12));
    // The result is dropped: the call only makes C:\arc exist, since every test writes its
    // archives there.
    Host(L"C:\\arc\\x");
  }
  // Three files plus the folder C:\logs\sub that holds c.log; the round trip shows the folder
  // entry adds no item of its own.
  std::vector<std::wstring> Files() const {
    return {L"C:\\logs\\a.log", L"C:\\logs\\b.log", L"C:\\logs\\sub\\c.log", L"C:\\logs\\sub"};
  }
  std::unique_ptr<Bit7zLibrary> lib_;
  stdfs::path src_;
};

}  // namespace

TEST_F(CompressTest, RoundTripWithDefaults) {
  BitCompressor compressor(*lib_, Format7z);
  compressor.compress(Files(), L"C:\\arc\\pack.7z");
  stdfs::path arc = os::ToHostPath(L"C:\\arc\\pack.7z");
  // SevenZip returns the 7z exit status, so 0 means "7z t" found no errors in the archive.
  EXPECT_EQ(SevenZip("t " + Quote(arc)), 0);

  // "l -slt" prints one "Key = value" line per property and item, which is what the find calls
  // below search.
  std::string listing = SevenZipOutput("l -slt " + Quote(arc));
  // Level 5 with the codec's own method for 7z, not solid.
  EXPECT_NE(listing.find("Method = LZMA2:"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Solid = -"), std::string::npos) << listing;
  // Three files in a non-solid archive give three blocks, one per file.
  EXPECT_NE(listing.find("Blocks = 3"), std::string::npos) << listing;
  // Absolute paths are stored under their bare names; the folder is skipped.
  EXPECT_NE(listing.find("Path = a.log"), std::string::npos);
  EXPECT_NE(listing.find("Path = c.log"), std::string::npos);
  // Searching for "Path = sub" also catches "Path = sub\c.log", so this proves that no stored path
  // starts with the folder name.
  EXPECT_EQ(listing.find("Path = sub"), std::string::npos);

  BitExtractor extractor(*lib_, Format7z);
  // The output folder does not exist yet; the flat names stored above put all three files directly
  // in it.
  extractor.extract(L"C:\\arc\\pack.7z", L"C:\\arc\\out");
  stdfs::path out = os::ToHostPath(L"C:\\arc\\out");
  EXPECT_EQ(ReadFile(out / "a.log"), ReadFile(src_ / "a.log"));
  EXPECT_EQ(ReadFile(out / "b.log"), "second file");
  EXPECT_EQ(ReadFile(out / "c.log"), ReadFile(src_ / "sub/c.log"));

  // The level reaches the codec: 0 stores.
  BitCompressor store(*lib_, Format7z);
  store.setCompressionLevel(0);
  store.compress(Files(), L"C:\\arc\\store.7z");
  listing = SevenZipOutput("l -slt " + Quote(os::ToHostPath(L"C:\\arc\\store.7z")));
  // With level 0 the listing shows Copy instead of LZMA2, so the level setter reaches the codec.
  EXPECT_NE(listing.find("Method = Copy"), std::string::npos) << listing;
}

TEST_F(CompressTest, ErrorTable) {
  // One row per failing call: a label, the call, the expected message and code, and an archive
  // path that must not exist afterwards.
  struct Case {
    const char* what;
    std::function<void()> call;
    std::string message;
    std::uint32_t code;
    std::wstring archive;
  };
  // A non-archive file stands at the target path, so the third case must refuse it and leave its
  // bytes alone.
  WriteFile(Host(L"C:\\arc\\exists.7z"), "keep me");
  Case cases[] = {
      {"two paths to gzip",
       [&] {
         BitCompressor(*lib_, FormatGZip).compress({L"C:\\logs\\a.log", L"C:\\logs\\b.log"}, L"C:\\arc\\g.gz");
       },
       "Unsupported operation!", 50, L"C:\\arc\\g.gz"},
      {"missing path", [&] { BitCompressor(*lib_, Format7z).compress({L"C:\\logs\\none.log"}, L"C:\\arc\\m.7z"); },
       "Invalid path 'C:\\logs\\none.log'!", 0x80070002u, L"C:\\arc\\m.7z"},
      {"existing archive",
       [&] { BitCompressor(*lib_, Format7z).compress({L"C:\\logs\\a.log"}, L"C:\\arc\\exists.7z"); },
       "Cannot update existing archive file 'C:\\arc\\exists.7z'", 80, L""},
  };
  for (auto& c : cases) {
    // Try runs the call and records whether it threw, with its message and code, so one failing
    // row does not stop the loop.
    Outcome o = Try(c.call);
    EXPECT_TRUE(o.thrown) << c.what;
    EXPECT_EQ(o.message, c.message) << c.what;
    // The code is cast to unsigned so that a negative HRESULT compares equal to a hex literal such
    // as 0x80070002u.
    EXPECT_EQ(static_cast<std::uint32_t>(o.code), c.code) << c.what;
    // An empty archive path skips the check: in the existing-archive row the file is there on
    // purpose and is checked by content below.
    if (!c.archive.empty()) {
      EXPECT_FALSE(stdfs::exists(os::ToHostPath(c.archive))) << c.what;
    }
  }
  EXPECT_EQ(ReadFile(os::ToHostPath(L"C:\\arc\\exists.7z")), "keep me");

  // One path to gzip is fine.
  BitCompressor(*lib_, FormatGZip).compress({L"C:\\logs\\b.log"}, L"C:\\arc\\one.gz");
  // gzip holds a single stream, so one path succeeds where two were refused in the first row.
  EXPECT_EQ(SevenZip("t " + Quote(os::ToHostPath(L"C:\\arc\\one.gz"))), 0);
  // A list of folders only gives an archive without items.
  BitCompressor(*lib_, Format7z).compress({L"C:\\logs\\sub"}, L"C:\\arc\\empty.7z");
  // Only existence is checked: the folder contributes no items, yet an archive file is still
  // written.
  EXPECT_TRUE(stdfs::exists(os::ToHostPath(L"C:\\arc\\empty.7z")));
}

TEST_F(CompressTest, UnreadableFilesAreReportedAndNoArchiveIsLeft) {
  BitCompressor compressor(*lib_, Format7z);
  // The file disappears between indexing and packing.
  compressor.setFileCallback([&](std::wstring name) {
    if (name == L"b.log") stdfs::remove(src_ / "b.log");
  });
  Outcome o = Try([&] { compressor.compress(Files(), L"C:\\arc\\diag.7z"); });
  EXPECT_TRUE(o.thrown);
  // The message lists each failed source path with its code; -2147024894 is 0x80070002 read as a
  // signed 32-bit value, the same code checked below.
  EXPECT_EQ(o.message, "Error for files: \nC:\\logs\\b.log (error code: -2147024894)\n");
  EXPECT_EQ(static_cast<std::uint32_t>(o.code), 0x80070002u);
  // The failed call leaves no partial archive behind, which is what lets the retry below use the
  // same path.
  EXPECT_FALSE(stdfs::exists(os::ToHostPath(L"C:\\arc\\diag.7z")));

  // The next call is not blocked by a leftover archive.
  WriteFile(src_ / "b.log", "back again");
  // An empty function clears the callback, so this second run reads all four paths normally.
  compressor.setFileCallback({});
  compressor.compress(Files(), L"C:\\arc\\diag.7z");
  EXPECT_EQ(SevenZip("t " + Quote(os::ToHostPath(L"C:\\arc\\diag.7z"))), 0);
}

TEST_F(CompressTest, ThrowingProgressCallbackFailsTheCallWithoutLeftovers) {
  BitCompressor compressor(*lib_, Format7z);
  // Every progress report throws, so the run stops at the first report.
  compressor.setProgressCallback([](std::uint64_t) { throw std::runtime_error("cancelled by user"); });
  Outcome o = Try([&] { compressor.compress(Files(), L"C:\\arc\\cancel.7z"); });
  EXPECT_TRUE(o.thrown);
  EXPECT_EQ(o.message, "cancelled by user");
  // The thrown message passes through unchanged, but the code is only required to be a failure
  // HRESULT, which is negative as a signed value.
  EXPECT_LT(o.code, 0);
  EXPECT_FALSE(stdfs::exists(os::ToHostPath(L"C:\\arc\\cancel.7z")));
  // After clearing the callback, the same compressor and target path must work, showing the
  // cancelled run left nothing blocking them.
  compressor.setProgressCallback({});
  compressor.compress(Files(), L"C:\\arc\\cancel.7z");
  EXPECT_EQ(SevenZip("t " + Quote(os::ToHostPath(L"C:\\arc\\cancel.7z"))), 0);
}

TEST_F(CompressTest, UpdateModeAddsToAnExistingArchive) {
  BitCompressor compressor(*lib_, Format7z);
  compressor.compress({L"C:\\logs\\a.log"}, L"C:\\arc\\upd.7z");
  // Without update mode the second call would be refused like the existing-archive row of
  // ErrorTable; with it, b.log is added.
  compressor.setUpdateMode(true);
  compressor.compress({L"C:\\logs\\b.log"}, L"C:\\arc\\upd.7z");
  // No sibling with a .tmp suffix may remain after the update.
  EXPECT_FALSE(stdfs::exists(os::ToHostPath(L"C:\\arc\\upd.7z.tmp")));
  std::string listing = SevenZipOutput("l -slt " + Quote(os::ToHostPath(L"C:\\arc\\upd.7z")));
  EXPECT_NE(listing.find("Path = a.log"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Path = b.log"), std::string::npos) << listing;
}

TEST_F(CompressTest, VolumesOfOneHundredBytesOpenWith7z) {
  BitCompressor compressor(*lib_, Format7z);
  // Volumes of 100 bytes; the expectations below need at least 201 bytes of archive, so at least
  // three volumes.
  compressor.setVolumeSize(100);
  compressor.compress({L"C:\\logs\\b.log", L"C:\\logs\\sub\\c.log"}, L"C:\\arc\\vol.7z");
  stdfs::path first = os::ToHostPath(L"C:\\arc\\vol.7z.001");
  ASSERT_TRUE(stdfs::exists(first));
  // The first volume is filled to exactly the volume size before the next one starts.
  EXPECT_EQ(stdfs::file_size(first), 100u);
  EXPECT_TRUE(stdfs::exists(os::ToHostPath(L"C:\\arc\\vol.7z.003")));
  stdfs::path out = Host(L"C:\\arc\\volout\\x").parent_path();
  // SevenZip runs 7z in the given folder, so "x" writes there; given only .001, 7z finds the
  // following volumes by name.
  EXPECT_EQ(SevenZip("x -y " + Quote(first), out), 0);
  EXPECT_EQ(ReadFile(out / "b.log"), "second file");
  EXPECT_EQ(ReadFile(out / "c.log"), ReadFile(src_ / "sub/c.log"));
}

TEST(MultiVolOutStreamTest, WritesSeeksAndExistingVolumes) {
  Host(L"C:\\mv\\x");
  // 250 bytes split by the 100-byte volume size into 100, 100 and 50 bytes.
  const std::string data = MixedData(250, 5);
  {
    // The stream lives only in this block, so it is released and its volumes closed before the
    // files are read back.
    ComPtr<CMultiVolOutStream> out(new CMultiVolOutStream(100, L"C:\\mv\\p.7z"));
    std::uint32_t done = 0;
    std::size_t pos = 0;
    // The loop advances by the count the stream reports, so it keeps going whatever size each
    // write accepts.
    while (pos < data.size()) {  // partial writes are allowed
      ASSERT_EQ(out->Write(data.data() + pos, static_cast<std::uint32_t>(data.size() - pos), &done), S_OK);
      pos += done;
    }
  }
  stdfs::path dir = os::ToHostPath(L"C:\\mv");
  EXPECT_EQ(ReadFile(dir / "p.7z.001"), data.substr(0, 100));
  EXPECT_EQ(ReadFile(dir / "p.7z.002"), data.substr(100, 100));
  EXPECT_EQ(ReadFile(dir / "p.7z.003"), data.substr(200));

  {
    // A seek to the end after filling whole volumes: the next write goes to a
    // new volume instead of past the list.
    ComPtr<CMultiVolOutStream> out(new CMultiVolOutStream(100, L"C:\\mv\\q.7z"));
    std::uint32_t done = 0;
    // Two writes of 100 bytes fill q.7z.001 and q.7z.002 exactly, leaving the position at the end
    // of the last full volume.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(out->Write(data.data() + i * 100, 100, &done), S_OK);
    std::uint64_t at = 0;
    // Origin 2 is the end of the stream (origins 0, 1, 2 are start, current, end), so the new
    // position is 200.
    ASSERT_EQ(out->Seek(0, 2, &at), S_OK);
    EXPECT_EQ(at, 200u);
    // These 10 bytes open a third volume; SetSize(150) below removes it again.
    ASSERT_EQ(out->Write("0123456789", 10, &done), S_OK);
    EXPECT_EQ(done, 10u);
    // Back into the first volume.
    ASSERT_EQ(out->Seek(5, 0, &at), S_OK);
    // Seeking to 5 and writing "XY" overwrites bytes 5 and 6 of the first volume, hence the
    // expected 5 + 2 + 93 = 100 bytes at the bottom.
    ASSERT_EQ(out->Write("XY", 2, &done), S_OK);
    // 3 is none of the three valid seek origins, so the call is refused.
    EXPECT_EQ(out->Seek(0, 3, &at), STG_E_INVALIDFUNCTION);
    // SetSize drops whole volumes past the new end.
    ASSERT_EQ(out->SetSize(150), S_OK);
  }
  EXPECT_EQ(ReadFile(dir / "q.7z.001"), data.substr(0, 5) + "XY" + data.substr(7, 93));
  // SetSize(150) keeps 150 - 100 = 50 bytes of the second volume.
  EXPECT_EQ(ReadFile(dir / "q.7z.002"), data.substr(100, 50));
  EXPECT_FALSE(stdfs::exists(dir / "q.7z.003"));

  // A volume that exists already is not overwritten.
  ComPtr<CMultiVolOutStream> clash(new CMultiVolOutStream(100, L"C:\\mv\\p.7z"));
  std::uint32_t done = 0;
  EXPECT_EQ(static_cast<std::uint32_t>(clash->Write("x", 1, &done)), 0x80070050u);
  // The clash leaves the existing first volume byte for byte as written.
  EXPECT_EQ(ReadFile(dir / "p.7z.001"), data.substr(0, 100));
}
