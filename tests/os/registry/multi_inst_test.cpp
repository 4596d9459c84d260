// MultiInst: keys, folders, versions, the installed test and the settings
// it reads, on a fresh machine per test.
#include "platform/multi_inst.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "os/base/system.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/registry/registry.h"
#include "os/shell/shell.h"
#include "platform/known_folders.h"
#include "platform/path_checks.h"
#include "platform/registry_values.h"
#include "tests/support/test_machine.h"

namespace {

using os::HKEY_CURRENT_USER;
using os::HKEY_LOCAL_MACHINE;

// The product key, under both HKCU and HKLM, that MultiInst reads and writes.
const std::wstring kProduct = L"SOFTWARE\\Mirelta\\Kelvars";

class MultiInstTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Forces the process to count as elevated, so machine-wide writes are allowed; TearDown drops
    // the override again.
    os::SetElevatedOverride(true);
    mi().Init(L"Kelvars");
    user_ = os::UserName();
  }
  void TearDown() override { os::SetElevatedOverride(std::nullopt); }
  static MultiInst& mi() { return MultiInst::Instance(); }
  // The error_code form keeps a missing or unreadable path from throwing.
  static bool Exists(const std::wstring& windows_path) {
    std::error_code ec;
    return std::filesystem::exists(os::ToHostPath(windows_path), ec);
  }
  // Creates the parent folders first and then writes a one-byte file.
  static void Touch(const std::wstring& windows_path) {
    ASSERT_TRUE(EnsureDirectory(os::wpath::Parent(windows_path)));
    testing_support::WriteFile(os::ToHostPath(windows_path), "x");
  }
  std::wstring user_;
};

TEST_F(MultiInstTest, InitSetsKeysAndFolders) {
  EXPECT_EQ(mi().product_name(), L"Kelvars");
  EXPECT_EQ(mi().product_key(), kProduct);
  EXPECT_EQ(mi().box_key(), L"SOFTWARE\\ZadavedAvu");
  EXPECT_EQ(mi().default_install_dir(), L"C:\\Program Files\\Mirelta\\Kelvars");
  EXPECT_EQ(mi().app_data_dir(), L"C:\\Users\\" + user_ + L"\\AppData\\Roaming\\Mirelta\\Kelvars");
  EXPECT_EQ(mi().GetEnvKey(), kProduct + L"\\Env");
  EXPECT_EQ(mi().GetStoreSettingsKey(), kProduct + L"\\Settings\\DurarorEdava");
  EXPECT_EQ(mi().GetInstallPath(), L"C:\\Program Files\\Mirelta\\Kelvars");
  EXPECT_EQ(mi().GetDataPath(), L"C:\\DorudizAvav");
  EXPECT_EQ(mi().GetAppsDataDir(), L"C:\\DorudizAvav\\app");
}

// Each missing folder pushes the app data folder one step further: first to AppData\Local, then,
// with 0x001c also missing, to AppData\Local\Temp.
TEST_F(MultiInstTest, MissingAppDataFallsBackToFoldersTheUserCanWrite) {
  SetKnownFolderMissingForTest(os::CSIDL_APPDATA, true);
  mi().Init(L"Kelvars");
  EXPECT_EQ(mi().app_data_dir(), L"C:\\Users\\" + user_ + L"\\AppData\\Local\\Mirelta\\Kelvars");
  SetKnownFolderMissingForTest(0x001c, true);
  mi().Init(L"Kelvars");
  EXPECT_EQ(mi().app_data_dir(), L"C:\\Users\\" + user_ + L"\\AppData\\Local\\Temp\\Mirelta\\Kelvars");
  // A missing Program Files folder still leaves the install folder under C:\Program Files.
  SetKnownFolderMissingForTest(os::CSIDL_PROGRAM_FILES, true);
  mi().Init(L"Kelvars");
  EXPECT_EQ(mi().default_install_dir(), L"C:\\Program Files\\Mirelta\\Kelvars");
  // Restores every folder, since the missing flags would otherwise carry into later tests.
  for (int csidl : {os::CSIDL_APPDATA, 0x001c, os::CSIDL_PROGRAM_FILES}) SetKnownFolderMissingForTest(csidl, false);
}

TEST_F(MultiInstTest, KindTableGivesKeysAndFolders) {
  // InstallPath under the product key moves every component folder under D:\Kv, except kind 2,
  // which stays under Program Files.
  ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, kProduct, L"InstallPath", L"D:\\Kv"));
  ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, kProduct + L"\\Kelvars", L"Version", L"5.2.0.1"));
  ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, kProduct + L"\\LmpfRuntime", L"Version", L"1.1.0.0"));
  struct Row {
    int kind;
    std::wstring key, dir, install_dir;
  } rows[] = {
      {0, kProduct, L"D:\\Kv\\Data", L""},
      {1, kProduct + L"\\Kelvars", L"D:\\Kv\\Application", L"D:\\Kv\\Application\\5.2.0.1"},
      {2, L"SOFTWARE\\ZadavedAvu", L"C:\\Program Files\\ZadavedAvu", L"C:\\Program Files\\ZadavedAvu"},
      {3, kProduct + L"\\Image", L"D:\\Kv\\Image", L"D:\\Kv\\Image"},
      {4, kProduct + L"\\LmpfRuntime", L"D:\\Kv\\LmpfRuntime", L"D:\\Kv\\LmpfRuntime\\1.1.0.0"},
      {5, kProduct + L"\\Zorlune", L"D:\\Kv\\Zorlune", L"D:\\Kv\\Zorlune"},
      {6, kProduct + L"\\KXApplet", L"D:\\Kv\\KXApplet", L"D:\\Kv\\KXApplet\\1.0.0.0"},
      {7, L"", L"", L""},
      {-1, L"", L"", L""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.kind);
    auto kind = static_cast<ComponentType>(r.kind);
    EXPECT_EQ(mi().GetRegistryKey(kind), r.key);
    EXPECT_EQ(mi().GetComponentDir(kind), r.dir);
    EXPECT_EQ(mi().GetComponentInstallDir(kind), r.install_dir);
  }
}

// Every getter only computes paths; none of them may create a folder.
TEST_F(MultiInstTest, QueriesCreateNoFolders) {
  mi().GetInstallPath();
  mi().GetDataPath();
  mi().GetAppsDataDir();
  for (int k = 0; k <= 6; ++k) {
    mi().GetComponentDir(static_cast<ComponentType>(k));
    mi().GetComponentInstallDir(static_cast<ComponentType>(k));
  }
  for (int i = 0; i <= 10; ++i) mi().GetAppDataSubdir(i);
  for (int i = 0; i <= 6; ++i) mi().GetInstallerTempDir(i);
  GetMakerTempDir();
  mi().IsInstalled();
  mi().GetDiskImageState();
  EXPECT_FALSE(Exists(L"C:\\Program Files\\Mirelta"));
  EXPECT_FALSE(Exists(L"C:\\Program Files\\ZadavedAvu"));
  EXPECT_FALSE(Exists(L"C:\\DorudizAvav"));
  EXPECT_FALSE(Exists(mi().app_data_dir()));
  EXPECT_FALSE(Exists(GetMakerTempDir()));
}

TEST_F(MultiInstTest, WorkingFolderIndexes) {
  const std::wstring temp = L"C:\\Users\\" + user_ + L"\\AppData\\Local\\Temp\\Mirelta";
  EXPECT_EQ(GetMakerTempDir(), temp);
  // Index 0 ends with a backslash, and index 7 is past the table.
  EXPECT_EQ(mi().GetInstallerTempDir(0), temp + L"\\Kelvars\\");
  EXPECT_EQ(mi().GetInstallerTempDir(1), temp + L"\\Kelvars\\resources\\tips");
  EXPECT_EQ(mi().GetInstallerTempDir(2), temp + L"\\Kelvars\\install-resources");
  EXPECT_EQ(mi().GetInstallerTempDir(6), temp + L"\\Kelvars\\caton");
  EXPECT_EQ(mi().GetInstallerTempDir(7), L"");
  const std::wstring& app = mi().app_data_dir();
  // Subdir 0 is the parent of the app data folder, written with "..", and 11 is past the table.
  EXPECT_EQ(mi().GetAppDataSubdir(0), app + L"\\..");
  EXPECT_EQ(mi().GetAppDataSubdir(1), app);
  EXPECT_EQ(mi().GetAppDataSubdir(4), app + L"\\db");
  EXPECT_EQ(mi().GetAppDataSubdir(9), app + L"\\context_menu");
  EXPECT_EQ(mi().GetAppDataSubdir(10), app + L"\\cef");
  EXPECT_EQ(mi().GetAppDataSubdir(11), L"");
}

TEST_F(MultiInstTest, VersionFallsBackFromUserToMachine) {
  struct Row {
    const char* what;
    std::optional<std::wstring> user, machine;
    std::wstring want;
  } rows[] = {
      {"neither", std::nullopt, std::nullopt, L"1.0.0.0"},
      {"user absent marker", L"1.0.0.0", L"5.2.0.1", L"5.2.0.1"},
      {"user wins", L"5.3.0.0", L"5.2.0.1", L"5.3.0.0"},
      {"user empty counts as absent", L"", L"5.2.0.1", L"5.2.0.1"},
      {"both empty", L"", L"", L"1.0.0.0"},
      {"machine only", std::nullopt, L"5.2.0.1", L"5.2.0.1"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // Both hives are cleared so each row starts from no values.
    DeleteRegKeyTree(HKEY_CURRENT_USER, kProduct);
    DeleteRegKeyTree(HKEY_LOCAL_MACHINE, kProduct);
    if (r.user) {
      EXPECT_TRUE(RegWriteString(HKEY_CURRENT_USER, kProduct + L"\\Kelvars", L"Version", *r.user));
    }
    if (r.machine) {
      EXPECT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, kProduct + L"\\Kelvars", L"Version", *r.machine));
    }
    EXPECT_EQ(mi().GetComponentVersion(ComponentType::kStore), r.want);
  }
  // A value of another type counts as absent.
  ASSERT_TRUE(RegWriteQword(HKEY_CURRENT_USER, kProduct + L"\\Kelvars", L"Version", 5));
  EXPECT_EQ(mi().GetComponentVersion(ComponentType::kStore), L"5.2.0.1");
  // The main version lives under the product key itself.
  EXPECT_EQ(mi().GetMainVersion(), L"1.0.0.0");
  // One call writes the main version to both HKLM and HKCU.
  EXPECT_TRUE(mi().SetMainVersion(L"5.4.0.0", false));
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, kProduct, L"Version", L"-"), L"5.4.0.0");
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, kProduct, L"Version", L"-"), L"5.4.0.0");
}

TEST_F(MultiInstTest, InstalledNeedsVersionAndBothPrograms) {
  const std::wstring dir = L"C:\\Program Files\\Mirelta\\Kelvars\\Application\\5.2.0.1";
  struct Row {
    // Only the row with the version and both programs counts as installed.
    bool version, store, launcher, want;
  } rows[] = {
      {false, true, true, false},  {true, true, false, false}, {true, false, true, false},
      {true, false, false, false}, {true, true, true, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.version << r.store << r.launcher);
    DeleteRegKeyTree(HKEY_LOCAL_MACHINE, kProduct);
    std::filesystem::remove_all(os::ToHostPath(L"C:\\Program Files\\Mirelta"));
    if (r.version) {
      EXPECT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, kProduct + L"\\Kelvars", L"Version", L"5.2.0.1"));
    }
    // Without the version the programs sit in the folder of version 1.0.0.0.
    const std::wstring where = r.version ? dir : L"C:\\Program Files\\Mirelta\\Kelvars\\Application\\1.0.0.0";
    if (r.store) Touch(where + L"\\DurarorEdava.exe");
    if (r.launcher) Touch(where + L"\\Kelvars.exe");
    EXPECT_EQ(mi().IsInstalled(), r.want);
  }
  std::filesystem::remove_all(os::ToHostPath(L"C:\\Program Files\\Mirelta"));
  EXPECT_FALSE(mi().IsInstalled());
  // IsInstalled created no folder while checking.
  EXPECT_FALSE(Exists(dir));
}

TEST_F(MultiInstTest, SettingsReadFromUserThenMachine) {
  // api_debug_mode: HKCU 1 wins, else HKLM 1.
  struct Debug {
    std::optional<std::uint64_t> user, machine;
    bool want;
  } debug_rows[] = {
      {std::nullopt, std::nullopt, false},
      {1, std::nullopt, true},
      {0, 1, true},
      {std::nullopt, 1, true},
      {2, 0, false},
  };
  for (const auto& r : debug_rows) {
    DeleteRegKeyTree(HKEY_CURRENT_USER, kProduct);
    DeleteRegKeyTree(HKEY_LOCAL_MACHINE, kProduct);
    if (r.user) RegWriteQword(HKEY_CURRENT_USER, kProduct, L"api_debug_mode", *r.user);
    if (r.machine) RegWriteQword(HKEY_LOCAL_MACHINE, kProduct, L"api_debug_mode", *r.machine);
    EXPECT_EQ(mi().IsApiDebugMode(), r.want);
  }

  // ChannelId: REG_QWORD only, never cut to 32 bits or made negative.
  EXPECT_EQ(mi().GetChannelId(), 2000u);
  ASSERT_EQ(os::RegPutValue(HKEY_LOCAL_MACHINE, kProduct, L"ChannelId", os::REG_DWORD, std::string("\7\0\0\0", 4)),
            os::ERROR_SUCCESS);
  EXPECT_EQ(mi().GetChannelId(), 2000u);
  // Values above 31 and 32 bits come back unchanged.
  for (std::uint64_t id : {0x80000001ull, 0x100000005ull}) {
    ASSERT_TRUE(RegWriteQword(HKEY_LOCAL_MACHINE, kProduct, L"ChannelId", id));
    EXPECT_EQ(mi().GetChannelId(), id);
  }

  // ClientType: HKCU's low 32 bits of -1 fall through to HKLM.
  EXPECT_EQ(GetClientType(), -1);
  ASSERT_TRUE(RegWriteQword(HKEY_LOCAL_MACHINE, kProduct, L"ClientType", 2));
  // The low 32 bits of 0x1FFFFFFFF are 0xFFFFFFFF, which is -1, the no-value answer, so HKLM's 2
  // is used.
  ASSERT_TRUE(RegWriteQword(HKEY_CURRENT_USER, kProduct, L"ClientType", 0x00000001FFFFFFFFull));
  EXPECT_EQ(GetClientType(), 2);
  ASSERT_TRUE(SetClientType(0));
  EXPECT_EQ(GetClientType(), 0);
  ASSERT_TRUE(SetClientType(-5));
  // -5 is stored as its 64-bit two's complement.
  EXPECT_EQ(RegReadQword(HKEY_CURRENT_USER, kProduct, L"ClientType", 0), static_cast<std::uint64_t>(-5));
  // Without elevation both setters fail and leave the registry as it was.
  os::SetElevatedOverride(false);
  EXPECT_FALSE(SetClientType(7));
  EXPECT_EQ(GetClientType(), -5);  // HKCU untouched
  EXPECT_FALSE(mi().SetExperimentId("exp_1"));
  os::SetElevatedOverride(true);
  // The UTF-8 argument is stored as the same text in a wide string.
  EXPECT_TRUE(mi().SetExperimentId("exp_ü"));
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, kProduct, L"ExperimentId", L"-"), L"exp_ü");

  // AppStoreLaunchTime under the store base's key in HKCU.
  EXPECT_EQ(GetAppStoreLaunchTime(), 0);
  // Read from the key of component kind 1 in HKCU.
  ASSERT_TRUE(RegWriteQword(HKEY_CURRENT_USER, kProduct + L"\\Kelvars", L"AppStoreLaunchTime", 1700000000));
  EXPECT_EQ(GetAppStoreLaunchTime(), 1700000000);
}

TEST_F(MultiInstTest, DiskImageState) {
  const std::wstring image = L"C:\\Program Files\\Mirelta\\Kelvars\\Image";
  struct Row {
    std::vector<const wchar_t*> files;
    int want;
  } rows[] = {
      {{}, 0xFF},
      {{L"system.vdi"}, 0},
      {{L"system.vhd"}, 1},
      {{L"data.vhd", L"data.vdi"}, 2},
      {{L"system.vhd", L"data.vhd"}, 3},
  };
  for (const auto& r : rows) {
    std::filesystem::remove_all(os::ToHostPath(image));
    for (const wchar_t* f : r.files) Touch(image + L"\\" + f);
    EXPECT_EQ(mi().GetDiskImageState(), r.want);
  }
}

TEST_F(MultiInstTest, EnsureDirectoryLeavesFilesAlone) {
  const std::wstring path = L"C:\\DorudizAvav\\app";
  Touch(path);  // a file where a folder is expected
  // A file already at the path counts as success and is left in place, not replaced by a folder.
  EXPECT_TRUE(EnsureDirectory(path));
  EXPECT_TRUE(std::filesystem::is_regular_file(os::ToHostPath(path)));
  EXPECT_TRUE(EnsureDirectory(L"C:\\DorudizAvav\\x\\y"));
  EXPECT_TRUE(std::filesystem::is_directory(os::ToHostPath(L"C:\\DorudizAvav\\x\\y")));
  // PathExists matches the Windows path case-insensitively; an empty path does not exist.
  EXPECT_TRUE(PathExists(L"c:\\dorudizavav\\X"));
  EXPECT_FALSE(PathExists(L"C:\\DorudizAvav\\none"));
  EXPECT_FALSE(PathExists(L""));
}

}  // namespace
