// A second process for the transport tests.
//   transport_child hold <dir> <app key>   records 3 events held running,
//                                          prints "ready", waits for stdin
//   transport_child open <dir> <app key>   opens the database, prints
//                                          "running <rows held running>",
//                                          waits for stdin
//   transport_child exit-early <dir> <key> starts the process-wide transport,
//                                          hands it 5 events, exits without
//                                          stopping it; 3 more events come
//                                          from exit-time code
#include <SQLiteCpp/Database.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "report/pellix/pellix_client.h"
#include "report/pellix/request_storage.h"
#include "report/pellix/transport_mgr.h"
#include "tests/report/pellix/transport_support.h"

namespace {

std::shared_ptr<PellixRequest> Event(const std::string& id) {
  return std::make_shared<PellixRequest>("evt", PellixRequest::Params{{"log_id", id}}, "CHILDKEY");
}

void WaitForStdinClose() {
  for (std::string line; std::getline(std::cin, line);) {
  }
}

// Stands for the reporter: made before the SDK starts, so it is destroyed
// after the transport's exit guard ran, and hands in events as it goes.
struct LateReporter {
  ~LateReporter() {
    for (int i = 0; i < 3; ++i) TransportMgr::GetInstance()->AddIncomingRequest(Event("late-" + std::to_string(i)));
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string mode = argv[1];
  const PellixConfig config = transport_test::Config(argv[3], argv[2]);
  if (mode == "exit-early") {
    static LateReporter reporter;
    PellixClient::InitSDK(config);
    for (int i = 0; i < 5; ++i) TransportMgr::GetInstance()->AddIncomingRequest(Event(std::to_string(i)));
    std::cout << "exiting" << std::endl;
    std::exit(0);
  }
  RequestStorage storage;
  if (!storage.Init(config.database_dir, config)) return 3;
  if (mode == "hold") {
    for (int i = 0; i < 3; ++i) {
      std::int64_t id = 0;
      if (!storage.RecordRequest(Event(std::to_string(i)), 1, &id)) return 4;
    }
    std::cout << "ready" << std::endl;
  } else if (mode == "open") {
    std::cout << "running "
              << storage.database()->execAndGet("SELECT COUNT(*) FROM pellix_events WHERE running=1").getInt()
              << std::endl;
  } else {
    return 2;
  }
  WaitForStdinClose();
  return 0;
}
