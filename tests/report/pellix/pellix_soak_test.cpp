// Reliability soak of the analytics client: the soak driver reports numbered
// events and is killed with SIGKILL at random moments, again and again; a
// last run drains the request database against the collector. Every event
// the driver had seen recorded must arrive at least once; an event that
// arrives more than once arrives with one log_id, and no two events share an
// "A100" although every run was killed. Uploads that a kill cut short reach
// the collector as unreadable frames and are counted apart.
//
// KELVARS_SOAK_KILLS sets the number of kills (default 50); KELVARS_SOAK_SEED
// the random seed (printed).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>

#include "os/net/network.h"
#include "platform/service_hosts.h"
#include "tests/report/wire/collector_support.h"
#include "tests/support/child_process.h"
#include "tests/support/test_machine.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::vector<std::string> kSdk = {"--app-key", "SOAKKEY", "--db-dir", "C:\\soak"};

std::vector<std::string> Args(std::vector<std::string> args) {
  args.insert(args.end(), kSdk.begin(), kSdk.end());
  return args;
}

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

TEST(PellixSoak, KilledAtRandomNothingRecordedIsLost) {
  const int kills = EnvInt("KELVARS_SOAK_KILLS", 50);
  const unsigned seed = static_cast<unsigned>(EnvInt("KELVARS_SOAK_SEED", static_cast<int>(std::random_device{}())));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> kill_after_ms(100, 900);

  testing_support::TempDir dir;
  wire_test::Collector collector(dir.path(), "ok", 600);
  ASSERT_NE(collector.port(), 0);
  ASSERT_TRUE(os::SetNetworkMapping(hosts::kReport, 8081, "127.0.0.1", collector.port()));

  std::set<long long> reported, recorded;
  for (int run = 0; run < kills; ++run) {
    testing_support::PipedChild driver(KELVARS_PELLIX_SOAK,
                                       Args({"report", "--first", std::to_string(run * 1000000LL)}));
    ASSERT_EQ(driver.ReadLine(std::chrono::seconds(30)), "started") << "run " << run;
    const auto kill_at = Clock::now() + std::chrono::milliseconds(kill_after_ms(random));
    auto take = [&](const std::string& line) {
      if (line.rfind("reported ", 0) == 0) reported.insert(std::stoll(line.substr(9)));
      if (line.rfind("recorded ", 0) == 0) recorded.insert(std::stoll(line.substr(9)));
    };
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kill_at - Clock::now()).count();
      if (left <= 0) break;
      const std::string line = driver.ReadLine(std::chrono::milliseconds(left));
      if (line.empty()) break;
      take(line);
    }
    driver.Kill9();
    // What the driver printed before it died.
    for (std::string line = driver.ReadLine(std::chrono::seconds(2)); !line.empty();
         line = driver.ReadLine(std::chrono::seconds(2)))
      take(line);
  }

  const auto drain_start = Clock::now();
  testing_support::PipedChild drain(KELVARS_PELLIX_SOAK, Args({"drain", "--limit-s", "240"}));
  EXPECT_EQ(drain.ReadLine(std::chrono::seconds(300)), "left 0");
  EXPECT_EQ(drain.Wait(std::chrono::seconds(60)), 0);
  const double drain_s = std::chrono::duration<double>(Clock::now() - drain_start).count();

  std::map<long long, std::set<std::string>> arrived;  // n -> its log_ids
  std::map<std::string, long long> a100_of;            // "A100" -> n
  std::size_t shared_a100 = 0;
  std::size_t uploads = 0, cut = 0;
  for (const nlohmann::json& e : collector.Events()) {
    if (e.contains("error")) {
      ++cut;  // an upload the kill cut short
      continue;
    }
    ++uploads;
    const long long n = std::stoll(e["params"]["n"].get<std::string>());
    arrived[n].insert(e["log_id"].get<std::string>());
    if (a100_of.emplace(e["params"]["A100"].get<std::string>(), n).first->second != n) ++shared_a100;
  }
  std::size_t lost_recorded = 0, unrecorded_arrived = 0, two_log_ids = 0;
  for (long long n : recorded)
    if (!arrived.contains(n)) ++lost_recorded;
  for (long long n : reported)
    if (!recorded.contains(n) && arrived.contains(n)) ++unrecorded_arrived;
  for (const auto& [n, log_ids] : arrived) {
    EXPECT_TRUE(reported.contains(n)) << "an event nobody reported: " << n;
    if (log_ids.size() != 1) ++two_log_ids;
  }
  std::printf(
      "soak (seed %u): %d kills, drained in %.1f s; %zu reported, %zu seen recorded; %zu uploads of %zu distinct "
      "events "
      "(%zu duplicates), %zu uploads cut by a kill; recorded and lost %zu; reported, not yet recorded at "
      "the kill, arrived %zu of %zu\n",
      seed, kills, drain_s, reported.size(), recorded.size(), uploads, arrived.size(), uploads - arrived.size(), cut,
      lost_recorded, unrecorded_arrived, reported.size() - recorded.size());
  EXPECT_EQ(lost_recorded, 0u);
  EXPECT_EQ(two_log_ids, 0u) << "an event arrived under two log_ids";
  EXPECT_EQ(shared_a100, 0u) << "two events arrived with one A100";
  EXPECT_GT(recorded.size(), 0u);
}

}  // namespace
