/*
 * Checks the Windows-form path helpers, and the mapping between Windows paths and host paths under
 * the machine root. The lexical helpers are checked against tables of inputs and expected results.
 * The mapper tests show drive letters as folders under root/drives, Z: as the host's own file
 * system, and elements matched against existing entries regardless of case. Later tests cover the
 * current folder in Windows form, the rights ReplaceFileContents gives new files, and a temporary
 * machine root that replaces the current one only while it exists.
 */
#include "os/file/path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "os/base/error.h"
#include "os/base/machine.h"
#include "os/file/host_path.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;
using namespace os;

namespace {

// A trailing separator gives an empty name, "C:\\" is its own parent, a UNC root is
// "\\\\srv\\share", and a leading dot as in ".hidden" is no extension.
TEST(WindowsPathTest, LexicalOperations) {
  struct Case {
    std::wstring in, parent, name, ext, root;
  } cases[] = {
      {L"C:\\a\\b.txt", L"C:\\a", L"b.txt", L".txt", L"C:"},
      {L"C:\\a\\b\\", L"C:\\a", L"", L"", L"C:"},
      {L"C:\\", L"C:\\", L"", L"", L"C:"},
      {L"C:\\a", L"C:\\", L"a", L"", L"C:"},
      {L"C:/x/y.tar.gz", L"C:/x", L"y.tar.gz", L".gz", L"C:"},
      {L"\\\\srv\\share\\f", L"\\\\srv\\share\\", L"f", L"", L"\\\\srv\\share"},
      {L"rel\\.hidden", L"rel", L".hidden", L"", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wpath::Parent(c.in), c.parent) << c.in;
    EXPECT_EQ(wpath::FileName(c.in), c.name) << c.in;
    EXPECT_EQ(wpath::Extension(c.in), c.ext) << c.in;
    EXPECT_EQ(wpath::RootName(c.in), c.root) << c.in;
  }
}

// ".." never climbs above a drive root, a relative path keeps leading ".." entries, forward
// slashes become backslashes, and a trailing separator is kept.
TEST(WindowsPathTest, NormalizeAndJoin) {
  struct Case {
    std::wstring in, out;
  } cases[] = {
      {L"C:\\a\\.\\b\\..\\c", L"C:\\a\\c"},
      {L"C:/a//b/", L"C:\\a\\b\\"},
      {L"C:\\..\\..\\x", L"C:\\x"},  // never above the root
      {L"C:\\", L"C:\\"},
      {L"a\\..\\..\\b", L"..\\b"},
      {L"Z:\\usr\\.\\lib", L"Z:\\usr\\lib"},
  };
  for (const auto& c : cases) EXPECT_EQ(wpath::Normalize(c.in), c.out) << c.in;

  // Separators at the seam collapse to one, and a second path with its own drive replaces the
  // first.
  EXPECT_EQ(wpath::Join(L"C:\\a", L"b"), L"C:\\a\\b");
  EXPECT_EQ(wpath::Join(L"C:\\a\\", L"\\b"), L"C:\\a\\b");
  EXPECT_EQ(wpath::Join(L"C:\\a", L"D:\\x"), L"D:\\x");
  EXPECT_EQ(wpath::Join(L"", L"b"), L"b");
  // Equal ignores case and a trailing separator.
  EXPECT_TRUE(wpath::Equal(L"c:\\Program Files\\", L"C:\\PROGRAM FILES"));
  EXPECT_FALSE(wpath::Equal(L"C:\\a", L"C:\\b"));
}

TEST(PathMapperTest, DrivesMapUnderTheRootAndZIsTheHost) {
  const fs::path root = MachineRoot();
  EXPECT_EQ(ToHostPath(L"C:\\Program Files\\Mirelta"), root / "drives/c/Program Files/Mirelta");
  EXPECT_EQ(ToHostPath(L"c:\\"), root / "drives/c");
  EXPECT_EQ(ToHostPath(L"Z:\\usr\\lib\\..\\bin"), fs::path("/usr/bin"));
  EXPECT_EQ(ToHostPath(L"C:\\a\\..\\..\\b"), root / "drives/c/b");
  // A drive letter with no folder under drives maps to an empty path.
  EXPECT_TRUE(ToHostPath(L"Q:\\nothing").empty());  // no such drive

  EXPECT_EQ(FromHostPath(root / "drives/c/Users/x"), L"C:\\Users\\x");
  EXPECT_EQ(FromHostPath(root / "drives/c"), L"C:\\");
  EXPECT_EQ(FromHostPath("/etc/hosts"), L"Z:\\etc\\hosts");

  // A second drive appears when its folder exists.
  fs::create_directories(root / "drives/d");
  // The new D: folder is picked up at once, in both directions.
  EXPECT_EQ(ToHostPath(L"D:\\data"), root / "drives/d/data");
  EXPECT_EQ(FromHostPath(root / "drives/d/data"), L"D:\\data");
}

TEST(PathMapperTest, ElementsMatchExistingEntriesWithoutCase) {
  const fs::path root = MachineRoot();
  fs::create_directories(root / "drives/c/Program Files/Mirelta");
  // Existing elements take their stored case on the host, and the new last element is appended as
  // given.
  EXPECT_EQ(ToHostPath(L"C:\\PROGRAM FILES\\mirelta\\new.txt"), root / "drives/c/Program Files/Mirelta/new.txt");
  // CJK names map byte-exactly.
  EXPECT_EQ(ToHostPath(L"C:\\\x4E2D\x6587"), root / "drives/c/\xE4\xB8\xAD\xE6\x96\x87");
}

TEST(PathMapperTest, KnownFoldersAndModulePath) {
  EXPECT_EQ(GetKnownFolder(KnownFolder::kProgramFiles), L"C:\\Program Files");
  EXPECT_EQ(GetTempPathW().back(), L'\\');
  EXPECT_EQ(GetTempPathW().rfind(L"C:\\Users\\", 0), 0u);
  std::wstring self = GetModuleFileNameW();
  // The test binary lives on the host, so its module path is in the Z: form and maps back to an
  // existing file.
  EXPECT_EQ(self.rfind(L"Z:\\", 0), 0u);
  EXPECT_TRUE(fs::exists(ToHostPath(self)));
}

TEST(PathMapperTest, TheCurrentFolderInWindowsForm) {
  // The current folder is process-wide, so it is saved here and restored at the end.
  const fs::path before = fs::current_path();
  fs::create_directories(ToHostPath(L"C:\\") / "Work");
  fs::current_path(ToHostPath(L"C:\\Work"));
  EXPECT_EQ(GetCurrentDirectoryW(), L"C:\\Work");
  fs::current_path("/");
  EXPECT_EQ(GetCurrentDirectoryW(), L"Z:\\");
  fs::current_path(before);
}

// A replaced file gets the rights its kind asks for whatever the umask: the
// file service's (never writable by others) or a shared object's (owner and
// group, the machine root's group).
TEST(ReplaceFileContentsTest, NewFilesGetTheirRightsWhateverTheUmask) {
  const fs::path dir = MachineRoot() / "replace";
  fs::create_directories(dir);
  // With umask 0, nothing narrows the mode a file is created with, yet the rights checked below
  // must come out as fixed values.
  const mode_t mask = ::umask(0);
  EXPECT_EQ(ReplaceFileContents(dir / "own", "a"), 0u);
  EXPECT_EQ(ReplaceFileContents(dir / "shared", "b", FileRights::kSharedObject), 0u);
  ::umask(mask);
  struct stat own {};
  struct stat shared {};
  struct stat root {};
  ASSERT_EQ(::stat((dir / "own").c_str(), &own), 0);
  ASSERT_EQ(::stat((dir / "shared").c_str(), &shared), 0);
  ASSERT_EQ(::stat(MachineRoot().c_str(), &root), 0);
  EXPECT_EQ(own.st_mode & 07777, 0664u);
  EXPECT_EQ(shared.st_mode & 07777, 0660u);
  // The shared file takes the group of the machine root.
  EXPECT_EQ(shared.st_gid, root.st_gid);
  // Only the files themselves are left.
  std::size_t entries = 0;
  // Counts only regular files in the folder; two means no extra file was left behind next to them.
  for (const auto& entry : fs::directory_iterator(dir)) entries += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 2u);
  // A missing folder fails with nothing made.
  EXPECT_EQ(ReplaceFileContents(dir / "missing" / "x", "c"), ERROR_PATH_NOT_FOUND);
}

TEST(MachineRootTest, TwoRootsAreSeparate) {
  fs::path first = MachineRoot();
  {
    // While other exists, MachineRoot returns its path and C: maps under it. After the scope ends,
    // the first root is back.
    testing_support::TempMachineRoot other;
    EXPECT_EQ(MachineRoot(), other.path());
    EXPECT_NE(ToHostPath(L"C:\\x"), first / "drives/c/x");
  }
  EXPECT_EQ(MachineRoot(), first);
}

}  // namespace
