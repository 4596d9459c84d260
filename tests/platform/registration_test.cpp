// URL scheme and ".apk" association in the machine's registry.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <set>

#include "os/base/handle.h"
#include "os/base/system.h"
#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/kernel/process.h"
#include "os/registry/registry.h"
#include "os/shell/shell.h"
#include "platform/multi_inst.h"
#include "platform/shell_integration.h"
#include "tests/support/test_machine.h"

namespace {

// Returns the text of a REG_SZ value, or nothing when the value is missing or has another type;
// the stored UTF-16LE bytes usually end in a NUL, and one trailing NUL is dropped so results
// compare equal to plain literals.
std::optional<std::wstring> ReadSz(os::HKEY root, std::wstring_view key, std::wstring_view name) {
  const auto v = os::RegGetValue(root, key, name);
  if (!v || v->type != os::REG_SZ) return std::nullopt;
  std::wstring text = os::Utf16leToWide(v->data.data(), v->data.size());
  if (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

// Reports whether the key opens for reading, and closes the handle it opened so repeated checks
// leave no handles open.
bool KeyExists(os::HKEY root, std::wstring_view key) {
  os::HKEY h = nullptr;
  if (os::RegOpenKeyExW(root, key, 0, os::KEY_READ, &h) != os::ERROR_SUCCESS) return false;
  os::RegCloseKey(h);
  return true;
}

constexpr const wchar_t* kLauncherExe = L"C:\\Program Files\\Mirelta\\Kelvars\\Launcher Folder\\DurarorEdava.exe";

class Registration : public ::testing::Test {
 protected:
  // Restores the real registry writer and the real elevation check, because several tests replace
  // one or both and later tests must not inherit the change.
  void TearDown() override {
    SetShellRegistryWriterForTesting(nullptr);
    os::SetElevatedOverride(std::nullopt);
  }
};

// The six rows are the class name, the "URL Protocol" value, the icon, the shell and shell\open
// keys, and the open command.
TEST_F(Registration, UrlProtocolWritesAllSixRows) {
  EXPECT_TRUE(RegisterUrlProtocol(L"Kelvars", L"Kelvars class", kLauncherExe));
  const auto hkcr = os::HKEY_CLASSES_ROOT;
  EXPECT_EQ(ReadSz(hkcr, L"Kelvars", L""), L"Kelvars class");
  EXPECT_EQ(ReadSz(hkcr, L"Kelvars", L"URL Protocol"), kLauncherExe);
  // The icon is the launcher with index 1, e.g. "...DurarorEdava.exe,1".
  EXPECT_EQ(ReadSz(hkcr, L"Kelvars\\DefaultIcon", L""), std::wstring(kLauncherExe) + L",1");
  EXPECT_TRUE(KeyExists(hkcr, L"Kelvars\\shell"));
  EXPECT_TRUE(KeyExists(hkcr, L"Kelvars\\shell\\open"));
  EXPECT_FALSE(os::RegGetValue(hkcr, L"Kelvars\\shell", L""));  // the key only, no value
  // The launcher path is quoted because it contains spaces, and "%1" is quoted so a URL with
  // spaces reaches the handler as one argument.
  EXPECT_EQ(ReadSz(hkcr, L"Kelvars\\shell\\open\\command", L""), L"\"" + std::wstring(kLauncherExe) + L"\" \"%1\"");
}

// Fails only the DefaultIcon write through the writer hook; every other call is passed to the real
// writer.
TEST_F(Registration, UrlProtocolGoesOnAfterAFailedWrite) {
  std::set<std::wstring> failing = {L"Kelvars\\DefaultIcon"};
  int calls = 0;
  SetShellRegistryWriterForTesting(
      [&](os::HKEY root, std::wstring_view key, std::wstring_view name, std::wstring_view value) {
        ++calls;
        if (failing.contains(std::wstring(key))) return false;
        return WriteShellRegistryString(root, key, name, value);
      });
  // One failed row makes the whole call return false, yet the count of six shows that each row is
  // still attempted, key-only rows included.
  EXPECT_FALSE(RegisterUrlProtocol(L"Kelvars", L"Kelvars class", kLauncherExe));
  EXPECT_EQ(calls, 6);
  // The failed row is absent, while rows written before and after it are present.
  EXPECT_FALSE(ReadSz(os::HKEY_CLASSES_ROOT, L"Kelvars\\DefaultIcon", L""));
  EXPECT_EQ(ReadSz(os::HKEY_CLASSES_ROOT, L"Kelvars", L"URL Protocol"), kLauncherExe);
  EXPECT_TRUE(ReadSz(os::HKEY_CLASSES_ROOT, L"Kelvars\\shell\\open\\command", L""));
}

// Opening a kelvars:// URL runs the command registered for the scheme.
TEST_F(Registration, OpeningAUrlRunsTheRegisteredHandler) {
  // A shell script stands in for the handler; it writes each argument it receives on its own line
  // into argv.txt next to it.
  const std::wstring handler = L"C:\\Program Files\\Mirelta\\Kelvars\\Application\\handler.exe";
  const auto host = os::ToHostPath(handler);
  std::filesystem::create_directories(host.parent_path());
  const auto record = host.parent_path() / "argv.txt";
  testing_support::WriteFile(
      host, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record.string() + "\"\n");
  ::chmod(host.c_str(), 0755);
  ASSERT_TRUE(RegisterUrlProtocol(L"Kelvars", L"Kelvars class", handler));

  os::SHELLEXECUTEINFOW info;
  // Asks for the process handle so the test can wait for the handler to finish before reading its
  // record.
  info.fMask = os::SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = L"open";
  info.lpFile = L"kelvars://store/open?app=1 2";
  ASSERT_TRUE(os::ShellExecuteExW(&info));
  ASSERT_NE(info.hProcess, nullptr);
  // Waits at most 30000 for the handler to exit.
  EXPECT_EQ(os::WaitForSingleObject(info.hProcess, 30000), os::WAIT_OBJECT_0);
  os::CloseHandle(info.hProcess);
  // The space in "app=1 2" survives because the registered command quotes "%1", so the record
  // holds a single line.
  EXPECT_EQ(testing_support::ReadFile(record), "kelvars://store/open?app=1 2\n");
}

const std::wstring kComponentDir = L"C:\\Program Files\\Mirelta\\Kelvars\\Application";
// Expected open command for ".apk" files; the trailing space after "%1" is part of the value.
const std::wstring kApkCommand =
    L"\"C:\\Program Files\\Mirelta\\Kelvars\\Application\\ZeruzudEzererod.exe\" --from \"13\" "
    L"--launch-proc-name \"DurarorEdava.exe\" --local-install \"%1\" ";
// A second verb under Kelvars.apk\shell whose command must equal the open command.
const std::wstring kStoreVerb = L"Software\\Classes\\Kelvars.apk\\shell\\使用Mirelta Vexqo打开\\command";

// Counts recorded association-change notices sent with exactly the DWORD and FLUSH flags; the
// tests below read this count as growing across calls, so it is cumulative rather than per call.
std::size_t AssocNotifications() {
  std::size_t n = 0;
  for (const auto& note : os::ReadShellNotifications()) {
    if (note.event_id == os::SHCNE_ASSOCCHANGED && note.flags == (os::SHCNF_DWORD | os::SHCNF_FLUSH)) ++n;
  }
  return n;
}

TEST_F(Registration, ApkAssociationByClientType) {
  os::SetElevatedOverride(true);
  // Each row pairs a client type with the expected result: -1, 1 and 3 fail and write nothing,
  // while 0 and 2 succeed.
  const std::pair<int, bool> rows[] = {{-1, false}, {1, false}, {3, false}, {0, true}, {2, true}};
  for (const auto& [client_type, ok] : rows) {
    SCOPED_TRACE(client_type);
    // Both Classes trees are deleted before each row so a row cannot pass on keys written by an
    // earlier one.
    os::RegDeleteTreeW(os::HKEY_CURRENT_USER, L"Software\\Classes");
    os::RegDeleteTreeW(os::HKEY_LOCAL_MACHINE, L"Software\\Classes");
    EXPECT_EQ(RegisterApkFileAssociation(client_type, kComponentDir), ok);
    // A success writes the association under both the user and the machine root; a failure leaves
    // neither.
    for (auto root : {os::HKEY_CURRENT_USER, os::HKEY_LOCAL_MACHINE}) {
      EXPECT_EQ(KeyExists(root, L"Software\\Classes\\.apk"), ok);
      EXPECT_EQ(KeyExists(root, L"Software\\Classes\\Kelvars.apk"), ok);
    }
  }
}

TEST_F(Registration, ApkAssociationValuesAndNotification) {
  EXPECT_EQ(BuildApkOpenCommand(kComponentDir), kApkCommand);
  os::SetElevatedOverride(true);
  ASSERT_TRUE(RegisterApkFileAssociation(0, kComponentDir));
  for (auto root : {os::HKEY_CURRENT_USER, os::HKEY_LOCAL_MACHINE}) {
    EXPECT_EQ(ReadSz(root, L"Software\\Classes\\.apk", L""), L"Kelvars.apk");
    // The icon is apk.ico inside the component folder, e.g. "...\\Application\\apk.ico".
    EXPECT_EQ(ReadSz(root, L"Software\\Classes\\Kelvars.apk\\DefaultIcon", L""), kComponentDir + L"\\apk.ico");
    EXPECT_EQ(ReadSz(root, L"Software\\Classes\\Kelvars.apk\\shell\\open\\command", L""), kApkCommand);
    EXPECT_EQ(ReadSz(root, kStoreVerb, L""), kApkCommand);
  }
  // The first registration changes the association and sends exactly one notice.
  EXPECT_EQ(AssocNotifications(), 1u);
  // A second run finds the association in place: no notification.
  ASSERT_TRUE(RegisterApkFileAssociation(0, kComponentDir));
  EXPECT_EQ(AssocNotifications(), 1u);
  // Another program took ".apk" for the user only: one more notification.
  ASSERT_EQ(os::RegPutValue(os::HKEY_CURRENT_USER, L"Software\\Classes\\.apk", L"", os::REG_SZ,
                            os::RegStringBytes(L"Other.apk")),
            os::ERROR_SUCCESS);
  ASSERT_TRUE(RegisterApkFileAssociation(0, kComponentDir));
  // Only the user's ".apk" differed, yet the count rises by one and the user value is put back to
  // Kelvars.apk.
  EXPECT_EQ(AssocNotifications(), 2u);
  EXPECT_EQ(ReadSz(os::HKEY_CURRENT_USER, L"Software\\Classes\\.apk", L""), L"Kelvars.apk");
}

TEST_F(Registration, ApkAssociationWithoutElevationKeepsTheUserPart) {
  // Without elevation the machine root cannot be written, so the call reports failure even for an
  // accepted client type.
  os::SetElevatedOverride(false);
  EXPECT_FALSE(RegisterApkFileAssociation(2, kComponentDir));
  // The user part is still written in full before the failure.
  EXPECT_EQ(ReadSz(os::HKEY_CURRENT_USER, L"Software\\Classes\\.apk", L""), L"Kelvars.apk");
  EXPECT_EQ(ReadSz(os::HKEY_CURRENT_USER, kStoreVerb, L""), kApkCommand);
  EXPECT_FALSE(KeyExists(os::HKEY_LOCAL_MACHINE, L"Software\\Classes\\Kelvars.apk"));
}

}  // namespace

namespace {

TEST_F(Registration, ApkAssociationOfTheInstalledPlatform) {
  os::SetElevatedOverride(true);
  MultiInst::Instance().Init(L"Kelvars");
  // The overload without arguments takes the client type stored by SetClientType; with none stored
  // it fails before writing any user key.
  EXPECT_FALSE(RegisterApkFileAssociation());  // no client type yet
  EXPECT_FALSE(KeyExists(os::HKEY_CURRENT_USER, L"Software\\Classes\\.apk"));
  ASSERT_TRUE(SetClientType(0));
  EXPECT_TRUE(RegisterApkFileAssociation());
  // The open command equals kApkCommand, so the component folder this overload derives matches
  // kComponentDir.
  EXPECT_EQ(ReadSz(os::HKEY_LOCAL_MACHINE, L"Software\\Classes\\Kelvars.apk\\shell\\open\\command", L""), kApkCommand);
}

}  // namespace
