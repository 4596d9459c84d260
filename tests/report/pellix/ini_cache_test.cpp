// INI files, the SDK's INI cache, its folders, and the "logid" counter
// shared by two processes.
#include "report/utils/ini_cache.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include "os/base/process_state.h"
#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/file/profile.h"
#include "report/utils/sdk_folders.h"
#include "tests/support/child_process.h"
#include "tests/support/test_machine.h"

namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;

const std::wstring kFile = L"C:\\ini\\a.ini";

std::string HostText(const std::wstring& file) { return ReadFile(os::ToHostPath(file)); }

void PutText(const std::wstring& file, const std::string& text) {
  ASSERT_TRUE(CreateParentFolders(file));
  WriteFile(os::ToHostPath(file), text);
}

TEST(PrivateProfile, ReadsAsWindowsDoes) {
  PutText(kFile,
          "; comment\r\n[Main]\r\n  Key = value one  \r\nquoted=\"  padded  \"\r\n;hidden=1\r\n"
          "num= -42abc\r\nlong=" +
              std::string(300, 'v') + "\r\n[Other]\r\nkey=other\r\n[main]\r\nkey=second\r\n");
  struct Case {
    const wchar_t* section;
    const wchar_t* key;
    std::wstring want;
  };
  const Case cases[] = {
      {L"Main", L"Key", L"value one"},
      {L"MAIN", L"key", L"value one"},      // names without case
      {L"Main", L"quoted", L"  padded  "},  // quotes removed, inside kept
      {L"Main", L"hidden", L"dflt"},
      {L"Main", L"missing", L"dflt"},
      {L"None", L"key", L"dflt"},
      {L"Other", L"key", L"other"},
      {L"Main", L"long", std::wstring(258, L'v')},
  };
  for (const Case& c : cases)
    EXPECT_EQ(os::GetPrivateProfileStringW(c.section, c.key, L"dflt", 259, kFile), c.want) << c.section << c.key;
  EXPECT_EQ(os::GetPrivateProfileIntW(L"Main", L"num", 7, kFile), -42);
  EXPECT_EQ(os::GetPrivateProfileIntW(L"Main", L"Key", 7, kFile), 0);
  EXPECT_EQ(os::GetPrivateProfileIntW(L"Main", L"nothing", 7, kFile), 7);
  EXPECT_EQ(os::GetPrivateProfileStringW(L"Main", L"Key", L"dflt", 259, L"C:\\ini\\missing.ini"), L"dflt");
}

TEST(PrivateProfile, WriteReplacesAddsAndKeepsTheRest) {
  const std::wstring kFile = L"C:\\ini\\write.ini";
  PutText(kFile, "; keep me\r\n[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\nz=3\r\n");
  ASSERT_TRUE(os::WritePrivateProfileStringW(L"a", L"X", L"10", kFile));      // replaced in place
  ASSERT_TRUE(os::WritePrivateProfileStringW(L"A", L"new", L"n", kFile));     // end of its section
  ASSERT_TRUE(os::WritePrivateProfileStringW(L"C", L"k", L"\u00E9", kFile));  // a new section at the end
  EXPECT_EQ(HostText(kFile), "; keep me\r\n[A]\r\nX=10\r\ny=2\r\nnew=n\r\n\r\n[B]\r\nz=3\r\n[C]\r\nk=\xC3\xA9\r\n");
  EXPECT_FALSE(os::WritePrivateProfileStringW(L"A", L"k", L"v", L"C:\\no\\such\\folder\\x.ini"));
}

TEST(IniCache, ReadThroughAndFlushOfChangedValuesOnly) {
  const std::wstring kFile = L"C:\\ini\\read.ini";
  PutText(kFile, "[seq_time]\r\ntimestamp=100\r\n[app]\r\nlogid=41\r\n");
  IniCache& cache = IniCache::Instance();
  EXPECT_EQ(cache.GetValue(kFile, L"seq_time", L"timestamp", L"0"), L"100");
  EXPECT_EQ(cache.GetValue(kFile, L"app", L"absent", L"dflt"), L"dflt");
  EXPECT_EQ(cache.GetValue(kFile, L"app", L"Logid", L"0"), L"41");  // the file finds it without case

  // Another program changes the time stamp: the cache keeps its old text...
  PutText(kFile, "[seq_time]\r\ntimestamp=200\r\n[app]\r\nlogid=41\r\n");
  EXPECT_EQ(cache.GetValue(kFile, L"seq_time", L"timestamp", L"0"), L"100");

  // ...and a flush writes only what this process changed.
  cache.SetValue(kFile, L"app", L"logid", L"42");
  cache.Flush();
  EXPECT_EQ(HostText(kFile), "[seq_time]\r\ntimestamp=200\r\n[app]\r\nlogid=42\r\n");
  PutText(kFile, "[app]\r\nlogid=99\r\n");
  cache.Flush();  // nothing changed since the last flush
  EXPECT_EQ(HostText(kFile), "[app]\r\nlogid=99\r\n");
}

TEST(IniCache, KeysDifferingInCaseAreTwoEntriesAndEmptyPathIsNeverWritten) {
  const std::wstring kFile = L"C:\\ini\\keys.ini";
  IniCache& cache = IniCache::Instance();
  cache.SetValue(kFile, L"s", L"Key", L"upper");
  EXPECT_EQ(cache.GetValue(kFile, L"s", L"key", L"none"), L"none");
  EXPECT_EQ(cache.GetValue(kFile, L"s", L"Key", L"none"), L"upper");

  EXPECT_EQ(cache.GetValue(L"", L"s", L"k", L"d"), L"d");
  cache.SetValue(L"", L"s", L"k", L"v");
  cache.Flush();
  EXPECT_EQ(cache.Increment(L"", L"s", L"n"), L"1");
  EXPECT_EQ(cache.Increment(L"", L"s", L"n"), L"2");
  EXPECT_EQ(cache.GetValue(L"", L"s", L"k", L"d"), L"v");
}

// Each case in a file of its own: the first value, the block's end that the
// file holds while the block is used, and the value once it is given back.
TEST(IniCache, IncrementParsesAsTheRuntimeDoes) {
  struct Case {
    const char* stored;
    const wchar_t* next;
    const wchar_t* reserved_end;
  };
  const Case cases[] = {{nullptr, L"1", L"64"},
                        {"41", L"42", L"105"},
                        {"  -5x", L"-4", L"59"},
                        {"abc", L"1", L"64"},
                        {"99999999999999999999", L"-9223372036854775808", L"-9223372036854775745"},
                        {"-99999999999999999999", L"-9223372036854775807", L"-9223372036854775744"}};
  auto file_of = [&cases](const Case& c) { return L"C:\\ini\\inc" + std::to_wstring(&c - cases) + L".ini"; };
  for (const Case& c : cases) {
    PutText(file_of(c), c.stored ? std::string("[app]\r\nlogid=") + c.stored + "\r\n" : std::string());
    EXPECT_EQ(IniCache::Instance().Increment(file_of(c), L"app", L"logid"), c.next) << (c.stored ? c.stored : "(none)");
    EXPECT_EQ(os::GetPrivateProfileStringW(L"app", L"logid", L"", 259, file_of(c)), c.reserved_end);
  }
  IniCache::Instance().ReleaseReservations();
  for (const Case& c : cases) EXPECT_EQ(os::GetPrivateProfileStringW(L"app", L"logid", L"", 259, file_of(c)), c.next);
}

// One write per block; a block exhausted counts on past what another process
// reserved meanwhile; the rest is given back only while the file still ends
// with this process's block; after that, one value per write.
TEST(IniCache, IncrementHandsOutBlocksAndGivesBackTheRest) {
  const std::wstring kFile = L"C:\\ini\\block.ini";
  auto stored = [&] { return os::GetPrivateProfileStringW(L"app", L"logid", L"", 259, kFile); };
  IniCache& cache = IniCache::Instance();
  PutText(kFile, "[app]\r\nlogid=41\r\n");
  EXPECT_EQ(cache.Increment(kFile, L"app", L"logid"), L"42");
  EXPECT_EQ(stored(), L"105");
  PutText(kFile, "[app]\r\nlogid=169\r\n");  // another process took 106 to 169
  for (int i = 43; i <= 105; ++i) ASSERT_EQ(cache.Increment(kFile, L"app", L"logid"), std::to_wstring(i));
  EXPECT_EQ(stored(), L"169");
  EXPECT_EQ(cache.Increment(kFile, L"app", L"logid"), L"170");
  EXPECT_EQ(stored(), L"233");
  cache.ReleaseReservations();
  EXPECT_EQ(stored(), L"170");
  EXPECT_EQ(cache.Increment(kFile, L"app", L"logid"), L"171");
  EXPECT_EQ(stored(), L"171");

  // A block that another process's block follows keeps the file as it is.
  const std::wstring kOther = L"C:\\ini\\followed.ini";
  os::ResetProcessState();
  PutText(kOther, "[app]\r\nlogid=0\r\n");
  EXPECT_EQ(cache.Increment(kOther, L"app", L"logid"), L"1");
  PutText(kOther, "[app]\r\nlogid=128\r\n");
  cache.ReleaseReservations();
  EXPECT_EQ(os::GetPrivateProfileStringW(L"app", L"logid", L"", 259, kOther), L"128");
}

// A child forked without exec inherits the block; giving it back there would
// let the file fall below values the parent still hands out.
TEST(IniCache, ForkedChildNeverGivesBackTheParentsBlock) {
  const std::wstring kFile = L"C:\\ini\\forked.ini";
  PutText(kFile, "[app]\r\nlogid=41\r\n");
  IniCache& cache = IniCache::Instance();
  EXPECT_EQ(cache.Increment(kFile, L"app", L"logid"), L"42");
  const pid_t child = ::fork();
  if (child == 0) {
    IniCache::Instance().ReleaseReservations();
    ::_exit(0);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(os::GetPrivateProfileStringW(L"app", L"logid", L"", 259, kFile), L"105");
  EXPECT_EQ(cache.Increment(kFile, L"app", L"logid"), L"43");
}

// A file that cannot be written (its folder is gone) must not make the
// counter repeat its value: it counts on in the process.
TEST(IniCache, IncrementCountsOnWhenTheFileCannotBeWritten) {
  const std::wstring kFile = L"C:\\no\\such\\folder\\inc.ini";
  for (const wchar_t* want : {L"1", L"2", L"3"})
    EXPECT_EQ(IniCache::Instance().Increment(kFile, L"app", L"logid"), want);
}

// Two processes at once: never a value twice, a gap of at most the rest of
// one block, and the file holds the last value once both have ended.
TEST(IniCache, TwoProcessesCountingNeverRepeatAValue) {
  const std::wstring kFile = L"C:\\ini\\count.ini";
  PutText(kFile, "[child]\r\nlogid=41\r\n");
  const std::string file = os::WideToUtf8(kFile);
  testing_support::PipedChild a(PELLIX_CHILD, {"count", file, "1000"});
  testing_support::PipedChild b(PELLIX_CHILD, {"count", file, "1000"});
  std::set<long long> seen;
  for (testing_support::PipedChild* child : {&a, &b}) {
    for (std::string line = child->ReadLine(); line != "done"; line = child->ReadLine()) {
      ASSERT_FALSE(line.empty()) << "child ended early";
      EXPECT_TRUE(seen.insert(std::stoll(line)).second) << "repeated " << line;
    }
    EXPECT_EQ(child->Wait(), 0);
  }
  EXPECT_EQ(seen.size(), 2000u);
  EXPECT_EQ(*seen.begin(), 42);
  EXPECT_LT(*seen.rbegin(), 2041 + IniCache::kCounterBlock);
  EXPECT_EQ(os::GetPrivateProfileStringW(L"child", L"logid", L"", 259, kFile), std::to_wstring(*seen.rbegin()));
}

// A process killed with SIGKILL cannot give back its block: the file keeps
// the block's end and the next process counts on after it.
TEST(IniCache, KilledProcessLeavesItsBlockReserved) {
  const std::wstring kFile = L"C:\\ini\\killed.ini";
  PutText(kFile, "[child]\r\nlogid=41\r\n");
  const std::string file = os::WideToUtf8(kFile);
  {
    testing_support::PipedChild killed(PELLIX_CHILD, {"count-hold", file, "3"});
    for (const char* want : {"42", "43", "44", "done"}) ASSERT_EQ(killed.ReadLine(), want);
    killed.Kill9();
  }
  EXPECT_EQ(os::GetPrivateProfileStringW(L"child", L"logid", L"", 259, kFile), L"105");
  testing_support::PipedChild next(PELLIX_CHILD, {"count", file, "1"});
  EXPECT_EQ(next.ReadLine(), "106");
  EXPECT_EQ(next.ReadLine(), "done");
  EXPECT_EQ(next.Wait(), 0);
  EXPECT_EQ(os::GetPrivateProfileStringW(L"child", L"logid", L"", 259, kFile), L"106");
}

TEST(SdkFolders, PathHelpers) {
  struct Case {
    std::wstring in, normalized, with_backslash;
  };
  const Case cases[] = {
      {L"C:/a//b", L"C:\\a\\b", L"C:\\a\\b\\"},
      {L"C:\\a\\\\\\b\\", L"C:\\a\\b\\", L"C:\\a\\b\\"},
      {L"", L"", L"\\"},
  };
  for (const Case& c : cases) {
    std::wstring p = c.in;
    NormalizePath(p);
    EXPECT_EQ(p, c.normalized) << c.in;
    EnsureTrailingBackslash(p);
    EXPECT_EQ(p, c.with_backslash) << c.in;
  }
  EXPECT_FALSE(CreateFolderChain(L"\\a\\b"));
  EXPECT_FALSE(CreateFolderChain(L"ab"));
  EXPECT_TRUE(CreateFolderChain(L"C:/made//here/too"));
  EXPECT_TRUE(std::filesystem::is_directory(os::ToHostPath(L"C:\\made\\here\\too")));
  EXPECT_TRUE(CreateParentFolders(L"C:\\x\\y\\file.ini"));
  EXPECT_TRUE(std::filesystem::is_directory(os::ToHostPath(L"C:\\x\\y")));
  EXPECT_EQ(GetExeFileName(), L"pellix_utils_test");
}

TEST(SdkFolders, IniPathsFromTheAppKeyFixedByTheFirstCall) {
  const std::wstring appdata = os::GetKnownFolder(os::KnownFolder::kRoamingAppData);
  EXPECT_EQ(GetFirstIniPath("K1"), appdata + L"\\Mirelta\\PellixConfig\\K1.ini");
  EXPECT_TRUE(std::filesystem::is_directory(os::ToHostPath(appdata + L"\\Mirelta\\PellixConfig")));
  EXPECT_EQ(GetFirstIniPath("other"), appdata + L"\\Mirelta\\PellixConfig\\K1.ini");
  EXPECT_EQ(GetSecondIniPath(""), L"");  // a report before the SDK was configured
  EXPECT_EQ(GetSecondIniPath("K1"), L"");
}

}  // namespace
