// The device-identity library's loader, channels and ids against the fake
// library of fake_dravi.cpp, loaded through the real module table.
#include <gtest/gtest.h>

#include <string>

#include "common/dravi_sdk/device_id_sdk_loader.h"
#include "common/dravi_sdk/sdk_channel.h"
#include "common/dravi_wexo/dravi_wexo.h"
#include "common/wexo_helper/wexo_helper.h"
#include "os/file/file.h"
#include "os/file/path.h"
#include "os/kernel/module.h"
#include "os/registry/registry.h"
#include "platform/module_path.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"
#include "report/pellix/pellix_client.h"
#include "tests/common/dravi_sdk/fake_dravi.h"

namespace {

class DeviceIdSdkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MultiInst::Instance().Init(L"Kelvars");
    install_dir_ = MultiInst::Instance().GetInstallPath();
  }
  // Installs the fake into the platform's folder and loads it for control.
  os::HMODULE InstallTrusted(bool with_init = true) {
    const std::wstring path = fake_dravi::Install(install_dir_, with_init);
    os::HMODULE control = os::LoadLibraryW(path.c_str());
    EXPECT_NE(control, nullptr);
    return control;
  }
  std::wstring install_dir_;
};

// Each refused case, with the code it gets and no call of "a1".
TEST_F(DeviceIdSdkTest, RefusedLoadsGiveTheirCodes) {
  struct Case {
    const char* name;
    bool install;
    bool with_init;
    std::optional<std::wstring> directory;
    std::int32_t code;
  };
  const std::wstring elsewhere = L"C:\\Users\\Public\\Downloads";
  const Case cases[] = {
      {"absent directory", true, true, std::nullopt, kSdkNoDirectory},
      {"folder without the file", false, true, std::wstring(L"C:\\Program Files\\Mirelta\\Kelvars\\empty"),
       kSdkNoLibrary},
      {"library without a1", true, false, std::wstring(L"C:\\Program Files\\Mirelta\\Kelvars\\no-init"),
       kSdkNoInitExport},
      {"folder outside the platform", true, true, elsewhere, kSdkNoLibrary},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.install) fake_dravi::Install(c.directory.value_or(install_dir_), c.with_init);
    DeviceIdSdkLoader loader;
    EXPECT_EQ(loader.Init("key", {}, 1, c.directory), c.code);
    EXPECT_FALSE(loader.initialized());
    EXPECT_EQ(loader.GetIdSync()[0], 0);
  }
}

// A library planted beside the program or in any folder outside the
// platform's install folder is never loaded, even when it is the only one.
TEST_F(DeviceIdSdkTest, PlantedLibraryIsNotLoaded) {
  const std::wstring downloads = L"C:\\Users\\Public\\Downloads";
  const std::wstring planted = fake_dravi::Install(downloads);
  // The test program's own folder holds the build's copy "dravi.dll" too.
  ASSERT_NE(os::GetFileAttributesW(os::wpath::Join(GetCurrentModuleDir(), L"dravi.dll")), os::INVALID_FILE_ATTRIBUTES);

  DeviceIdSdkLoader loader;
  EXPECT_EQ(loader.Init("key", {}, 1, downloads), kSdkNoLibrary);
  EXPECT_EQ(loader.Init("key", {}, 0, std::wstring()), kSdkNoLibrary);
  EXPECT_EQ(InitSdkTwoAttempts(loader, "key", "guid"), kSdkNoLibrary);
  EXPECT_EQ(loader.module(), nullptr);
  EXPECT_EQ(os::GetModuleHandleW(planted.c_str()), nullptr);
}

TEST_F(DeviceIdSdkTest, RefusedInitIsRetriedWithoutReload) {
  os::HMODULE control = InstallTrusted();
  fake_dravi::SetA1Result(control, 5);
  DeviceIdSdkLoader loader;
  EXPECT_EQ(loader.Init("key-1", {{"GUID", "g"}}, 1, install_dir_), kSdkInitRefused);
  EXPECT_FALSE(loader.initialized());
  EXPECT_EQ(loader.GetIdSync()[0], 0);
  const os::HMODULE first = loader.module();
  ASSERT_NE(first, nullptr);

  fake_dravi::SetA1Result(control, 0);
  // Loaded once: the folder no longer matters, even an absent one.
  EXPECT_EQ(loader.Init("key-2", {}, 0, std::nullopt), kSdkOk);
  EXPECT_EQ(loader.module(), first);
  EXPECT_EQ(loader.app_key(), "key-2");
  EXPECT_EQ(fake_dravi::GetCounts(control).a1, 2);
  // Initialised: a1 is not called again.
  EXPECT_EQ(loader.Init("key-3", {}, 1, install_dir_), kSdkOk);
  EXPECT_EQ(fake_dravi::GetCounts(control).a1, 2);
}

TEST_F(DeviceIdSdkTest, ParametersAndIdsCrossTheBoundary) {
  os::HMODULE control = InstallTrusted();
  DeviceIdSdkLoader loader(kFirstGenerationAppKey);
  ASSERT_EQ(loader.Init("ignored", {{"GUID", "a\"b\x01"}}, 1, install_dir_), kSdkOk);
  fake_dravi::LastCall call = fake_dravi::GetLastCall(control);
  EXPECT_EQ(call.key, "7QZK4TRMW2XPLC9D");
  EXPECT_EQ(call.params, "{\"GUID\":\"a\\\"b\\u0001\"}");
  EXPECT_EQ(call.flag, 1);

  // "b" is asked until it delivers, then never again.
  fake_dravi::SetBResult(control, 1);
  EXPECT_EQ(loader.GetIdSync()[0], 0);
  fake_dravi::SetBResult(control, 0);
  fake_dravi::SetIds(control, "first-id", "second-id");
  const char* ids = loader.GetIdSync();
  EXPECT_EQ(SdkFirstId(ids), "first-id");
  EXPECT_EQ(SdkSecondId(ids), "second-id");
  EXPECT_EQ(loader.GetIdSync(), ids);
  EXPECT_EQ(fake_dravi::GetCounts(control).b, 2);
}

TEST(SdkParamsJson, BuildsAndEscapes) {
  EXPECT_EQ(BuildSdkParamsJson({}), "");
  EXPECT_EQ(BuildSdkParamsJson({{"GUID", "0123456789abcdef0123456789abcdef"}}),
            "{\"GUID\":\"0123456789abcdef0123456789abcdef\"}");
  EXPECT_EQ(BuildSdkParamsJson({{"b", "2"}, {"a", "1"}}), "{\"a\":\"1\",\"b\":\"2\"}");
  const std::pair<std::string, std::string> escapes[] = {
      {"", ""},
      {"plain \x7f\xc3\xa9", "plain \x7f\xc3\xa9"},
      {"\b\t\n\f\r\"\\", "\\b\\t\\n\\f\\r\\\"\\\\"},
      {std::string("\x01\x1f", 2), "\\u0001\\u001F"},
  };
  for (const auto& [in, out] : escapes) EXPECT_EQ(EscapeJsonString(in), out) << in;
}

TEST(SdkChannel, FactoryFindsIdsWithoutCase) {
  for (const char* id : {"360", "Mirelta", "mirelta", "MIRELTA"}) {
    auto channel = sdk_channel::WexoChannelInterface::createInterfaceFromId(id);
    ASSERT_NE(channel, nullptr) << id;
    EXPECT_EQ(channel->getInfo().appkey, "");
  }
  EXPECT_EQ(sdk_channel::WexoChannelInterface::createInterfaceFromId("360")->getInfo().type, 0);
  EXPECT_EQ(sdk_channel::WexoChannelInterface::createInterfaceFromId("MIRELTA")->getName(), "Mirelta");
  EXPECT_EQ(sdk_channel::WexoChannelInterface::createInterfaceFromId("other"), nullptr);
  EXPECT_EQ(sdk_channel::HashChannelId("Mirelta"), sdk_channel::HashChannelId("mIRELTA"));
  EXPECT_EQ(sdk_channel::HashChannelId(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(GetCurrentWexoChannel()->getInfo().type, 1);
  EXPECT_FALSE(dravi_wexo::DraviWexo::isWexo());
}

// The maker's channel has no app key: the second-generation ids are never
// fetched and answer empty, on the caller's side of a finished thread.
TEST_F(DeviceIdSdkTest, WexoHelperWithoutAppKeyAnswersEmpty) {
  InstallTrusted();
  bool called = false;
  wexo_helper::IWexoHelper().getWexo([&](const wexo_helper::IWexoHelper::WexoData& pair) {
    called = true;
    EXPECT_TRUE(pair.wexo40.empty() && pair.wexo32.empty());
  });
  EXPECT_TRUE(called);
  wexo_helper::IWexoHelper().getWexo({});
  EXPECT_TRUE(wexo_helper::IWexoHelper().getWexoSync().wexo40.empty());

  const std::wstring key = MultiInst::Instance().GetRegistryKey(ComponentType::kOther);
  RegWriteString(os::HKEY_CURRENT_USER, key, L"encrypted_wexo40_0", L"w40");
  RegWriteString(os::HKEY_CURRENT_USER, key, L"encrypted_wexo32_0", L"w32");
  auto stored = wexo_helper::PersistentEncryptedWexoHelperProxy().getStoredWexo();
  EXPECT_EQ(stored.wexo40, "w40");
  EXPECT_EQ(stored.wexo32, "w32");
}

TEST_F(DeviceIdSdkTest, DraviIdFromTheInstalledLibrary) {
  os::HMODULE control = InstallTrusted();
  fake_dravi::SetIds(control, "dravi-id-1", "x");
  // The installer's own folder is outside the platform's: the second
  // attempt (the program's folder) is refused as well, so the library is
  // found only where the platform's install folder names it.
  EXPECT_EQ(GetDraviId(), "");
  const std::wstring program_dir = GetCurrentModuleDir();
  RegWriteString(os::HKEY_LOCAL_MACHINE, MultiInst::Instance().product_key(), L"InstallPath", program_dir);
  // The failed attempt is not repeated at once.
  EXPECT_EQ(GetDraviId(), "");
  EXPECT_EQ(GetEnvGuid(), PellixClient::PellixDeviceId());
}

TEST_F(DeviceIdSdkTest, DraviIdIsReadOnceAndKept) {
  const std::wstring program_dir = GetCurrentModuleDir();
  RegWriteString(os::HKEY_LOCAL_MACHINE, MultiInst::Instance().product_key(), L"InstallPath", program_dir);
  os::HMODULE control = os::LoadLibraryW(os::wpath::Join(program_dir, L"dravi.dll").c_str());
  ASSERT_NE(control, nullptr);
  fake_dravi::SetIds(control, "dravi-id-2", "x");
  EXPECT_EQ(GetDraviId(), "dravi-id-2");
  EXPECT_EQ(GetEnvDraviId(), "dravi-id-2");
  const fake_dravi::Counts counts = fake_dravi::GetCounts(control);
  EXPECT_EQ(GetDraviId(), "dravi-id-2");
  EXPECT_EQ(fake_dravi::GetCounts(control).b, counts.b);
  EXPECT_EQ(fake_dravi::GetLastCall(control).key, "7QZK4TRMW2XPLC9D");
}

// A refusing library is asked once per interval, not on every call.
TEST_F(DeviceIdSdkTest, RefusingLibraryIsNotAskedOnEveryCall) {
  os::HMODULE control = InstallTrusted();
  fake_dravi::SetA1Result(control, 3);
  RegWriteString(os::HKEY_LOCAL_MACHINE, MultiInst::Instance().product_key(), L"InstallPath", GetCurrentModuleDir());
  // The first-generation loader finds the build's copy in the program's
  // folder (now the platform's): a different file, so control it too.
  os::HMODULE program_copy = os::LoadLibraryW(os::wpath::Join(GetCurrentModuleDir(), L"dravi.dll").c_str());
  fake_dravi::SetA1Result(program_copy, 3);
  EXPECT_FALSE(InitDraviSdk());
  const int calls = fake_dravi::GetCounts(program_copy).a1;
  EXPECT_GE(calls, 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(GetDraviId(), "");
  EXPECT_EQ(fake_dravi::GetCounts(program_copy).a1, calls);
  // The build's copy stays loaded for the process: later tests get it
  // answering again.
  fake_dravi::SetA1Result(program_copy, 0);
}

}  // namespace
