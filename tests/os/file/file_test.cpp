#include "os/file/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "os/base/error.h"
#include "os/base/text.h"
#include "os/file/file_contents.h"
#include "os/file/file_testing.h"
#include "os/file/host_path.h"
#include "os/file/name_index.h"
#include "os/file/path.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;
using namespace os;

namespace {

class FileServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = L"C:\\files-" + Utf8ToWide(::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(ToHostPath(dir_));
    fs::create_directories(ToHostPath(dir_));
  }
  std::wstring At(const std::wstring& name) const { return dir_ + L"\\" + name; }
  fs::path HostAt(const std::string& name) const { return ToHostPath(dir_) / name; }

  bool Put(const std::wstring& name, const std::string& data) {
    ScopedHandle h(CreateFileW(At(name), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0));
    DWORD written = 0;
    return h && WriteFile(h.get(), data.data(), static_cast<DWORD>(data.size()), &written) && written == data.size();
  }
  std::string Get(const std::wstring& name) {
    ScopedHandle h(CreateFileW(At(name), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0));
    if (!h) return "<" + std::to_string(LastError()) + ">";
    std::string out(4096, '\0');
    DWORD read = 0;
    ReadFile(h.get(), out.data(), static_cast<DWORD>(out.size()), &read);
    out.resize(read);
    return out;
  }
  static mode_t HostMode(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
  }

  std::wstring dir_;
};

TEST_F(FileServiceTest, ReadWriteSeekAndSizeThroughOneHandle) {
  ScopedHandle h(CreateFileW(At(L"data.bin"), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0));
  ASSERT_TRUE(h);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h.get(), "hello world", 11, &n));
  EXPECT_EQ(n, 11u);
  std::int64_t pos = -1;
  ASSERT_TRUE(SetFilePointerEx(h.get(), 6, &pos, FILE_BEGIN));
  EXPECT_EQ(pos, 6);
  char buf[16] = {};
  ASSERT_TRUE(ReadFile(h.get(), buf, sizeof buf, &n));
  EXPECT_EQ(std::string(buf, n), "world");
  ASSERT_TRUE(ReadFile(h.get(), buf, sizeof buf, &n));  // the end is no error
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(SetFilePointerEx(h.get(), -100, &pos, FILE_CURRENT));
  EXPECT_EQ(LastError(), ERROR_NEGATIVE_SEEK);
  ASSERT_TRUE(SetFilePointerEx(h.get(), 5, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(h.get()));
  std::int64_t size = 0;
  ASSERT_TRUE(GetFileSizeEx(h.get(), &size));
  EXPECT_EQ(size, 5);
  FILETIME when{0x12345600u, 0x01D00000u};
  ASSERT_TRUE(SetFileTime(h.get(), nullptr, nullptr, &when));
  BY_HANDLE_FILE_INFORMATION info;
  ASSERT_TRUE(GetFileInformationByHandle(h.get(), &info));
  EXPECT_EQ(FileTimeToU64(info.ftLastWriteTime), FileTimeToU64(when));
  EXPECT_EQ(info.nFileSizeLow, 5u);
  h.reset();
  EXPECT_EQ(Get(L"DATA.BIN"), "hello");  // names match without case
}

TEST_F(FileServiceTest, DispositionsAndTheirErrors) {
  ASSERT_TRUE(Put(L"there.txt", "x"));
  struct Case {
    const wchar_t* name;
    DWORD access, disposition;
    bool opens;
    DWORD error;
  } cases[] = {
      {L"there.txt", GENERIC_WRITE, CREATE_NEW, false, ERROR_FILE_EXISTS},
      {L"there.txt", GENERIC_WRITE, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS},
      {L"there.txt", GENERIC_READ, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS},
      {L"fresh.txt", GENERIC_WRITE, OPEN_ALWAYS, true, ERROR_SUCCESS},
      {L"missing.txt", GENERIC_READ, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND},
      {L"no\\such\\dir.txt", GENERIC_WRITE, CREATE_NEW, false, ERROR_PATH_NOT_FOUND},
      {L"there.txt", GENERIC_READ, TRUNCATE_EXISTING, false, ERROR_INVALID_PARAMETER},
      {L"", GENERIC_READ, OPEN_EXISTING, false, ERROR_ACCESS_DENIED},  // the folder itself
  };
  for (const auto& c : cases) {
    SetLastError(12345);
    ScopedHandle h(CreateFileW(At(c.name), c.access, 0, nullptr, c.disposition, 0));
    EXPECT_EQ(static_cast<bool>(h), c.opens) << c.name << " " << c.disposition;
    EXPECT_EQ(LastError(), c.error) << c.name << " " << c.disposition;
  }
  EXPECT_FALSE(CreateFileW(L"Q:\\unknown-drive\\x", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0));
  EXPECT_EQ(LastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileServiceTest, FoldersDeleteMoveAndCopy) {
  ASSERT_TRUE(CreateDirectoryW(At(L"sub")));
  EXPECT_FALSE(CreateDirectoryW(At(L"SUB")));
  EXPECT_EQ(LastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(CreateDirectoryW(At(L"a\\b")));
  EXPECT_EQ(LastError(), ERROR_PATH_NOT_FOUND);
  ASSERT_TRUE(Put(L"sub\\f.txt", "one"));
  EXPECT_FALSE(RemoveDirectoryW(At(L"sub")));
  EXPECT_EQ(LastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_FALSE(DeleteFileW(At(L"sub")));
  EXPECT_EQ(LastError(), ERROR_ACCESS_DENIED);

  ASSERT_TRUE(Put(L"g.txt", "two"));
  EXPECT_FALSE(MoveFileExW(At(L"g.txt"), At(L"sub\\F.TXT"), 0));
  EXPECT_EQ(LastError(), ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(MoveFileExW(At(L"g.txt"), At(L"sub\\F.TXT"), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Get(L"sub\\f.txt"), "two");
  EXPECT_EQ(GetFileAttributesW(At(L"g.txt")), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(LastError(), ERROR_FILE_NOT_FOUND);

  ASSERT_TRUE(SetFileAttributesW(At(L"sub\\f.txt"), FILE_ATTRIBUTE_READONLY));
  EXPECT_NE(GetFileAttributesW(At(L"sub\\f.txt")) & FILE_ATTRIBUTE_READONLY, 0u);
  ASSERT_TRUE(CopyFileW(At(L"sub\\f.txt"), At(L"copy.txt"), true));
  EXPECT_EQ(Get(L"copy.txt"), "two");
  EXPECT_NE(GetFileAttributesW(At(L"copy.txt")) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_FALSE(CopyFileW(At(L"sub\\f.txt"), At(L"copy.txt"), true));
  EXPECT_EQ(LastError(), ERROR_FILE_EXISTS);
  EXPECT_FALSE(CreateFileW(At(L"sub\\f.txt"), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0));
  EXPECT_EQ(LastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(DeleteFileW(At(L"sub\\f.txt")));  // read-only, as on Windows
  EXPECT_EQ(LastError(), ERROR_ACCESS_DENIED);
  ASSERT_TRUE(SetFileAttributesW(At(L"sub\\f.txt"), FILE_ATTRIBUTE_NORMAL));
  ASSERT_TRUE(DeleteFileW(At(L"sub\\f.txt")));
  ASSERT_TRUE(RemoveDirectoryW(At(L"Sub")));
  EXPECT_FALSE(fs::exists(HostAt("sub")));
}

TEST_F(FileServiceTest, FindListsMatchesWithoutCase) {
  ASSERT_TRUE(Put(L"Alpha.txt", "a"));
  ASSERT_TRUE(Put(L"beta.TXT", "b"));
  ASSERT_TRUE(Put(L"gamma.log", "g"));
  ASSERT_TRUE(CreateDirectoryW(At(L"delta")));
  struct Case {
    const wchar_t* pattern;
    std::set<std::wstring> names;
  } cases[] = {
      {L"*", {L".", L"..", L"Alpha.txt", L"beta.TXT", L"gamma.log", L"delta"}},
      {L"*.txt", {L"Alpha.txt", L"beta.TXT"}},
      {L"?eta.*", {L"beta.TXT"}},
      {L"ALPHA.TXT", {L"Alpha.txt"}},
  };
  for (const auto& c : cases) {
    WIN32_FIND_DATAW data;
    ScopedFindHandle find(FindFirstFileW(At(c.pattern), &data));
    ASSERT_TRUE(find) << c.pattern;
    std::set<std::wstring> names{data.cFileName};
    while (FindNextFileW(find.get(), &data)) {
      names.insert(data.cFileName);
      if (data.cFileName == L"delta") {
        EXPECT_NE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
      }
    }
    EXPECT_EQ(LastError(), ERROR_NO_MORE_FILES);
    EXPECT_EQ(names, c.names) << c.pattern;
  }
  WIN32_FIND_DATAW data;
  EXPECT_FALSE(FindFirstFileW(At(L"*.exe"), &data));
  EXPECT_EQ(LastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(FindFirstFileW(L"C:\\nowhere\\*", &data));
  EXPECT_EQ(LastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileServiceTest, NothingBecomesWritableByOthers) {
  const mode_t mask = ::umask(0);  // the worst case: no umask at all
  ::umask(mask);
  ASSERT_TRUE(Put(L"made.txt", "x"));
  ASSERT_TRUE(CreateDirectoryW(At(L"made")));
  EXPECT_EQ(HostMode(HostAt("made.txt")) & S_IWOTH, 0u);
  EXPECT_EQ(HostMode(HostAt("made")) & S_IWOTH, 0u);
  struct Case {
    const char* name;
    DWORD stored;
    mode_t expected;
  } cases[] = {
      {"made.txt", 0777, static_cast<mode_t>(0775 & ~mask)},
      {"made.txt", 0666, static_cast<mode_t>(0664 & ~mask)},
      {"made.txt", 0400, 0600},  // the owner keeps read and write
      {"made", 0777, static_cast<mode_t>(0775 & ~mask)},
      {"made", 0000, 0700},  // and search on a folder
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(SetFileHostMode(At(Utf8ToWide(c.name)), c.stored)) << c.name;
    EXPECT_EQ(HostMode(HostAt(c.name)), c.expected) << c.name << " " << std::oct << c.stored;
  }
}

TEST_F(FileServiceTest, LinksAreDescribedAndNeverWrittenThrough) {
  ASSERT_TRUE(Put(L"target.txt", "keep"));
  fs::create_symlink(HostAt("target.txt"), HostAt("link.txt"));
  EXPECT_NE(GetFileAttributesW(At(L"link.txt")) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
  EXPECT_EQ(GetFileAttributesW(At(L"target.txt")) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);

  for (DWORD disposition : {CREATE_ALWAYS, OPEN_EXISTING, TRUNCATE_EXISTING}) {
    EXPECT_FALSE(CreateFileW(At(L"link.txt"), GENERIC_WRITE, 0, nullptr, disposition, FILE_FLAG_OPEN_REPARSE_POINT));
  }
  const mode_t before = HostMode(HostAt("target.txt"));
  ASSERT_TRUE(SetFileHostMode(At(L"link.txt"), 0));
  EXPECT_EQ(HostMode(HostAt("target.txt")), before);
  EXPECT_EQ(Get(L"target.txt"), "keep");
  ASSERT_TRUE(DeleteFileW(At(L"link.txt")));  // removes the link only
  EXPECT_EQ(Get(L"target.txt"), "keep");
}

// The mapper answers a name that is not there yet without listing its folder
// again for each name; a change made behind the layer's back is still seen.
TEST_F(FileServiceTest, NameLookupDoesNotRelistTheFolderPerName) {
  const std::uint64_t reads_before = name_index::FolderReads();
  for (int i = 0; i < 2000; ++i) {
    ASSERT_TRUE(Put(L"Item" + std::to_wstring(i) + L".dat", "")) << i;
  }
  EXPECT_LE(name_index::FolderReads() - reads_before, 2u);
  EXPECT_EQ(ToHostPath(At(L"ITEM1999.DAT")), HostAt("Item1999.dat"));

  // A file made outside the layer, in a folder whose time is set back so the
  // change is certain to show in the folder's stamp.
  timespec old_times[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, ToHostPath(dir_).c_str(), old_times, 0), 0);
  EXPECT_EQ(ToHostPath(At(L"OUTSIDE.txt")), HostAt("OUTSIDE.txt"));  // not there: the name as asked
  std::ofstream(HostAt("Outside.TXT")) << "made elsewhere";
  EXPECT_EQ(ToHostPath(At(L"outside.txt")), HostAt("Outside.TXT"));
  EXPECT_EQ(Get(L"OUTSIDE.txt"), "made elsewhere");
}

// Pending files named one after another in a folder: the index takes each as
// the layer's own change without listing the folder again, and still sees a
// file made behind the layer's back once the clock has stepped past the last
// commit, or at once when the folder's time leaves the commits' window.
TEST_F(FileServiceTest, CommitsInARunKeepTheIndexAndStillSeeOutsideChanges) {
  auto commit = [&](const std::wstring& name) {
    ScopedHandle h(CreatePendingFileW(At(name)));
    return h && WriteFile(h.get(), "x", 1, nullptr) && CommitPendingFileW(h.get());
  };
  // Returns once the file system's clock (the coarse one, which a change
  // made now would be stamped with at the least) is past every commit so far.
  auto step_clock = [] {
    timespec committed{}, now{};
    ::clock_gettime(CLOCK_REALTIME, &committed);
    do {
      ::sched_yield();
      ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    } while (now.tv_sec < committed.tv_sec || (now.tv_sec == committed.tv_sec && now.tv_nsec <= committed.tv_nsec));
  };
  const std::uint64_t reads_before = name_index::FolderReads();
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(commit(L"Run" + std::to_wstring(i) + L".dat")) << i;
  EXPECT_LE(name_index::FolderReads() - reads_before, 1u);
  EXPECT_EQ(ToHostPath(At(L"RUN499.DAT")), HostAt("Run499.dat"));

  // Made outside after the clock stepped: seen without the folder's time set back.
  ASSERT_TRUE(commit(L"Last.dat"));
  step_clock();
  std::ofstream(HostAt("Outside.TXT")) << "made elsewhere";
  EXPECT_EQ(ToHostPath(At(L"outside.txt")), HostAt("Outside.TXT"));

  // Made outside at once, with the folder's time set back out of the window.
  ASSERT_TRUE(commit(L"Next.dat"));
  std::ofstream(HostAt("Second.TXT")) << "made elsewhere";
  timespec old_times[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, ToHostPath(dir_).c_str(), old_times, 0), 0);
  EXPECT_EQ(ToHostPath(At(L"SECOND.txt")), HostAt("Second.TXT"));

  // After such a miss the folder's stamp is read after each commit: a run
  // still does not list it again.
  const std::uint64_t reads_after_miss = name_index::FolderReads();
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(commit(L"Again" + std::to_wstring(i) + L".dat")) << i;
  EXPECT_LE(name_index::FolderReads() - reads_after_miss, 1u);
  step_clock();
  std::ofstream(HostAt("Third.TXT")) << "made elsewhere";
  EXPECT_EQ(ToHostPath(At(L"third.txt")), HostAt("Third.TXT"));
}

// Folders renamed, removed and made again, by the layer or behind its back:
// each path still maps to what is on disk now, matched without case, and a
// new file lands in the folder that exists rather than in a second one.
TEST_F(FileServiceTest, MappingFollowsFoldersChangedByTheLayerAndOutside) {
  // Each step runs after its folder was mapped once (its index read), so a
  // stale answer would show. The folder's time is set back before changes
  // made outside, so that they are certain to show in its stamp.
  timespec old_times[2] = {{1000, 0}, {1000, 0}};
  auto age = [&] { ASSERT_EQ(::utimensat(AT_FDCWD, ToHostPath(dir_).c_str(), old_times, 0), 0); };
  struct Case {
    const char* what;
    std::function<void()> change;
    const wchar_t* asked;  // the file asked for below the folder
    const char* expected;  // the host path it must map to, below the folder
  } cases[] = {
      {"renamed by the layer to another case",
       [&] {
         ASSERT_TRUE(CreateDirectoryW(At(L"Data")));
         ASSERT_TRUE(Put(L"Data\\f.txt", "1"));
         ASSERT_TRUE(MoveFileExW(At(L"data"), At(L"DATA"), 0));
       },
       L"data\\F.TXT", "DATA/f.txt"},
      {"removed and made again in another case by the layer",
       [&] {
         ASSERT_TRUE(CreateDirectoryW(At(L"sub")));
         EXPECT_EQ(ToHostPath(At(L"SUB\\new.txt")), HostAt("sub/new.txt"));
         ASSERT_TRUE(RemoveDirectoryW(At(L"Sub")));
         ASSERT_TRUE(CreateDirectoryW(At(L"SUB")));
       },
       L"sub\\new.txt", "SUB/new.txt"},
      {"moved away by the layer and made again outside",
       [&] {
         ASSERT_TRUE(CreateDirectoryW(At(L"moved")));
         ASSERT_TRUE(Put(L"moved\\inner.txt", "1"));
         EXPECT_EQ(ToHostPath(At(L"MOVED\\INNER.TXT")), HostAt("moved/inner.txt"));
         ASSERT_TRUE(MoveFileExW(At(L"moved"), At(L"gone"), 0));
         age();
         fs::create_directories(HostAt("Moved"));
         std::ofstream(HostAt("Moved/Inner.Txt")) << "2";
       },
       L"MOVED\\inner.txt", "Moved/Inner.Txt"},
      {"removed and made again in another case outside",
       [&] {
         ASSERT_TRUE(CreateDirectoryW(At(L"outer")));
         EXPECT_EQ(ToHostPath(At(L"OUTER\\x.txt")), HostAt("outer/x.txt"));
         age();
         fs::remove_all(HostAt("outer"));
         fs::create_directories(HostAt("OUTER"));
       },
       L"outer\\x.txt", "OUTER/x.txt"},
      {"made outside while the parent's index was current",
       [&] {
         EXPECT_EQ(ToHostPath(At(L"late\\x.txt")), HostAt("late/x.txt"));  // nothing there yet
         age();
         fs::create_directories(HostAt("LaTe"));
       },
       L"LATE\\x.txt", "LaTe/x.txt"},
  };
  for (const auto& c : cases) {
    c.change();
    EXPECT_EQ(ToHostPath(At(c.asked)), HostAt(c.expected)) << c.what;
    // A file made at the asked path lands in the folder that is there.
    ASSERT_TRUE(Put(c.asked, c.what)) << c.what;
    EXPECT_EQ(testing_support::ReadFile(HostAt(c.expected)), c.what) << c.what;
  }
}

// Pending files, nameless and, as on a file system without nameless files,
// under a side name.
class PendingFileTest : public FileServiceTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    FileServiceTest::SetUp();
    file_testing::UseSideNamesForPendingFiles(GetParam());
  }
  void TearDown() override { file_testing::UseSideNamesForPendingFiles(false); }
};

// A pending file shows under its name only once committed, complete, with
// the mode any other new file gets; uncommitted, it leaves nothing behind.
TEST_P(PendingFileTest, ShowsOnlyWhenCommitted) {
  auto names = [&] {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(ToHostPath(dir_))) out.insert(e.path().filename().string());
    return out;
  };
  auto write = [](HANDLE h, const std::string& data) {
    DWORD n = 0;
    return WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &n) && n == data.size();
  };
  ASSERT_TRUE(Put(L"plain.txt", ""));

  // Dropped when the handle closes first.
  {
    ScopedHandle h(CreatePendingFileW(At(L"dropped.txt")));
    ASSERT_TRUE(h) << LastError();
    ASSERT_TRUE(write(h.get(), "never seen"));
  }
  EXPECT_EQ(names(), std::set<std::string>{"plain.txt"});

  // Named on commit only.
  ScopedHandle h(CreatePendingFileW(At(L"new.txt")));
  ASSERT_TRUE(h) << LastError();
  ASSERT_TRUE(write(h.get(), "complete"));
  EXPECT_EQ(GetFileAttributesW(At(L"new.txt")), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(fs::exists(HostAt("new.txt.partial")), GetParam());
  ASSERT_TRUE(CommitPendingFileW(h.get())) << LastError();
  EXPECT_FALSE(CommitPendingFileW(h.get()));
  EXPECT_EQ(LastError(), ERROR_INVALID_PARAMETER);
  h.reset();
  EXPECT_EQ(Get(L"NEW.TXT"), "complete");
  EXPECT_EQ(HostMode(HostAt("new.txt")), HostMode(HostAt("plain.txt")));
  EXPECT_EQ(names(), (std::set<std::string>{"new.txt", "plain.txt"}));

  // What a pending file finds in its place, when it is made and when it is
  // committed.
  ASSERT_TRUE(Put(L"target.txt", "keep"));
  fs::create_symlink(HostAt("target.txt"), HostAt("link.txt"));
  fs::create_symlink(HostAt("target.txt"), HostAt("link2.txt"));
  for (const wchar_t* name : {L"ReadOnly.TXT", L"Stale.TXT"}) {
    ASSERT_TRUE(Put(name, "old"));
    ASSERT_TRUE(SetFileAttributesW(At(name), FILE_ATTRIBUTE_READONLY));
  }
  ASSERT_TRUE(CreateDirectoryW(At(L"folder")));
  struct Case {
    const wchar_t* name;
    DWORD flags;
    const char* made_meanwhile;  // a folder that appears before the commit
    DWORD error;                 // ERROR_SUCCESS: committed
    const char* host_name;       // where the data is then
  } cases[] = {
      {L"readonly.txt", 0, nullptr, ERROR_SUCCESS, "ReadOnly.TXT"},                       // replaced, in its case
      {L"stale.txt", PENDING_FILE_REMOVE_EXISTING, nullptr, ERROR_SUCCESS, "stale.txt"},  // removed first
      {L"link.txt", 0, nullptr, ERROR_SUCCESS, "link.txt"},                               // the link, never its target
      {L"link2.txt", PENDING_FILE_REMOVE_EXISTING, nullptr, ERROR_SUCCESS, "link2.txt"},
      {L"folder", PENDING_FILE_REMOVE_EXISTING, nullptr, ERROR_DIRECTORY, nullptr},
      {L"later", 0, "later", ERROR_DIRECTORY, nullptr},
  };
  for (const auto& c : cases) {
    const std::string name = os::WideToUtf8(c.name);
    ScopedHandle p(CreatePendingFileW(At(c.name), c.flags));
    if (!p) {
      EXPECT_EQ(LastError(), c.error) << name;
      EXPECT_EQ(c.made_meanwhile, nullptr) << name;
      continue;
    }
    ASSERT_TRUE(write(p.get(), "new data"));
    if (c.made_meanwhile) fs::create_directory(HostAt(c.made_meanwhile));
    EXPECT_EQ(CommitPendingFileW(p.get()), c.error == ERROR_SUCCESS) << name;
    if (c.error != ERROR_SUCCESS) {
      EXPECT_EQ(LastError(), c.error) << name;
      continue;
    }
    p.reset();
    EXPECT_EQ(testing_support::ReadFile(HostAt(c.host_name)), "new data") << name;
    EXPECT_FALSE(fs::is_symlink(HostAt(c.host_name))) << name;
  }
  EXPECT_EQ(Get(L"target.txt"), "keep");
  EXPECT_TRUE(fs::is_directory(HostAt("folder")));
  EXPECT_TRUE(fs::is_empty(HostAt("later")));
  EXPECT_EQ(names(), (std::set<std::string>{"folder", "later", "link.txt", "link2.txt", "new.txt", "plain.txt",
                                            "ReadOnly.TXT", "stale.txt", "target.txt"}));

  EXPECT_FALSE(CreatePendingFileW(At(L"no\\such\\x.txt")));
  EXPECT_EQ(LastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(CreatePendingFileW(L"Q:\\unknown-drive\\x"));
  EXPECT_EQ(LastError(), ERROR_PATH_NOT_FOUND);
}

INSTANTIATE_TEST_SUITE_P(Files, PendingFileTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "SideName" : "Nameless";
});

// The handle forms of SetFileHostMode and SetFileAttributesW give what the
// path forms give.
TEST_F(FileServiceTest, ModesAndAttributesThroughAHandle) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct Case {
    DWORD stored;
    bool read_only;
  } cases[] = {{0777, false}, {0666, true}, {0400, false}, {0755, true}};
  for (const auto& c : cases) {
    ASSERT_TRUE(Put(L"by-path.txt", "x"));
    ASSERT_TRUE(SetFileHostMode(At(L"by-path.txt"), c.stored));
    if (c.read_only) {
      ASSERT_TRUE(SetFileAttributesW(At(L"by-path.txt"), FILE_ATTRIBUTE_READONLY));
    }
    {
      ScopedHandle h(CreateFileW(At(L"by-handle.txt"), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0));
      ASSERT_TRUE(h);
      ASSERT_TRUE(SetFileHostModeByHandle(h.get(), c.stored));
      if (c.read_only) {
        ASSERT_TRUE(SetFileAttributesByHandle(h.get(), FILE_ATTRIBUTE_READONLY));
      }
      EXPECT_TRUE(WriteFile(h.get(), "y", 1, nullptr));  // the handle still writes
    }
    EXPECT_EQ(HostMode(HostAt("by-handle.txt")), HostMode(HostAt("by-path.txt"))) << std::oct << c.stored;
    EXPECT_EQ(HostMode(HostAt("by-handle.txt")) & S_IWOTH, 0u);
    for (const wchar_t* name : {L"by-path.txt", L"by-handle.txt"}) {
      ASSERT_TRUE(SetFileAttributesW(At(name), FILE_ATTRIBUTE_NORMAL));
      ASSERT_TRUE(DeleteFileW(At(name)));
    }
  }
  // A folder keeps its owner's search right, as by path.
  ASSERT_TRUE(CreateDirectoryW(At(L"folder")));
  {
    ScopedHandle folder(
        CreateFileW(At(L"folder"), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    ASSERT_TRUE(folder);
    ASSERT_TRUE(SetFileHostModeByHandle(folder.get(), 0));
  }
  EXPECT_EQ(HostMode(HostAt("folder")), static_cast<mode_t>(S_IRWXU));
  // A link opened as itself is left alone.
  ASSERT_TRUE(Put(L"target.txt", "keep"));
  fs::create_symlink(HostAt("target.txt"), HostAt("link.txt"));
  const mode_t before = HostMode(HostAt("target.txt"));
  ScopedHandle link(
      CreateFileW(At(L"link.txt"), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT));
  ASSERT_TRUE(link);
  EXPECT_TRUE(SetFileHostModeByHandle(link.get(), 0));
  EXPECT_TRUE(SetFileAttributesByHandle(link.get(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(HostMode(HostAt("target.txt")), before);
}

// A fresh machine has its temporary folder: a download may go there before
// anything else made it.
TEST(KnownFolderTest, TheTempFolderExistsOnAFreshMachine) {
  testing_support::TempMachineRoot fresh;
  const std::wstring temp = GetTempPathW();
  EXPECT_TRUE(fs::is_directory(ToHostPath(temp)));
  ScopedHandle h(CreateFileW(temp + L"download.part", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0));
  EXPECT_TRUE(h) << LastError();
}

}  // namespace

TEST_F(FileServiceTest, WholeFilesAreReadWithinTheirLimit) {
  ASSERT_TRUE(Put(L"data.bin", std::string(3 << 20, 'd') + "end"));
  ASSERT_TRUE(Put(L"empty.bin", ""));
  std::string text = "old";
  EXPECT_EQ(ReadWholeFile(At(L"DATA.BIN"), text), FileReadStatus::kOk);  // names without case
  EXPECT_EQ(text.size(), (3u << 20) + 3);
  EXPECT_EQ(text.substr(text.size() - 3), "end");
  std::vector<std::uint8_t> bytes{1, 2};
  EXPECT_EQ(ReadWholeFile(At(L"empty.bin"), bytes), FileReadStatus::kOk);
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(ReadWholeFile(At(L"data.bin"), text, 1 << 20), FileReadStatus::kTooLarge);
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(ReadWholeFile(At(L"missing.bin"), text), FileReadStatus::kCannotOpen);
  EXPECT_EQ(LastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ReadWholeFile(dir_, text), FileReadStatus::kCannotOpen);  // a folder is not a file
}

TEST_F(FileServiceTest, WholeFilesAreReplacedAtOnce) {
  ASSERT_TRUE(Put(L"index.json", std::string(10000, 'o')));
  ScopedHandle reader(CreateFileW(At(L"index.json"), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0));
  ASSERT_TRUE(reader);
  // Names match without case: the file is replaced under its own name.
  ASSERT_TRUE(WriteWholeFile(At(L"INDEX.JSON"), "new"));
  EXPECT_EQ(Get(L"index.json"), "new");
  // A reader of the old file keeps reading all of it.
  std::string old(20000, '\0');
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(reader.get(), old.data(), static_cast<DWORD>(old.size()), &read));
  EXPECT_EQ(read, 10000u);

  // A new file is found at once, in any case, even in a folder whose names
  // the layer had listed just before; it is not writable by others.
  EXPECT_EQ(GetFileAttributesW(At(L"NOT-THERE")), INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(WriteWholeFile(At(L"Fresh.txt"), ""));
  EXPECT_NE(GetFileAttributesW(At(L"FRESH.TXT")), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(HostMode(HostAt("Fresh.txt")) & S_IWOTH, 0u);

  // A link at the path is replaced, never written through.
  ASSERT_TRUE(Put(L"target.txt", "keep"));
  fs::create_symlink(HostAt("target.txt"), HostAt("link.txt"));
  ASSERT_TRUE(WriteWholeFile(At(L"link.txt"), "own"));
  EXPECT_FALSE(fs::is_symlink(HostAt("link.txt")));
  EXPECT_EQ(Get(L"link.txt"), "own");
  EXPECT_EQ(Get(L"target.txt"), "keep");

  ASSERT_TRUE(CreateDirectoryW(At(L"folder")));
  struct Case {
    const char* what;
    std::wstring path;
    DWORD error;
  } cases[] = {
      {"missing folder", At(L"missing\\a.txt"), ERROR_PATH_NOT_FOUND},
      {"unknown drive", L"Q:\\a.txt", ERROR_PATH_NOT_FOUND},
      {"folder in the way", At(L"folder"), ERROR_DIRECTORY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(0);
    EXPECT_FALSE(WriteWholeFile(c.path, "x"));
    EXPECT_EQ(LastError(), c.error);
  }
  EXPECT_TRUE(fs::is_directory(HostAt("folder")));
  // Nothing but the files themselves is left in the folder.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(ToHostPath(dir_))) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"Fresh.txt", "folder", "index.json", "link.txt", "target.txt"}));
}
