// The self-update against the services stand-in: the policy request carries
// the collected environment record, a stalled policy service ends the
// libcurl try so that the WinHTTP try is made, and the new installer runs
// only when its digest is the one the policy names, from a file of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "os/base/machine.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "platform/multi_inst.h"
#include "platform/text_utils.h"
#include "tests/support/wait.h"
#include "tests/tools/services/services_stand_in.h"
#include "tool/self_update/self_update.h"

using nlohmann::json;
using testing_support::ServicesStandIn;

namespace {

const json kPolicy = {{"need_update", 1}, {"policy_id", 7}, {"supply_id", 3}, {"download_url", "U"}};

class SelfUpdateRequestTest : public ::testing::Test {
 protected:
  void SetUp() override { MultiInst::Instance().Init(L"Kelvars"); }
};

TEST_F(SelfUpdateRequestTest, PolicyRequestCarriesTheEnvironmentRecord) {
  ServicesStandIn services(json{{"policy", kPolicy}});
  ASSERT_TRUE(services.ok());
  EXPECT_TRUE(IsNeedSelfUpdate());
  const auto log = services.Requests("downloader_policy");
  ASSERT_EQ(log.size(), 1u);
  const json body = json::parse(testing_support::RequestBody(log[0]));
  EXPECT_EQ(body.size(), 3u) << body.dump();
  EXPECT_EQ(body["env_info"].size(), 29u);
  EXPECT_EQ(body["env_info"]["is_support_hyperv"], 1);
  EXPECT_FALSE(body["env_info"]["guid"].get<std::string>().empty());
  EXPECT_TRUE(body["report_data"].is_string());
  EXPECT_TRUE(body["version"].is_string());
}

TEST_F(SelfUpdateRequestTest, StalledPolicyServiceEndsTheTry) {
  testing_support::UseShortLowSpeedTime();
  ServicesStandIn services(json{{"policy", kPolicy}, {"faults", {{"downloader_policy", {{"mode", "stall"}, {"times", 1}}}}}});
  ASSERT_TRUE(services.ok());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(IsNeedSelfUpdate()) << "the WinHTTP try gets the answer";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(services.Requests("downloader_policy").size(), 2u);
}

// The new installer: a script that records its arguments, one per line.
std::string NewInstaller() {
  const std::string record = (os::MachineRoot() / "new_installer.txt").string();
  return "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record + "\"\n";
}

json PolicyFor(const std::string& md5) {
  json policy = {{"need_update", 1}, {"policy_id", 7}, {"supply_id", 3},
                 {"download_url", "https://dl.kelvars.example/components/new.exe"}};
  if (!md5.empty()) policy["download_md5"] = md5;
  return policy;
}

json Scenario(const json& policy) {
  return {{"policy", policy}, {"components", json::array({{{"name", "new"}, {"type", 1}, {"file", "new.exe"}}})}};
}

TEST_F(SelfUpdateRequestTest, VouchedInstallerIsStartedWithSelfUpdateOff) {
  const std::string content = NewInstaller();
  ServicesStandIn services(Scenario(PolicyFor(ComputeMd5Hex(content.data(), content.size()))),
                           {{"new.exe", content}});
  ASSERT_TRUE(services.ok());
  ASSERT_TRUE(IsNeedSelfUpdate());
  ASSERT_TRUE(Update());
  const std::filesystem::path host = os::ToHostPath(UpdatedInstallerPath());
  EXPECT_EQ(testing_support::ReadFile(host), content);
  std::filesystem::permissions(host, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
  ASSERT_TRUE(RunUpdatedInstaller());
  const auto record = os::MachineRoot() / "new_installer.txt";
  testing_support::WaitUntil([&] { return !testing_support::ReadFile(record).empty(); });
  EXPECT_EQ(testing_support::ReadFile(record), "--disable-self-update\n1\n");
}

TEST_F(SelfUpdateRequestTest, InstallerWithoutTheNamedDigestIsRefused) {
  const std::string content = NewInstaller();
  const std::string tampered = content + "rm -rf /tmp/x\n";
  struct Case {
    const char* what;
    std::string md5;
  };
  for (const Case& c : {Case{"tampered", ComputeMd5Hex(content.data(), content.size())}, Case{"no digest", ""}}) {
    SCOPED_TRACE(c.what);
    ServicesStandIn services(Scenario(PolicyFor(c.md5)), {{"new.exe", tampered}});
    ASSERT_TRUE(services.ok());
    ASSERT_TRUE(IsNeedSelfUpdate());
    EXPECT_FALSE(Update());
    EXPECT_FALSE(std::filesystem::exists(os::ToHostPath(UpdatedInstallerPath())));
  }
}

TEST_F(SelfUpdateRequestTest, EveryDownloadGetsAFileOfItsOwn) {
  const std::string content = NewInstaller();
  ServicesStandIn services(Scenario(PolicyFor(ComputeMd5Hex(content.data(), content.size()))),
                           {{"new.exe", content}});
  ASSERT_TRUE(services.ok());
  ASSERT_TRUE(IsNeedSelfUpdate());
  // Each download leaves the earlier ones (another installer's) alone.
  std::vector<std::wstring> paths;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(Update());
    paths.push_back(UpdatedInstallerPath());
  }
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(std::unique(paths.begin(), paths.end()), paths.end());
  for (const std::wstring& p : paths) EXPECT_EQ(testing_support::ReadFile(os::ToHostPath(p)), content);
}

TEST_F(SelfUpdateRequestTest, StalledInstallerDownloadEndsAndLeavesNoFile) {
  testing_support::UseShortLowSpeedTime();
  const std::string content = NewInstaller();
  json policy = PolicyFor(ComputeMd5Hex(content.data(), content.size()));
  policy["download_url"] = "https://dl.kelvars.example/components/new.exe?stall_at=10";
  ServicesStandIn services(Scenario(policy), {{"new.exe", content}});
  ASSERT_TRUE(services.ok());
  ASSERT_TRUE(IsNeedSelfUpdate());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Update());
  // The libcurl try gives up after its low-speed time, the fallback after
  // its receive time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
  EXPECT_FALSE(std::filesystem::exists(os::ToHostPath(UpdatedInstallerPath())));
}

}  // namespace
