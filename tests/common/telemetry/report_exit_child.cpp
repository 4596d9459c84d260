// Reports argv[1] install-flow events through the installer's analytics
// start-up and returns from main at once, without stopping the reporter:
// most events are still queued when the process starts to exit.
#include <string>

#include "common/telemetry/report_events.h"
#include "platform/logger.h"
#include "platform/multi_inst.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  Logger::Instance().Init("report_exit_child");
  MultiInst::Instance().Init(L"Kelvars");
  InitAnalytics();
  const int count = std::stoi(argv[1]);
  for (int i = 0; i < count; ++i) ReportInstallEvent("exit_probe", {{"i", std::to_string(i)}});
  return 0;
}
