// The cost of the report-time getters per analytics event: one
// PellixClient::Report of an install-flow event with the installer's 39
// getters installed, against the client's bare Report of the same event
// (the same 39 keys with fixed values), in the same run, on the calling
// thread (where events are built once the reporter hands over directly).
// Also the event without those keys, and the getters alone.
//
// The machine is a fresh machine root in a temporary folder; the client's
// uploads fail at once (upload mode 0), so requests only queue.
//
//   report_getters_bench [events per case, default 2000]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/telemetry/report_events.h"
#include "common/telemetry/stable_params.h"
#include "common/telemetry/volatile_params.h"
#include "platform/multi_inst.h"
#include "report/pellix/pellix_client.h"
#include "report/pellix/transport_mgr.h"

namespace {

using Clock = std::chrono::steady_clock;

double MicrosPer(Clock::duration d, int n) { return std::chrono::duration<double, std::micro>(d).count() / n; }

}  // namespace

int main(int argc, char** argv) {
  const int events = argc > 1 ? std::atoi(argv[1]) : 2000;
  char root_template[] = "/tmp/report-getters-bench-XXXXXX";
  if (!mkdtemp(root_template)) return 1;
  setenv("KELVARS_MACHINE_ROOT", root_template, 1);
  MultiInst::Instance().Init(L"Kelvars");

  PellixConfig config;
  config.app_key = "BENCHBENCHBENCH1";
  config.upload_mode = 0;
  PellixClient::InitSDK(config);
  std::map<std::string, std::string> stable;
  param::InitStableParams(stable);
  PellixClient::set_common_params(stable);
  std::map<std::string, std::string> params = {{"state", "1"}, {"begin", "1"}, {"type", "2"}, {"duration", "0"}};
  AddInstallCommonParams(params);

  param::Getters getters;
  param::InitVolatileParams(getters);
  for (const auto& [key, getter] : getters) getter();  // the once-per-process values, outside the timing
  double last_alone = 0, last_added = 0;

  // The same event with the same 39 keys, their values fixed: what the
  // client's own work on the bigger event costs, apart from the getters.
  param::Getters fixed;
  for (const auto& [key, getter] : getters) fixed[key] = [value = getter()] { return value; };

  // Blocks of events of the three kinds take turns, so that a load that
  // comes and goes on the machine weighs on all of them alike.
  const int block = std::max(1, std::min(50, events / 20));
  const int blocks = std::max(1, events / block);
  const param::Getters none;
  // Each event's own time goes in; the median event of a kind is what it
  // costs (the client's file writes make a few events very slow).
  auto run_block = [&](const param::Getters& installed, std::vector<double>& samples) {
    PellixClient::set_common_param_getters(installed);
    for (int i = 0; i < block; ++i) {
      const auto t0 = Clock::now();
      PellixClient::Report("installer_stage", params);
      samples.push_back(MicrosPer(Clock::now() - t0, 1));
    }
  };
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  for (int round = 0; round < 3; ++round) {
    std::vector<double> bare_blocks, fixed_blocks, with_blocks, alone_blocks;
    std::size_t bytes = 0;
    for (int b = 0; b < blocks; ++b) {
      // Each kind goes first, second and third in turn.
      const std::pair<const param::Getters*, std::vector<double>*> kinds[3] = {
          {&none, &bare_blocks}, {&fixed, &fixed_blocks}, {&getters, &with_blocks}};
      for (int k = 0; k < 3; ++k) run_block(*kinds[(b + k) % 3].first, *kinds[(b + k) % 3].second);
      const auto t0 = Clock::now();
      for (int i = 0; i < block; ++i)
        for (const auto& [key, getter] : getters) bytes += getter().size();
      alone_blocks.push_back(MicrosPer(Clock::now() - t0, block));
    }
    const double bare = median(bare_blocks), fixed_values = median(fixed_blocks), with = median(with_blocks),
                 alone = median(alone_blocks);
    std::printf(
        "round %d: Report without the %zu keys %.1f us, with them fixed %.1f us, with the getters %.1f us: "
        "getters added %.1f us (getters alone %.1f us, %zu bytes), ratio %.2f\n",
        round + 1, getters.size(), bare, fixed_values, with, with - fixed_values, alone,
        bytes / static_cast<std::size_t>(blocks * block), with / fixed_values);
    last_alone = alone;
    last_added = with - fixed_values;
  }
  // Each getter alone, the costliest first.
  std::vector<std::pair<double, std::string>> each;
  for (const auto& [key, getter] : getters) {
    const int n = std::max(1, events / 10);
    const auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) getter();
    each.emplace_back(MicrosPer(Clock::now() - t0, n), key);
  }
  std::sort(each.rbegin(), each.rend());
  for (const auto& [micros, key] : each)
    if (micros >= 0.2) std::printf("  %-36s %8.2f us\n", key.c_str(), micros);
  // The getters run inside Report on the reporting thread; what they add is
  // their own time. Report's own time moves by far more than that from
  // event to event where the client's file writes meet a busy disk, so the
  // Report figures are shown beside it, not judged.
  std::printf(
      "target: the getters add at most 20 us per event: %s (getters %.1f us; Report with them minus Report with "
      "the keys fixed: %.1f us in the last round)\n",
      last_alone <= 20.0 ? "met" : "NOT met", last_alone, last_added);
  TransportMgr::GetInstance()->Stop();
  std::filesystem::remove_all(root_template);
  return 0;
}
