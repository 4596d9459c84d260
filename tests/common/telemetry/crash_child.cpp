// A program that crashes on purpose with the crash handler installed:
//   crash_child segv       a null write on the main thread while another
//                          thread keeps the logger busy
//   crash_child two        two threads fault at the same moment
//   crash_child abort      std::abort while the logger is busy
// It prints its log's Windows path first.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/telemetry/crash_handler.h"
#include "os/base/system.h"
#include "os/base/text.h"
#include "platform/logger.h"

namespace {

std::atomic<bool> g_go{false};

__attribute__((no_sanitize_undefined)) void Fault() {
  volatile int* volatile target = nullptr;
  *target = 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "segv";
  Logger::Instance().Init("crash_child");
  InstallCrashHandler();
  std::printf("%s\n", os::WideToUtf8(Logger::Instance().LogPath()).c_str());
  std::fflush(stdout);
  KLOG("child ready: {}", mode);
  std::thread([] {
    for (int i = 0; i < 10000000; ++i) KLOG("busy line {}", i);
  }).detach();
  if (mode == "two") {
    std::thread a([] {
      while (!g_go.load()) {
      }
      Fault();
    });
    std::thread b([] {
      while (!g_go.load()) {
      }
      Fault();
    });
    g_go.store(true);
    a.join();
    b.join();
  } else if (mode == "abort") {
    std::abort();
  } else {
    Fault();
  }
  return 0;
}
