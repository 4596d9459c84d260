// The self-update against the services stand-in: the policy request carries
// the collected environment record, a stalled policy service ends the
// libcurl try so that the WinHTTP try is made, and the new installer runs,
// from a file of its own, only when its digest is the one the policy names
// or, when the policy names none, when it came over verified TLS from one of
// the maker's hosts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "global_config/global_config.h"
#include "os/base/machine.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/net/network.h"
#include "platform/logger.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"
#include "platform/text_utils.h"
#include "tests/support/wait.h"
#include "tests/tools/services/services_stand_in.h"
#include "tool/self_update/installer_check.h"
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
  g_global_config->options.report_source = R"({"channel_id":4100,"app_id":"a"})";
  ASSERT_TRUE(
      RegWriteQword(os::HKEY_CURRENT_USER, MultiInst::Instance().GetStoreSettingsKey(), L"PreDownloadSwitch", 0));
  EXPECT_TRUE(IsNeedSelfUpdate());
  const auto log = services.Requests("downloader_policy");
  ASSERT_EQ(log.size(), 1u);
  const json body = json::parse(testing_support::RequestBody(log[0]));
  EXPECT_EQ(body.size(), 3u) << body.dump();
  EXPECT_EQ(body["env_info"].size(), 29u);
  EXPECT_EQ(body["env_info"]["is_support_hyperv"], 1);
  EXPECT_FALSE(body["env_info"]["guid"].get<std::string>().empty());
  EXPECT_EQ(body["report_data"], R"({"channel_id":4100,"app_id":"a"})") << "the reported install parameters";
  EXPECT_EQ(body["env_info"]["is_auto_pre_download"], 0) << "the user's switch";
  EXPECT_TRUE(body["version"].is_string());
}

TEST_F(SelfUpdateRequestTest, StalledPolicyServiceEndsTheTry) {
  testing_support::UseShortLowSpeedTime();
  ServicesStandIn services(
      json{{"policy", kPolicy}, {"faults", {{"downloader_policy", {{"mode", "stall"}, {"times", 1}}}}}});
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

// In lower case, as the services write digests.
std::string Md5Of(const std::string& content) {
  std::string md5 = ComputeMd5Hex(content.data(), content.size());
  for (char& ch : md5) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return md5;
}

json Policy(const std::string& url, const std::string& md5) {
  json policy = {{"need_update", 1}, {"policy_id", 7}, {"supply_id", 3}, {"download_url", url}};
  if (!md5.empty()) policy["download_md5"] = md5;
  return policy;
}

std::string LogText() { return testing_support::ReadFile(os::ToHostPath(Logger::Instance().LogPath())); }

enum class Digest { kNone, kServed, kOther };

struct SourceCase {
  const char* name;
  Digest digest;        // none in the reply, the served file's, another file's
  const char* url;      // the policy's download_url ("": the stand-in's, on the download host)
  const char* refusal;  // the logged reason, or "" when the installer runs
};

void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

class NewInstallerSource : public SelfUpdateRequestTest, public testing::WithParamInterface<SourceCase> {};

// A new installer runs when its digest is the one the policy names, or, with
// no digest in the reply, when it came over verified TLS from one of the
// maker's hosts; anything else is deleted after the download and the log
// says why.
TEST_P(NewInstallerSource, RunsOnlyWhenVouchedFor) {
  const SourceCase& c = GetParam();
  Logger::Instance().Init("varorud_idarova");
  const std::string content = NewInstaller();
  json scenario = {{"installer", {{"file", "new.exe"}, {"md5", c.digest == Digest::kServed}}}};
  if (*c.url || c.digest == Digest::kOther) {
    scenario["policy"] = Policy(*c.url ? c.url : "https://dl.kelvars.example/installer/new.exe",
                                c.digest == Digest::kOther ? Md5Of(content + "changed") : "");
  }
  ServicesStandIn services(scenario, {{"new.exe", content}});
  ASSERT_TRUE(services.ok());
  // A host outside the maker's, with a certificate the machine trusts.
  ASSERT_TRUE(os::SetNetworkMapping("mirror.kelvars.example", 443, "127.0.0.1", services.port()));

  ASSERT_TRUE(IsNeedSelfUpdate());
  const bool runs = *c.refusal == '\0';
  ASSERT_EQ(Update(), runs);
  EXPECT_FALSE(services.Requests("installer").empty());
  const std::filesystem::path host = os::ToHostPath(UpdatedInstallerPath());
  if (!runs) {
    EXPECT_FALSE(std::filesystem::exists(host));
    EXPECT_TRUE(testing_support::WaitUntil([&] {
      return LogText().find(std::string("new installer refused: ") + c.refusal) != std::string::npos;
    })) << LogText();
    return;
  }
  EXPECT_EQ(testing_support::ReadFile(host), content);
  ASSERT_TRUE(RunUpdatedInstaller());
  const auto record = os::MachineRoot() / "new_installer.txt";
  ASSERT_TRUE(testing_support::WaitUntil([&] { return !testing_support::ReadFile(record).empty(); }));
  EXPECT_EQ(testing_support::ReadFile(record), "--disable-self-update\n1\n");
}

constexpr char kFromAnotherHost[] =
    "the update service named no MD5 and the file came from https://mirror.kelvars.example/installer/new.exe, not "
    "over HTTPS from a host of the maker";

INSTANTIATE_TEST_SUITE_P(
    Cases, NewInstallerSource,
    testing::Values(
        SourceCase{"DigestMatchesFromAnyHost", Digest::kServed, "https://mirror.kelvars.example/installer/new.exe", ""},
        SourceCase{"DigestDiffers", Digest::kOther, "", "its MD5 "},
        SourceCase{"NoDigestFromTheDownloadHost", Digest::kNone, "", ""},
        SourceCase{"NoDigestFromTheTestHost", Digest::kNone, "https://API-TEST.kelvars.example/installer/new.exe", ""},
        SourceCase{"NoDigestFromAnotherHost", Digest::kNone, "https://mirror.kelvars.example/installer/new.exe",
                   kFromAnotherHost},
        SourceCase{"NoDigestRedirectedToAnotherHost", Digest::kNone,
                   "https://dl.kelvars.example/redirect?to=https%3A%2F%2Fmirror.kelvars.example%2Finstaller%2Fnew.exe",
                   kFromAnotherHost}),
    [](const testing::TestParamInfo<SourceCase>& info) { return std::string(info.param.name); });

TEST(MakerHttpsUrl, OnlyPlainHttpsUrlsOfTheMakersHosts) {
  const struct {
    const char* url;
    bool maker;
  } cases[] = {
      {"https://dl.kelvars.example/installer/new.exe", true},
      {"HTTPS://DL.Kelvars.Example:8443/x?y#z", true},
      {"https://api.kelvars.example", true},
      {"https://static.kelvars.example?x", true},
      {"http://dl.kelvars.example/new.exe", false},
      {"https://mirror.kelvars.example/new.exe", false},
      {"https://dl.kelvars.example.evil.example/new.exe", false},
      {"https://dl.kelvars.example./new.exe", false},
      {"https://dl.kelvars.example@evil.example/new.exe", false},
      {"https://evil.example/?dl.kelvars.example", false},
      {"https://dl.kelvars.example:443@evil.example/", false},
      {"https://dl.kelvars.example\\@evil.example/", false},
      {"https://dl.kelvars.example:/x", false},
      {"https://dl.kelvars.example:123456/x", false},
      {"https://", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsMakerHttpsUrl(c.url), c.maker) << c.url;
}

TEST_F(SelfUpdateRequestTest, EveryDownloadGetsAFileOfItsOwn) {
  const std::string content = NewInstaller();
  ServicesStandIn services(json{{"installer", {{"file", "new.exe"}, {"md5", true}}}}, {{"new.exe", content}});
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
  ServicesStandIn services(
      {{"installer", {{"file", "new.exe"}}},
       {"policy", Policy("https://dl.kelvars.example/installer/new.exe?stall_at=10", Md5Of(content))}},
      {{"new.exe", content}});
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
