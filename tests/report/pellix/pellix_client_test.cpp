// The analytics client's API and the parameter map of an event: the
// precedence of caller, common, fixed and getter keys, the fixed keys
// themselves, the counters across threads and processes, and the faults a
// host must not be able to cause (a throwing getter, a report before the SDK
// is configured).
#include "report/pellix/pellix_client.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "report/pellix/event_params.h"
#include "report/utils/log/log.h"
#include "report/utils/pellixutils.h"
#include "report/utils/sdk_folders.h"
#include "tests/support/child_process.h"
#include "tests/support/test_machine.h"

namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;
using Params = PellixClient::Params;

// Reaches the protected map builder.
struct ParamsProbe : PellixClient {
  static Params Build(const std::string& code, const Params& params, std::int64_t time = 1700000000123) {
    return PrepareParams(code, params, time);
  }
};

void PutIni(const std::wstring& file, const std::string& text) {
  ASSERT_TRUE(CreateParentFolders(file));
  WriteFile(os::ToHostPath(file), text);
}

// The maps are process-wide; every test starts without getters.
class PellixParams : public testing::Test {
 protected:
  void SetUp() override { PellixClient::set_common_param_getters({}); }
};

TEST_F(PellixParams, PrecedenceCallerCommonFixedGetters) {
  PellixClient::set_common_params({{"shared", "common"}, {"platform", "common-platform"}, {"c_only", "c"}});
  PellixClient::set_common_param_getters({{"shared", [] { return std::string("getter"); }},
                                          {"log_version", [] { return std::string("9.9"); }},
                                          {"g_only", [] { return std::string("g"); }}});
  const Params p = ParamsProbe::Build("ev", {{"shared", "caller"},
                                             {"A99", "caller-A99"},
                                             {"platform", "caller-platform"},
                                             {"caller_only", "x"},
                                             {"c_only", "caller-c"}});
  struct Case {
    const char* key;
    const char* want;
  };
  const Case cases[] = {
      {"caller_only", "x"},    // caller alone
      {"c_only", "c"},         // common over caller
      {"platform", "win"},     // fixed over common and caller
      {"A99", "Y"},            // fixed over caller
      {"shared", "getter"},    // getter over everything
      {"log_version", "9.9"},  // getter over a fixed key
      {"g_only", "g"},        {"event_code", "ev"},
  };
  for (const Case& c : cases) EXPECT_EQ(p.at(c.key), c.want) << c.key;
}

TEST_F(PellixParams, FixedKeys) {
  const std::string id = PellixClient::PellixDeviceId();
  const Params first = ParamsProbe::Build("install_start", {}, 1700000000123);
  const Params second = ParamsProbe::Build("install_start", {}, 1700000000999);
  EXPECT_EQ(first.at("event_time"), "1700000000123");
  EXPECT_EQ(first.at("A34"), "1700000000123");
  EXPECT_EQ(first.at("event_code"), "install_start");
  // One process-wide sequence: the next map has the next number.
  EXPECT_EQ(std::stoll(second.at("seq")), std::stoll(first.at("seq")) + 1);
  EXPECT_EQ(first.at("log_version"), "1.1.2.3");
  EXPECT_EQ(first.at("report_count"), "0");
  EXPECT_EQ(first.at("platform"), "win");
  EXPECT_EQ(first.at("A3"), id);
  EXPECT_EQ(first.at("A50"), id);
  EXPECT_EQ(first.at("A99"), "Y");
  EXPECT_EQ(first.at("A67"), os::WideToUtf8(GetExeFileName()));
  // log_id: a fresh upper-case GUID per event, 8-4-4-4-12.
  const std::string& log_id = first.at("log_id");
  ASSERT_EQ(log_id.size(), 36u) << log_id;
  for (std::size_t i = 0; i < log_id.size(); ++i) {
    const char c = log_id[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      EXPECT_EQ(c, '-') << log_id;
    } else {
      EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << log_id;
    }
  }
  EXPECT_NE(second.at("log_id"), log_id);
}

TEST_F(PellixParams, CommonParamsMergeAndTheDeviceId) {
  PellixClient::set_common_params({{"a", "1"}, {"b", "1"}});
  PellixClient::set_common_params({{"b", "2"}, {"c", "\xE4"}, {"A3", "given"}});
  const Params& common = PellixClient::common_params();
  EXPECT_EQ(common.at("a"), "1");
  EXPECT_EQ(common.at("b"), "2");
  EXPECT_TRUE(IsValidUtf8(common.at("c")));  // converted from the ANSI code page
  EXPECT_NE(common.at("c"), "\xE4");
  EXPECT_EQ(common.at("A3"), "given");
  // The event still carries the device id: the fixed key comes later.
  EXPECT_EQ(ParamsProbe::Build("ev", {}).at("A3"), PellixClient::PellixDeviceId());

  // Without a given "A3" the device id goes in.
  PellixClient::set_common_param_getters({{"g", [] { return std::string("1"); }}});
  PellixClient::set_common_param_getters({{"h", [] { return std::string("2"); }}});
  EXPECT_EQ(PellixClient::common_param_getters().size(), 1u);  // replaced, not merged
  EXPECT_TRUE(PellixClient::common_param_getters().contains("h"));
}

TEST_F(PellixParams, CallerValuesAreMadeValidTheEventCodeIsNot) {
  const Params p = ParamsProbe::Build("code\xE4", {{"k", "\xC3\xA9"}, {"bad", "\xFF\xFE"}});
  EXPECT_EQ(p.at("event_code"), "code\xE4");
  EXPECT_EQ(p.at("k"), "\xC3\xA9");
  EXPECT_TRUE(IsValidUtf8(p.at("bad")));
  EXPECT_NE(p.at("bad"), "\xFF\xFE");
}

// A getter that throws, or an empty one, must not reach the reporting
// thread: its key keeps what the earlier steps wrote, the other getters
// still run.
TEST_F(PellixParams, FailingGettersAreContained) {
  PellixClient::set_common_params({{"throws", "common"}});
  PellixClient::set_common_param_getters({{"throws", []() -> std::string { throw std::runtime_error("probe"); }},
                                          {"throws_other", []() -> std::string { throw 42; }},
                                          {"empty", PellixClient::ParamGetter()},
                                          {"works", [] { return std::string("ok"); }}});
  Params p;
  ASSERT_NO_THROW(p = ParamsProbe::Build("ev", {{"empty", "caller"}}));
  EXPECT_EQ(p.at("throws"), "common");
  EXPECT_FALSE(p.contains("throws_other"));
  EXPECT_EQ(p.at("empty"), "caller");
  EXPECT_EQ(p.at("works"), "ok");
}

// A100 counts in the first INI file, A88 comes from the second; both are
// named after the app key, so events built before the key is known (in a
// fresh process) must not fix them empty for the process.
TEST_F(PellixParams, EventsBeforeTheAppKeyDoNotBreakTheIniFiles) {
  const std::wstring appdata = os::GetKnownFolder(os::KnownFolder::kRoamingAppData);
  PutIni(appdata + L"\\Mirelta\\PellixConfig\\K1.ini", "[pellix_child]\r\nlogid=41\r\n");
  PutIni(appdata + L"\\Mirelta\\DeVoredu\\K1.ini", "[seq_time]\r\ntimestamp=1699999999\r\n");
  testing_support::PipedChild child(PELLIX_CHILD, {"early", "K1"});
  EXPECT_EQ(child.ReadLine(), "1 0");            // counted in memory, no time stamp
  EXPECT_EQ(child.ReadLine(), "42 1699999999");  // the files, once the key is known
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_NE(ReadFile(os::ToHostPath(appdata + L"\\Mirelta\\PellixConfig\\K1.ini")).find("logid=42"), std::string::npos);
}

TEST_F(PellixParams, IniFilesAreFixedOnceAndA88IsReadOnce) {
  Pellix::FixSdkIniPaths("K1");
  const std::wstring second = Pellix::SdkSecondIniPath();
  Pellix::FixSdkIniPaths("K2");
  EXPECT_EQ(Pellix::SdkSecondIniPath(), second);
  PutIni(second, "[seq_time]\r\ntimestamp=5\r\n");
  const std::string a88 = ParamsProbe::Build("ev", {}).at("A88");
  PutIni(second, "[seq_time]\r\ntimestamp=6\r\n");
  EXPECT_EQ(ParamsProbe::Build("ev", {}).at("A88"), a88);
}

TEST_F(PellixParams, SeqAndLogIdDistinctAcross8Threads) {
  Pellix::FixSdkIniPaths("THREADS");
  constexpr int kThreads = 8, kEach = 40;
  std::vector<std::vector<Params>> built(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) built[t].push_back(ParamsProbe::Build("ev", {{"t", std::to_string(t)}}));
    });
  for (auto& t : threads) t.join();
  std::set<long long> seqs, a100s;
  std::set<std::string> log_ids;
  for (const auto& list : built)
    for (const auto& p : list) {
      seqs.insert(std::stoll(p.at("seq")));
      a100s.insert(std::stoll(p.at("A100")));
      log_ids.insert(p.at("log_id"));
    }
  // Each number once, and no gap: nothing was counted twice or skipped.
  constexpr std::size_t kAll = kThreads * kEach;
  ASSERT_EQ(seqs.size(), kAll);
  ASSERT_EQ(a100s.size(), kAll);
  EXPECT_EQ(log_ids.size(), kAll);
  EXPECT_EQ(*seqs.rbegin() - *seqs.begin() + 1, static_cast<long long>(kAll));
  EXPECT_EQ(*a100s.rbegin() - *a100s.begin() + 1, static_cast<long long>(kAll));
}

// Two processes building events at the same time, then a third after them:
// every "A100" once, the third goes on from the last of the first two, and
// the file holds its value.
TEST_F(PellixParams, A100PersistedAcrossProcesses) {
  constexpr int kEach = 25;
  std::set<long long> seen;
  auto collect = [&](testing_support::PipedChild& child) {
    for (std::string line = child.ReadLine(); !line.empty() && line != "done"; line = child.ReadLine())
      EXPECT_TRUE(seen.insert(std::stoll(line)).second) << "A100 twice: " << line;
  };
  {
    testing_support::PipedChild a(PELLIX_CHILD, {"params", "CROSS", std::to_string(kEach)});
    testing_support::PipedChild b(PELLIX_CHILD, {"params", "CROSS", std::to_string(kEach)});
    collect(a);
    collect(b);
    EXPECT_EQ(a.Wait(), 0);
    EXPECT_EQ(b.Wait(), 0);
  }
  ASSERT_EQ(seen.size(), 2u * kEach);
  const std::string third = std::to_string(*seen.rbegin() + 1);
  testing_support::PipedChild c(PELLIX_CHILD, {"params", "CROSS", "1"});
  EXPECT_EQ(c.ReadLine(), third);
  EXPECT_EQ(c.ReadLine(), "done");
  EXPECT_EQ(c.Wait(), 0);
  const std::wstring first =
      os::GetKnownFolder(os::KnownFolder::kRoamingAppData) + L"\\Mirelta\\PellixConfig\\CROSS.ini";
  EXPECT_NE(ReadFile(os::ToHostPath(first)).find("logid=" + third + "\r\n"), std::string::npos);
}

TEST(PellixConfig, DebugUsesTheDebugKeyElseTheLogGoesOff) {
  PellixConfig config;
  config.app_key = "MYKEY";
  config.debug = true;
  config.storage = false;
  PellixClient::InitSDK(config);
  EXPECT_EQ(PellixClient::config().app_key, kPellixDebugAppKey);
  EXPECT_TRUE(Pellix::LogEnabled());

  config.debug = false;
  config.app_key = "OTHER";
  PellixClient::InitSDK(config);  // a second call copies again
  EXPECT_EQ(PellixClient::config().app_key, "OTHER");
  EXPECT_FALSE(Pellix::LogEnabled());
  PellixClient::UninitSDK();
}

}  // namespace
