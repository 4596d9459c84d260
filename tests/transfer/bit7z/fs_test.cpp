// File and file-system helpers of the archive layer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "os/file/host_path.h"
#include "os/file/path.h"
#include "tests/support/test_machine.h"
#include "tests/transfer/bit7z/bit7z_support.h"
#include "transfer/bit7z/bitexception.h"
#include "transfer/bit7z/fsutil.h"

using namespace bit7z;
using namespace bit7z_test;
namespace bfs = bit7z::filesystem;
namespace stdfs = std::filesystem;

TEST(FsUtilTest, FolderTestsAndTreeCreation) {
  // Makes C:\fs exist on the host for the checks below.
  Host(L"C:\\fs\\x");
  EXPECT_TRUE(bfs::IsFolder(L"C:\\fs"));
  EXPECT_FALSE(bfs::IsFolder(L"C:\\fs\\missing"));  // unreadable is not a folder
  // A drive letter with no mapping yields false rather than an error.
  EXPECT_FALSE(bfs::IsFolder(L"Q:\\unknown-drive"));

  EXPECT_TRUE(bfs::CreateFolderTree(L"C:\\fs\\a\\b\\c"));
  EXPECT_TRUE(stdfs::is_directory(os::ToHostPath(L"C:\\fs\\a\\b\\c")));
  // A trailing backslash is accepted, and a tree that already exists counts as created.
  EXPECT_TRUE(bfs::CreateFolderTree(L"C:\\fs\\a\\b\\c\\"));

  // A file named blocker stands where a folder is needed.
  testing_support::WriteFile(Host(L"C:\\fs\\file\\x").parent_path() / "blocker", "x");
  // The tree cannot pass through a file, so creation fails.
  EXPECT_FALSE(bfs::CreateFolderTree(L"C:\\fs\\file\\blocker\\sub"));
  EXPECT_TRUE(bfs::CreateFolderTree(L"C:\\"));  // an existing root
}

TEST(FsUtilTest, DeleteFileForcedRemovesReadOnlyFilesOnly) {
  stdfs::path host = Host(L"C:\\fs\\ro.txt");
  testing_support::WriteFile(host, "x");
  ::chmod(host.c_str(), 0444);
  EXPECT_TRUE(bfs::DeleteFileForced(L"C:\\fs\\ro.txt"));
  EXPECT_FALSE(stdfs::exists(host));
  // A folder is not deleted: the call returns false and the folder stays.
  EXPECT_FALSE(bfs::DeleteFileForced(L"C:\\fs"));
  EXPECT_TRUE(stdfs::is_directory(os::ToHostPath(L"C:\\fs")));
}

TEST(FsUtilTest, PathFunctions) {
  // Cuts at the last separator of either kind and keeps the mixed separators before it; a bare
  // name gives an empty folder.
  EXPECT_EQ(bfs::FolderPart(L"C:\\a/b\\c.txt"), L"C:\\a/b");
  EXPECT_EQ(bfs::FolderPart(L"c.txt"), L"");
  // With false only the last extension goes, so data.bin.gz gives data.bin; the dot in the folder
  // d.x is ignored.
  EXPECT_EQ(bfs::FileName(L"C:\\d.x\\data.bin.gz", false), L"data.bin");
  EXPECT_EQ(bfs::FileName(L"C:\\d.x\\data", false), L"data");
  EXPECT_EQ(bfs::FileName(L"a/b.txt", true), L"b.txt");
  // An empty path counts as relative.
  EXPECT_TRUE(bfs::IsRelative(L""));
  EXPECT_TRUE(bfs::IsRelative(L"logs\\a.txt"));
  EXPECT_FALSE(bfs::IsRelative(L"\\a"));
  // A drive-relative path such as C:a is not treated as relative.
  EXPECT_FALSE(bfs::IsRelative(L"C:a"));
}

TEST(FileEntryTest, InArchivePathsAndInvalidPaths) {
  testing_support::WriteFile(Host(L"C:\\logs\\a.txt"), "abc");
  FileEntry folder(L"C:\\logs\\", L"");
  // The trailing backslash is dropped from the stored path.
  EXPECT_EQ(folder.path(), L"C:\\logs");
  EXPECT_TRUE(folder.isDir());
  FileEntry file(L"C:\\logs\\a.txt", L"");
  // An empty in-archive name falls back to the bare file name, and the size is read from the file
  // itself (3 bytes).
  EXPECT_EQ(file.inArchivePath(), L"a.txt");
  EXPECT_EQ(file.size(), 3u);
  // A given in-archive name is used as is.
  EXPECT_EQ(FileEntry(L"C:\\logs\\a.txt", L"x\\y.txt").inArchivePath(), L"x\\y.txt");
  // The .. step is resolved, so the bare name is still a.txt.
  EXPECT_EQ(FileEntry(L"C:\\logs\\..\\logs\\a.txt", L"").inArchivePath(), L"a.txt");
  try {
    // A missing path throws from the constructor, so FAIL is reached only if nothing is thrown.
    FileEntry missing(L"C:\\logs\\missing\\", L"");
    FAIL();
  } catch (const BitException& e) {
    // The message quotes the path as given, trailing backslash included.
    EXPECT_STREQ(e.what(), "Invalid path 'C:\\logs\\missing\\'!");
    EXPECT_EQ(static_cast<std::uint32_t>(e.getErrorCode()), 0x80070002u);
  }
}

TEST(FileStreamTest, PiecesOfFourMebibytesAndSeekOrigins) {
  const std::wstring path = L"C:\\fs\\big.bin";
  Host(path);
  // 10 MiB, more than two 4 MiB read pieces.
  std::string data = MixedData(10 * 1024 * 1024, 1);
  {
    ComPtr<COutFileStream> out(new COutFileStream());
    ASSERT_TRUE(out->create(path, false));
    std::uint32_t done = 0;
    // Write takes the whole 10 MiB in one call.
    ASSERT_EQ(out->Write(data.data(), static_cast<std::uint32_t>(data.size()), &done), S_OK);
    EXPECT_EQ(done, data.size());
    // The new-position pointer may be null; origin 3 is still refused.
    EXPECT_EQ(out->Seek(0, 3, nullptr), STG_E_INVALIDFUNCTION);
    // SetSize keeps the position even beyond the new end.
    std::uint64_t pos = 0;
    // Truncating to 100 bytes leaves the position at 10 MiB, as the current-origin seek below
    // shows.
    ASSERT_EQ(out->SetSize(100), S_OK);
    ASSERT_EQ(out->Seek(0, 1, &pos), S_OK);
    EXPECT_EQ(pos, data.size());
    // Grows the file back, so the bytes after the first 100 need not match what was written.
    ASSERT_EQ(out->SetSize(data.size()), S_OK);
    EXPECT_EQ(out->Close(), S_OK);
  }
  // Creating new over an existing file fails with "file exists".
  ComPtr<COutFileStream> again(new COutFileStream());
  EXPECT_FALSE(again->create(path, false));

  ComPtr<CInFileStream> in(new CInFileStream());
  ASSERT_TRUE(in->open(path));
  std::string buf(data.size(), '\0');
  std::uint32_t got = 0;
  ASSERT_EQ(in->Read(buf.data(), static_cast<std::uint32_t>(buf.size()), &got), S_OK);
  // Asked for 10 MiB, a single Read returns 4 MiB (4,194,304 bytes).
  EXPECT_EQ(got, 4u * 1024 * 1024);
  // Only the first 100 bytes are compared, because SetSize cut the file there before growing it
  // back.
  EXPECT_EQ(buf.compare(0, 100, data, 0, 100), 0);
  std::uint64_t size = 0;
  // GetSize reports the full length whatever the read position.
  EXPECT_EQ(in->GetSize(&size), S_OK);
  EXPECT_EQ(size, data.size());
  EXPECT_EQ(in->Seek(0, 3, nullptr), STG_E_INVALIDFUNCTION);
  void* view = nullptr;
  // Per COM rules a successful QueryInterface adds a reference, released on the next line.
  EXPECT_EQ(in->QueryInterface(IID_IStreamGetSize, &view), S_OK);
  static_cast<IStreamGetSize*>(view)->Release();
  // An unsupported interface gives E_NOINTERFACE and sets the out pointer to null.
  EXPECT_EQ(in->QueryInterface(IID_IOutStream, &view), E_NOINTERFACE);
  EXPECT_EQ(view, nullptr);
}
