// The cost of the report-time getters per analytics event: one
// PellixClient::Report of an install-flow event with the installer's 39
// getters installed, against the client's bare Report of the same event
// (no getters), in the same run, on the calling thread (where events are
// built once the reporter hands over directly). Also the getters alone.
//
// The machine is a fresh machine root in a temporary folder; the client's
// uploads fail at once (upload mode 0), so requests only queue.
//
//   report_getters_bench [events per case, default 2000]
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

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

  double bare = 0, with = 0, alone = 0;
  for (int round = 0; round < 3; ++round) {
    PellixClient::set_common_param_getters({});
    auto t0 = Clock::now();
    for (int i = 0; i < events; ++i) PellixClient::Report("installer_stage", params);
    bare = MicrosPer(Clock::now() - t0, events);

    PellixClient::set_common_param_getters(getters);
    t0 = Clock::now();
    for (int i = 0; i < events; ++i) PellixClient::Report("installer_stage", params);
    with = MicrosPer(Clock::now() - t0, events);

    t0 = Clock::now();
    std::size_t bytes = 0;
    for (int i = 0; i < events; ++i)
      for (const auto& [key, getter] : getters) bytes += getter().size();
    alone = MicrosPer(Clock::now() - t0, events);
    std::printf("round %d: bare Report %.1f us, Report with %zu getters %.1f us, getters added %.1f us "
                "(getters alone %.1f us, %zu bytes), ratio %.2f\n",
                round + 1, bare, getters.size(), with, with - bare, alone, bytes / events, with / bare);
  }
  std::printf("target: the getters add at most 20 us per event: %s\n", with - bare <= 20.0 ? "met" : "NOT met");
  TransportMgr::GetInstance()->Stop();
  std::filesystem::remove_all(root_template);
  return 0;
}
