// The installer's typed registry helpers and Windows security helpers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <thread>

#include "os/base/machine.h"
#include "os/base/security.h"
#include "os/base/system.h"
#include "os/registry/service.h"
#include "os/shell/clipboard.h"
#include "platform/clipboard_text.h"
#include "platform/elevation.h"
#include "platform/get_vt_service.h"
#include "platform/guid_string.h"
#include "platform/interval_record.h"
#include "platform/module_path.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"
#include "platform/shared_object_security.h"
#include "platform/static_tables.h"
#include "platform/system_probes.h"
#include "platform/url_encode.h"
#include "tests/support/test_machine.h"

namespace {

using os::HKEY_CURRENT_USER;
using os::HKEY_LOCAL_MACHINE;

const std::wstring kKey = L"Software\\Mirelta\\Kelvars";

// Fixture for the registry tests: it forces the process to look elevated, so writes under
// HKEY_LOCAL_MACHINE succeed unless a test turns the override off, and TearDown returns the
// override to its unforced state so later tests start from the default.
class PlatformRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { os::SetElevatedOverride(true); }
  void TearDown() override { os::SetElevatedOverride(std::nullopt); }
  // Stores raw bytes of any type under kKey without going through the typed writers, so the
  // readers can be fed malformed data. A failed ASSERT_EQ here ends only this helper, not the
  // calling test.
  static void Put(os::HKEY root, std::wstring_view name, os::DWORD type, const std::string& bytes) {
    ASSERT_EQ(os::RegPutValue(root, kKey, name, type, bytes), os::ERROR_SUCCESS);
  }
};

// Each case writes the value as "V" and reads it as "v", so every row also checks that value names
// ignore case. REG_SZ data is taken as UTF-16LE. Two zero bytes give the empty string. An odd byte
// count, or data that does not end in a two-byte NUL, gives the default. Text stops at the first
// embedded NUL, so 'a', NUL, 'b', NUL reads as "a". REG_EXPAND_SZ comes back unexpanded, and a
// surrogate pair survives the round trip.
TEST_F(PlatformRegistryTest, ReadStringFollowsTheSizeAndTypeRules) {
  struct Case {
    const char* what;
    os::DWORD type;
    std::string bytes;
    std::wstring want;
  } cases[] = {
      {"plain", os::REG_SZ, os::RegStringBytes(L"5.2.0.1"), L"5.2.0.1"},
      {"one NUL", os::REG_SZ, std::string(2, '\0'), L""},
      {"no data", os::REG_SZ, std::string(), L"dflt"},
      {"odd size", os::REG_SZ, std::string("a\0b", 3), L"dflt"},
      {"no final NUL", os::REG_SZ, std::string("a\0b\0", 4), L"dflt"},
      {"NUL inside", os::REG_SZ, std::string("a\0\0\0b\0\0\0", 8), L"a"},
      {"expand kept", os::REG_EXPAND_SZ, os::RegStringBytes(L"%TEMP%\\x"), L"%TEMP%\\x"},
      {"dword", os::REG_DWORD, std::string("\1\0\0\0", 4), L"dflt"},
      {"binary text", os::REG_BINARY, os::RegStringBytes(L"x"), L"dflt"},
      {"non-BMP", os::REG_SZ, os::RegStringBytes(L"a\U0001F600"), L"a\U0001F600"},
  };
  // The same value name is overwritten each round, so each case sees only its own bytes and type.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Put(HKEY_CURRENT_USER, L"V", c.type, c.bytes);
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, kKey, L"v", L"dflt"), c.want);
  }
  // A missing value and a missing key both give the default rather than an error.
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, kKey, L"missing", L"dflt"), L"dflt");
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, L"Software\\Missing", L"V", L"dflt"), L"dflt");
}

// Only REG_QWORD data of exactly eight bytes is read, little-endian: d0 07 00 00 00 00 00 80 gives
// 0x80000000000007d0, so the top bit is kept as part of an unsigned value. A DWORD, eight bytes
// typed REG_BINARY, sixteen bytes typed REG_QWORD and a string each give the fallback 42.
TEST_F(PlatformRegistryTest, ReadQwordTakesOnlyQwords) {
  struct Case {
    const char* what;
    os::DWORD type;
    std::string bytes;
    std::uint64_t want;
  } cases[] = {
      {"qword", os::REG_QWORD, std::string("\xd0\x07\0\0\0\0\0\x80", 8), 0x80000000000007d0ull},
      {"dword", os::REG_DWORD, std::string("\x07\0\0\0", 4), 42},
      {"binary of 8", os::REG_BINARY, std::string(8, '\1'), 42},
      {"qword too large", os::REG_QWORD, std::string(16, '\1'), 42},
      {"string", os::REG_SZ, os::RegStringBytes(L"7"), 42},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Put(HKEY_CURRENT_USER, L"Q", c.type, c.bytes);
    EXPECT_EQ(RegReadQword(HKEY_CURRENT_USER, kKey, L"q", 42), c.want);
  }
  EXPECT_EQ(RegReadQword(HKEY_CURRENT_USER, kKey, L"missing", 42), 42u);
}

TEST_F(PlatformRegistryTest, WritesCreateKeysAndStoreTheNul) {
  // Empty name and value: only the key.
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, L"Software\\Classes\\Kelvars\\shell", L"", L""));
  // No value at index 0 shows that the empty-name, empty-text write created the key but stored no
  // default value in it.
  os::HKEY k = nullptr;
  ASSERT_EQ(os::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\Kelvars\\shell", 0, os::KEY_READ, &k),
            os::ERROR_SUCCESS);
  wchar_t name[16];
  os::DWORD len = 16;
  EXPECT_EQ(os::RegEnumValueW(k, 0, name, &len, nullptr, nullptr, nullptr), os::ERROR_NO_MORE_ITEMS);
  os::RegCloseKey(k);
  // A name with an empty value: an empty REG_SZ of 2 bytes.
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, kKey, L"Empty", L""));
  auto v = os::RegGetValue(HKEY_CURRENT_USER, kKey, L"EMPTY");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->type, os::REG_SZ);
  EXPECT_EQ(v->data, std::string(2, '\0'));
  // The empty name is the default value; names ignore case.
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, kKey, L"", L"Kelvars class"));
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, L"SOFTWARE\\MIRELTA\\KELVARS", L"", L"-"), L"Kelvars class");
  // 0x123456789 needs more than 32 bits, so reading it back through a lower-case name shows all
  // eight bytes were stored.
  ASSERT_TRUE(RegWriteQword(HKEY_CURRENT_USER, kKey, L"ChannelId", 0x123456789ull));
  EXPECT_EQ(RegReadQword(HKEY_CURRENT_USER, kKey, L"channelid", 0), 0x123456789ull);
}

// HklmQwordValueExists is true only for a REG_QWORD value: a REG_SZ under the same key and a
// missing name both give false. Once the override is off, every machine-hive write and the tree
// delete fail, and the final reads show the earlier data left intact.
TEST_F(PlatformRegistryTest, MachineWritesNeedElevation) {
  ASSERT_TRUE(RegWriteQword(HKEY_LOCAL_MACHINE, kKey, L"VDIImageDiscType", 1));
  EXPECT_TRUE(HklmQwordValueExists(kKey, L"VDIImageDiscType"));
  ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, kKey, L"Text", L"x"));
  EXPECT_FALSE(HklmQwordValueExists(kKey, L"Text"));
  EXPECT_FALSE(HklmQwordValueExists(kKey, L"Missing"));
  os::SetElevatedOverride(false);
  EXPECT_FALSE(IsProcessElevated());
  EXPECT_FALSE(RegWriteString(HKEY_LOCAL_MACHINE, kKey, L"Text", L"y"));
  EXPECT_FALSE(RegWriteQword(HKEY_LOCAL_MACHINE, kKey, L"VDIImageDiscType", 0));
  // Creating a new key under the machine hive fails as well, not only writing values.
  EXPECT_FALSE(RegWriteString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\New", L"", L""));
  EXPECT_FALSE(DeleteRegKeyTree(HKEY_LOCAL_MACHINE, kKey));
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, kKey, L"Text", L"-"), L"x");
  EXPECT_EQ(RegReadQword(HKEY_LOCAL_MACHINE, kKey, L"VDIImageDiscType", 0), 1u);
}

TEST_F(PlatformRegistryTest, DeleteRegKeyTreeRemovesNestedKeysAndAcceptsAbsentOnes) {
  // Two branches nest below kKey, so the delete has to recurse rather than remove a single level.
  for (const wchar_t* sub : {L"\\a\\b\\c", L"\\a\\b2", L"\\z"})
    ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, kKey + sub, L"v", L"1"));
  // A sibling whose name begins with kKey checks that the delete does not match by prefix.
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, L"Software\\Mirelta\\Kelvars2", L"v", L"keep"));
  EXPECT_TRUE(DeleteRegKeyTree(HKEY_CURRENT_USER, kKey));
  os::HKEY k = nullptr;
  EXPECT_EQ(os::RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, os::KEY_READ, &k), os::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, L"Software\\Mirelta\\Kelvars2", L"v", L"-"), L"keep");
  // Deleting a key that is already gone, or one that never existed, still returns true.
  EXPECT_TRUE(DeleteRegKeyTree(HKEY_CURRENT_USER, kKey));
  EXPECT_TRUE(DeleteRegKeyTree(HKEY_CURRENT_USER, L"Software\\Never\\There"));
  // Through the merged classes root with the key in both hives: each call
  // removes the key the classes rule picks (the user's first), and the loop
  // over the merged sub-keys ends although names come back from the other
  // hive.
  const std::wstring command = L"Software\\Classes\\Kelvars\\shell\\open\\command";
  ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, command, L"", L"m"));
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, command, L"", L"u"));
  os::SetElevatedOverride(false);
  // Unelevated, this succeeds because the copy picked through the classes root is the user's.
  EXPECT_TRUE(DeleteRegKeyTree(os::HKEY_CLASSES_ROOT, L"Kelvars"));
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, command, L"", L"-"), L"-");
  // With the user's copy gone, the classes root now shows the machine copy.
  EXPECT_EQ(RegReadString(os::HKEY_CLASSES_ROOT, L"Kelvars\\shell\\open\\command", L"", L"-"), L"m");
  // The next call targets the machine copy, which needs elevation, so it fails.
  EXPECT_FALSE(DeleteRegKeyTree(os::HKEY_CLASSES_ROOT, L"Kelvars"));
  os::SetElevatedOverride(true);
  EXPECT_TRUE(DeleteRegKeyTree(os::HKEY_CLASSES_ROOT, L"Kelvars"));
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, command, L"", L"-"), L"-");
  os::HKEY gone = nullptr;
  // After both copies are removed, the merged key no longer opens.
  EXPECT_EQ(os::RegOpenKeyExW(os::HKEY_CLASSES_ROOT, L"Kelvars", 0, os::KEY_READ, &gone), os::ERROR_FILE_NOT_FOUND);
}

// UrlEncode keeps ASCII letters, digits and -._~ and writes every other byte as %XX in upper-case
// hex, byte by byte. UTF-8 "ü" (C3 BC) becomes %C3%BC, and '%' itself becomes %25.
TEST(PlatformHelpersTest, UrlEncodeAndGuidText) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"a b/\xC3\xBC", "a%20b%2F%C3%BC"},
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"%+&=?\x01\xFF", "%25%2B%26%3D%3F%01%FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlEncode(c.in), c.want) << c.in;

  // Each NewGuidString result has 36 characters, with hyphens at 8, 13, 18 and 23 and upper-case
  // hex elsewhere, and all 100 results must differ.
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    std::string g = NewGuidString();
    ASSERT_EQ(g.size(), 36u);
    for (std::size_t p : {8u, 13u, 18u, 23u}) EXPECT_EQ(g[p], '-');
    for (std::size_t p = 0; p < g.size(); ++p) {
      if (p == 8 || p == 13 || p == 18 || p == 23) continue;
      EXPECT_TRUE((g[p] >= '0' && g[p] <= '9') || (g[p] >= 'A' && g[p] <= 'F')) << g;
    }
    EXPECT_TRUE(seen.insert(g).second);
  }
}

// IsWindows7 follows the version in the machine's system.json: 6.1 counts and 10.0 does not. The
// answer changes after the file is rewritten, so the file is read again rather than cached.
TEST(PlatformHelpersTest, SystemTestsFollowTheMachine) {
  testing_support::WriteFile(os::MachinePath("system.json"), R"({"windows":{"major":6,"minor":1,"build":7601}})");
  EXPECT_TRUE(IsWindows7());
  testing_support::WriteFile(os::MachinePath("system.json"), R"({"windows":{"major":10,"minor":0,"build":19045}})");
  EXPECT_FALSE(IsWindows7());
  EXPECT_FALSE(IsSystemProfile());
  // GetModuleName is a bare file name without a backslash, and it is the tail of GetModulePath.
  EXPECT_EQ(GetModuleName().find(L'\\'), std::wstring::npos);
  EXPECT_TRUE(GetModulePath().ends_with(GetModuleName()));
  // Privileges do not exist here; the calls are harmless.
  SetPrivilege(true, L"SeDebugPrivilege");
  DisablePrivilege(L"SeDebugPrivilege");
}

TEST(PlatformHelpersTest, RemoveGetVtServiceStopsAndDeletesTheService) {
  os::SetElevatedOverride(true);
  // A kernel-driver service named GET_VT is created and started directly through the service
  // manager, so that RemoveGetVtService has a running service to stop.
  os::SC_HANDLE scm = os::OpenSCManagerW(L"", L"", os::SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(scm, nullptr);
  os::SC_HANDLE svc =
      os::CreateServiceW(scm, L"GET_VT", L"GET_VT", os::SERVICE_ALL_ACCESS, os::SERVICE_KERNEL_DRIVER,
                         os::SERVICE_DEMAND_START, os::SERVICE_ERROR_IGNORE, L"C:\\Windows\\Temp\\cpuinfo_signed.sys");
  ASSERT_NE(svc, nullptr);
  ASSERT_TRUE(os::StartServiceW(svc));
  os::CloseServiceHandle(svc);

  // Unelevated, the manager cannot be opened with full access.
  os::SetElevatedOverride(false);
  EXPECT_FALSE(RemoveGetVtService());
  os::SetElevatedOverride(true);
  EXPECT_TRUE(RemoveGetVtService());
  // The lower-case lookup fails with ERROR_SERVICE_DOES_NOT_EXIST, so the service was deleted, not
  // only stopped.
  EXPECT_EQ(os::OpenServiceW(scm, L"get_vt", os::SERVICE_QUERY_STATUS), nullptr);
  EXPECT_EQ(os::LastError(), os::ERROR_SERVICE_DOES_NOT_EXIST);
  // With nothing left to remove, the helper reports false.
  EXPECT_FALSE(RemoveGetVtService());
  os::CloseServiceHandle(scm);
  // A plain TEST has no fixture TearDown, so the override is reset here by hand.
  os::SetElevatedOverride(std::nullopt);
}

TEST(PlatformHelpersTest, ClipboardTakesTextAndIsExclusive) {
  ASSERT_TRUE(CopyTextToClipboard("diagnosis 42"));
  // The text is stored as CF_TEXT with its terminating NUL: 12 characters plus one gives 13 bytes.
  EXPECT_EQ(os::ReadClipboardBytes(os::CF_TEXT), std::string("diagnosis 42\0", 13));

  // While another thread holds the clipboard, the copy fails at the first step
  // with the Windows error, and nothing leaks.
  std::atomic<bool> held{false}, release{false};
  // The holder opens the clipboard and keeps it until release is set. The main thread waits on
  // held, so the copy attempt always happens while the clipboard is taken.
  std::thread holder([&] {
    ASSERT_TRUE(os::OpenClipboard(nullptr));
    held = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    os::CloseClipboard();
  });
  while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // On failure, CopyTextToClipboard fills this with the step's message and the Windows error code.
  std::optional<base::clipboard::ClipboardException> error;
  EXPECT_FALSE(CopyTextToClipboard("other", &error));
  ASSERT_TRUE(error);
  EXPECT_STREQ(error->what(), "OpenClipboard fail");
  EXPECT_EQ(error->code(), static_cast<std::int32_t>(os::ERROR_ACCESS_DENIED));
  release = true;
  holder.join();
  // The failed attempt left the earlier text in place.
  EXPECT_EQ(os::ReadClipboardBytes(os::CF_TEXT), std::string("diagnosis 42\0", 13));

  // A lock that still holds its block frees it; GlobalFree refuses a block
  // the clipboard owns.
  {
    ClipboardLock lock;
    lock.memory = os::GlobalAlloc(os::GMEM_MOVEABLE, 4);
    ASSERT_NE(lock.memory, nullptr);
  }
  ASSERT_TRUE(os::OpenClipboard(nullptr));
  os::HGLOBAL mem = os::GlobalAlloc(os::GMEM_MOVEABLE, 1);
  ASSERT_EQ(os::SetClipboardData(os::CF_UNICODETEXT, mem), mem);
  // GlobalFree returns the handle itself when it refuses to free it, which is how Windows signals
  // failure here.
  EXPECT_EQ(os::GlobalFree(mem), mem);
  EXPECT_TRUE(os::CloseClipboard());
}

// MultiInst must be initialised first, because MakeIntervalRecord builds the key from the product
// name ("Kelvars" gives SOFTWARE\Mirelta\Kelvars\Duration) under HKEY_CURRENT_USER, with last_time
// starting at 0. An empty name gives an empty key.
TEST(PlatformHelpersTest, IntervalRecordAndSharedAttributes) {
  MultiInst::Instance().Init(L"Kelvars");
  IntervalRecord r = MakeIntervalRecord(L"env_report");
  EXPECT_EQ(r.name, L"env_report");
  EXPECT_EQ(r.registry_key, L"SOFTWARE\\Mirelta\\Kelvars\\Duration");
  EXPECT_EQ(r.last_time, 0);
  EXPECT_EQ(r.root, HKEY_CURRENT_USER);
  EXPECT_EQ(MakeIntervalRecord(L"").registry_key, L"");

  // GetNullDaclSecurityAttributes returns the same object on every call, with length 24, no handle
  // inheritance and file mode 0660.
  const os::SecurityAttributes* sa = GetNullDaclSecurityAttributes();
  ASSERT_NE(sa, nullptr);
  EXPECT_EQ(sa, GetNullDaclSecurityAttributes());
  EXPECT_EQ(sa->length, 24u);
  EXPECT_FALSE(sa->inherit_handle);
  EXPECT_EQ(sa->file_mode, 0660u);
}

TEST(SharedObjectTest, SquattersFilesAreReplacedNotUsed) {
  auto dir = os::MachinePath("objects");
  ASSERT_TRUE(os::EnsureSharedObjectDir(dir / "global"));
  auto file = dir / "global" / "mutex_x";
  // A fresh object: owner and group only, whatever the umask.
  mode_t old_mask = ::umask(0);
  bool created = false;
  int fd = os::OpenSharedObjectFile(file, true, &created);
  ::umask(old_mask);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(created);
  ::close(fd);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  ASSERT_EQ(::stat((dir / "global").c_str(), &st), 0);
  // The object folder is group-shared with setgid: rwx for owner and group, none for others.
  EXPECT_EQ(st.st_mode & 07777, 02770u);
  // Reopened as it is.
  fd = os::OpenSharedObjectFile(file, false, &created);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(created);
  ::close(fd);
  // A file that anybody may write (or, when we can arrange it, one owned by
  // a stranger) is a squatter's: not opened, and replaced on create.
  ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
  // Only root can give the file to another owner, so that extra case runs only as root.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  }
  EXPECT_FALSE(os::IsTrustedSharedObject(file));
  // An untrusted file is refused as if it were absent: -1 with ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(os::OpenSharedObjectFile(file, false), -1);
  EXPECT_EQ(os::LastError(), os::ERROR_FILE_NOT_FOUND);
  // Opening with create replaces the untrusted file and reports it as created, and the new file
  // then passes the trust check.
  fd = os::OpenSharedObjectFile(file, true, &created);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(created);
  ::close(fd);
  EXPECT_TRUE(os::IsTrustedSharedObject(file));
  // A symbolic link in place of the object is never followed.
  auto target = dir / "elsewhere";
  testing_support::WriteFile(target, "precious");
  std::filesystem::remove(file);
  std::filesystem::create_symlink(target, file);
  // Create replaces the link with a regular file and leaves the link's target with its own bytes.
  fd = os::OpenSharedObjectFile(file, true, &created);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_FALSE(std::filesystem::is_symlink(file));
  EXPECT_EQ(testing_support::ReadFile(target), "precious");
}

TEST(StaticTablesTest, SettingDefaultsAndVendorCodes) {
  // The table has 14 entries, and an unknown name throws std::out_of_range instead of yielding a
  // default.
  EXPECT_EQ(g_user_setting_defaults.size(), 14u);
  EXPECT_EQ(UserSettingDefault("PreDownloadSwitch"), 1);
  EXPECT_EQ(UserSettingDefault("BossKey"), 0);
  EXPECT_THROW(UserSettingDefault("NoSuchSetting"), std::out_of_range);

  // A name with several vendors takes the first in table order, every time.
  EXPECT_EQ(FindSecuritySoftwareCode(L"火绒 and 360 together"), 10);
  EXPECT_EQ(FindSecuritySoftwareCode(L"金山毒霸 瑞星"), 100);
  // A name that matches no vendor in the table gives 0.
  EXPECT_EQ(FindSecuritySoftwareCode(L"Windows Defender"), 0);
  EXPECT_EQ(SumSecuritySoftwareCodes({L"360安全卫士", L"360 Total Security"}), 10);
  EXPECT_EQ(SumSecuritySoftwareCodes({L"360安全卫士", L"金山毒霸"}), 110);
  EXPECT_EQ(SumSecuritySoftwareCodes({L"Tarnik AV", L"火绒安全", L"Windows Defender"}), 10001);
}

}  // namespace
