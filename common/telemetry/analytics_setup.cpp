/*
 * Configures the analytics client, builds the stable parameters and the report-time getters, and
 * initialises the reporter with a client that forwards to the Pellix client. It then starts the
 * virtualization probe once. The probe threads live in a list that is never destroyed, guarded by
 * g_probe_mutex. JoinProbesAtExit, registered with atexit on the first start, sets the stop flag,
 * wakes any waiting probes and joins them. A process-state reset clears only the started flag.
 */
#include "common/telemetry/analytics_setup.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/graphic_info/graphic_info_detector.h"
#include "common/switches/registry_switches.h"
#include "common/telemetry/stable_params.h"
#include "common/telemetry/volatile_params.h"
#include "os/base/process_state.h"
#include "os/base/text.h"
#include "os/probes/probes.h"
#include "platform/component_type.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"
#include "platform/report/reporter.h"
#include "platform/system_probes.h"
#include "report/pellix/pellix_client.h"

namespace {

constexpr os::DWORD kPfVirtFirmwareEnabled = 21;
// Each probe waits this long before doing its work; an exit during the delay cancels it.
constexpr auto kProbeDelay = std::chrono::milliseconds(500);

// The analytics client behind the reporter: starts the client with the
// configuration and hands it every event with priority 0.
class PellixAnalyticsClient : public kelvars_report::AnalyticsClient {
 public:
  explicit PellixAnalyticsClient(PellixConfig config) : config_(std::move(config)) {}
  void Start(const kelvars_report::ReportParams& stable, const kelvars_report::ReportGetters& getters) override {
    PellixClient::InitSDK(config_);
    PellixClient::set_common_params(stable);
    PellixClient::set_common_param_getters(getters);
  }
  void OnReport(const std::string& event, const kelvars_report::ReportParams& params) override {
    PellixClient::Report(event, params, Pellix::kPriorityNormal);
  }

 private:
  const PellixConfig config_;
};

std::mutex g_probe_mutex;
bool g_probe_started = false;
// The probe threads this process started, joined when it exits: a probe
// still working then would use the registry and the logger while their
// objects are destroyed. The exit step asks a probe that has not begun its
// work to skip it.
std::condition_variable g_probe_cv;
bool g_probe_stop = false;
std::vector<std::thread>& ProbeThreads() {
  // The list is allocated and never deleted, so it cannot be destroyed before the atexit handler
  // has joined its threads.
  static auto& threads = *new std::vector<std::thread>;
  return threads;
}
void JoinProbesAtExit() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(g_probe_mutex);
    g_probe_stop = true;
    // The threads are moved out under the lock and joined outside it. A waiting probe needs
    // g_probe_mutex in order to wake, so joining while holding the lock would block forever.
    threads.swap(ProbeThreads());
  }
  g_probe_cv.notify_all();
  for (std::thread& thread : threads) thread.join();
}
[[maybe_unused]] const bool g_probe_reset_added = [] {
  os::AddProcessStateReset([] {
    std::lock_guard lock(g_probe_mutex);
    // Threads already started stay in the list and are still joined at exit.
    g_probe_started = false;
  });
  return true;
}();

}  // namespace

void FillPellixConfig(PellixConfig& config) {
  const MultiInst& inst = MultiInst::Instance();
  config.app_key = kInstallerAppKey;
  config.debug = RegReadQword(os::HKEY_LOCAL_MACHINE, inst.GetRegistryKey(ComponentType::kOther),
                              L"DEV_enable_pellix_debug", 0) == 1;
  config.database_dir = os::WideToUtf8(inst.GetAppDataSubdir(4));
}

void InitAnalytics() {
  PellixConfig config;
  // FillPellixConfig later overwrites app_key and debug.
  config.app_key.clear();
  config.upload_mode = 1;
  config.debug = false;
  config.storage = true;
  config.wait_at_shutdown_ms = 1000;
  FillPellixConfig(config);
  std::map<std::string, std::string> stable;
  param::InitStableParams(stable);
  param::Getters getters;
  param::InitVolatileParams(getters);
  kelvars_report::Reporter::GetInstance()->Init(std::make_shared<PellixAnalyticsClient>(config), stable, getters);
  StartVirtualizationProbeOnce();
}

bool StartVirtualizationProbeOnce() {
  std::lock_guard lock(g_probe_mutex);
  if (g_probe_started) return false;
  static const bool exit_hook = [] { return std::atexit(JoinProbesAtExit) == 0; }();
  (void)exit_hook;
  ProbeThreads().emplace_back(ProbeVirtualizationState);
  g_probe_started = true;
  return true;
}

void ProbeVirtualizationState() {
  const auto start = std::chrono::steady_clock::now();
  {
    std::unique_lock lock(g_probe_mutex);
    // The predicate is true only once the stop flag is set. A spurious wakeup therefore keeps
    // waiting, and a timeout goes on to the work.
    if (g_probe_cv.wait_until(lock, start + kProbeDelay, [] { return g_probe_stop; })) return;
  }
  if (!IsWindows7()) {
    const std::wstring key = MultiInst::Instance().GetRegistryKey(ComponentType::kOther);
    const int hyperv = DetectHyperV();
    // A result of -1 means not determined: nothing is written, and the value stored by an earlier
    // run stays.
    if (hyperv != -1)
      RegWriteQword(os::HKEY_LOCAL_MACHINE, key, L"HyperVState",
                    static_cast<std::uint64_t>(static_cast<std::int64_t>(hyperv)));
    int vt = -1;
    if (hyperv == 1) {
      vt = 1;
    } else {
      const int supported = IsCpuVirtualizationSupported();
      // CPU support (1) with the firmware feature present gives 1. Support without the feature, or
      // no support (0), gives 0. A result of -1 leaves vt unknown and unwritten.
      if (supported != -1) vt = supported == 1 && os::IsProcessorFeaturePresent(kPfVirtFirmwareEnabled) ? 1 : 0;
    }
    if (vt != -1) WriteVtState(vt);
  }
  // The graphics refresh runs on every system, Windows 7 included, after the virtualization
  // values.
  GraphicInfoDetector::Instance().FetchOpenglInfo();
}
