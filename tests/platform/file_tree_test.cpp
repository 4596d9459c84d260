// Folder trees through the file service: creation with parents and the
// installer's removal of a component folder.
#include "platform/file_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "os/base/error.h"
#include "os/file/file.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;

namespace {

void PutFile(const fs::path& host, const std::string& data) {
  fs::create_directories(host.parent_path());
  std::ofstream(host, std::ios::binary) << data;
}

TEST(FileTreeTest, CreatesMissingParentsAndAcceptsWhatExists) {
  const std::wstring deep = L"C:\\Tree\\A\\b\\C";
  EXPECT_TRUE(CreateFolderTree(deep));
  EXPECT_TRUE(fs::is_directory(os::ToHostPath(deep)));
  EXPECT_TRUE(CreateFolderTree(L"c:\\tree\\a"));  // there already, any case
  PutFile(os::ToHostPath(L"C:\\Tree\\file"), "x");
  EXPECT_FALSE(CreateFolderTree(L"C:\\Tree\\file\\below"));  // a file stands in the way
  EXPECT_FALSE(CreateFolderTree(L""));
}

TEST(FileTreeTest, RemovesATreeWithReadOnlyFilesButNeverFollowsLinks) {
  const std::wstring root = L"C:\\Program Files\\Kelvars\\component";
  const fs::path host = os::ToHostPath(root);
  PutFile(host / "a.txt", "a");
  PutFile(host / "sub" / "deeper" / "b.bin", std::string(5000, 'b'));
  PutFile(host / "ro.txt", "r");
  ASSERT_TRUE(os::SetFileAttributesW(root + L"\\ro.txt", os::FILE_ATTRIBUTE_READONLY));
  // Links inside the tree to a folder and a file outside it: the links go,
  // what they point at stays.
  const fs::path outside = os::ToHostPath(L"C:\\outside");
  PutFile(outside / "keep.txt", "keep");
  fs::create_directory_symlink(outside, host / "sub" / "to-outside");
  fs::create_symlink(outside / "keep.txt", host / "file-link");

  EXPECT_TRUE(RemoveFolderTree(root));
  EXPECT_FALSE(fs::exists(fs::symlink_status(host)));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));

  EXPECT_TRUE(RemoveFolderTree(root));  // nothing there: removed already
  EXPECT_TRUE(RemovePathTree(L"C:\\outside\\missing.txt"));
  EXPECT_TRUE(RemovePathTree(L"C:\\outside\\keep.txt"));
  EXPECT_FALSE(fs::exists(outside / "keep.txt"));
}

}  // namespace
