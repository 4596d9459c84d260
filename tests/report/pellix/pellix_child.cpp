// A second process for the analytics SDK's tests.
//   log <n>              logs n Info lines "line <i>" and exits
//   log-big <mib>        logs about mib MiB of 1 KiB lines
//   log-rotated          starts the log, waits until it is below 8 MiB (the
//                        start line's batch rotated it; at most 20 s), logs
//                        "first" and "second"
//   log-off              turns the log off, logs, exits
//   exit-while-logging   8 threads log without pause while main returns (once
//                        each has logged)
//   count <file> <n>     increments "logid" of <file> n times, prints each value
//   count-hold <file> <n> the same, then waits for ever (to be killed)
//   device-id            waits for a line on stdin, prints "<id> <generated 0|1>"
//   claim-slot           sets this program's id slot to "being generated",
//                        prints "claimed" and waits for ever
//   params <key> <n>     fixes the SDK's INI files from app key <key>, builds
//                        n event maps, prints each "A100"
//   early <key>          builds an event map before the INI files are fixed
//                        and one after fixing them from <key>; prints
//                        "<A100> <A88>" of each
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "report/device_id/device_id_slot.h"
#include "report/pellix/event_params.h"
#include "report/pellix/pellix_client.h"
#include "report/utils/ini_cache.h"
#include "report/utils/log/log.h"

namespace {

// Reaches the protected map builder.
struct ParamsProbe : PellixClient {
  static Params Build() { return PrepareParams("child", {}, 1700000000000); }
};

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "log" && argc > 2) {
    for (int i = 0, n = std::atoi(argv[2]); i < n; ++i) PELLIX_LOG(Pellix::kLogInfo, "child::Log") << "line " << i;
    return 0;
  }
  if (mode == "log-big" && argc > 2) {
    const std::string chunk(1000, 'x');
    for (int i = 0, n = std::atoi(argv[2]) * 1024; i < n; ++i) PELLIX_LOG(Pellix::kLogInfo, "child::Log") << chunk;
    return 0;
  }
  if (mode == "log-rotated") {
    // Nothing but the start line is queued before the rotation, so which
    // lines share the rotated batch does not depend on the writer's timing.
    const std::filesystem::path log = os::ToHostPath(Pellix::Logger::Instance().LogPath());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::error_code ec;
    while (std::filesystem::file_size(log, ec) > Pellix::kLogRotateBytes && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    PELLIX_LOG(Pellix::kLogInfo, "child::Log") << "first";
    PELLIX_LOG(Pellix::kLogInfo, "child::Log") << "second";
    return 0;
  }
  if (mode == "log-off") {
    Pellix::SetLogOff();
    PELLIX_LOG(Pellix::kLogError, "child::Log") << "never written";
    return 0;
  }
  if (mode == "exit-while-logging") {
    static std::atomic<int> started{0};
    for (int t = 0; t < 8; ++t) {
      std::thread([t] {
        PELLIX_LOG(Pellix::kLogWarn, "child::Spin") << "thread " << t << " up";
        started.fetch_add(1);
        for (long i = 0;; ++i) PELLIX_LOG(Pellix::kLogWarn, "child::Spin") << "thread " << t << " line " << i;
      }).detach();
    }
    while (started.load() < 8) std::this_thread::yield();
    return 0;
  }
  if ((mode == "count" || mode == "count-hold") && argc > 3) {
    const std::wstring file = os::Utf8ToWide(argv[2]);
    for (int i = 0, n = std::atoi(argv[3]); i < n; ++i)
      std::cout << os::WideToUtf8(IniCache::Instance().Increment(file, L"child", L"logid")) << std::endl;
    std::cout << "done" << std::endl;
    if (mode == "count-hold")
      for (;;) ::pause();
    return 0;
  }
  if (mode == "device-id") {
    std::string go;
    std::getline(std::cin, go);
    bool generated = false;
    const std::string id = RVMacID::DeviceIdOfThisProcess(&generated);
    std::cout << id << " " << (generated ? 1 : 0) << std::endl;
    return 0;
  }
  if (mode == "claim-slot") {
    static auto slot = RVMacID::DeviceIdSlot::Open(os::GetModuleFileNameW());
    if (!slot || slot->CompareExchangeState(RVMacID::kSlotEmpty, RVMacID::kSlotGenerating) != RVMacID::kSlotEmpty)
      return 2;
    std::cout << "claimed" << std::endl;
    for (;;) ::pause();
  }
  if (mode == "params" && argc > 3) {
    Pellix::FixSdkIniPaths(argv[2]);
    for (int i = 0, n = std::atoi(argv[3]); i < n; ++i) std::cout << ParamsProbe::Build().at("A100") << std::endl;
    std::cout << "done" << std::endl;
    return 0;
  }
  if (mode == "early" && argc > 2) {
    const auto early = ParamsProbe::Build();
    std::cout << early.at("A100") << " " << early.at("A88") << "\n";
    Pellix::FixSdkIniPaths(argv[2]);
    const auto later = ParamsProbe::Build();
    std::cout << later.at("A100") << " " << later.at("A88") << std::endl;
    return 0;
  }
  std::cerr << "unknown mode\n";
  return 2;
}
