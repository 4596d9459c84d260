// A peer process for the IPC tests.
//
//   ipc_peer serve <own type> <dir>
//     Starts the IPC layer, appends "<msg_id> <data>" to <dir>/handled.txt
//     for every packet handled (msg_ids 50001 and 80005), answers query
//     50001 with {"echo": data} (after data.delay_ms when given) and has a
//     responder for 70001 that throws; a packet of msg_id 50004 blocks its
//     handler for 60 s. Writes <dir>/ready when listening and stops when
//     <dir>/stop appears: with Uninit, or, when the file holds "exit", by
//     leaving main without it. Exits 0.
//   ipc_peer send <own type> <dir> <target> <count> [global 0|1]
//     Starts the IPC layer, sends <count> packets {"seq": i} of msg_id 80005
//     to <target>, stops, exits 0 when every send succeeded.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "ipc/packet/ipc.h"
#include "ipc/packet/query.h"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

std::mutex g_file_mu;

void AppendLine(const fs::path& file, const std::string& line) {
  std::lock_guard lock(g_file_mu);
  std::ofstream out(file, std::ios::app | std::ios::binary);
  out << line << "\n";
}

void Touch(const fs::path& file) { std::ofstream(file) << "1"; }

int Serve(ipc::ClientType own, const fs::path& dir) {
  auto& context = ipc::IpcContext::Instance();
  for (std::int32_t id : {50001, 80005}) {
    context.message_handler->Register({id, [dir](ipc::IpcPacketPtr p) {
                                         AppendLine(dir / "handled.txt",
                                                    std::to_string(p->msg_id) + " " + ipc::DumpCompact(p->data));
                                         return true;
                                       }});
  }
  context.message_handler->Register({50004, [dir](ipc::IpcPacketPtr) {
                                       AppendLine(dir / "handled.txt", "50004 blocking");
                                       std::this_thread::sleep_for(std::chrono::seconds(60));
                                       return true;
                                     }});
  context.query_responder->Register({50001, [](const json& request) {
                                       if (request.is_object() && request.contains("delay_ms")) {
                                         std::this_thread::sleep_for(
                                             std::chrono::milliseconds(request["delay_ms"].get<int>()));
                                       }
                                       return json{{"echo", request}};
                                     }});
  context.query_responder->Register(
      {70001, [](const json&) -> json { throw std::runtime_error("responder failed"); }});
  ipc::Init(own);
  Touch(dir / "ready");
  for (int i = 0; i < 6000 && !fs::exists(dir / "stop"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::string how;
  std::ifstream(dir / "stop") >> how;
  if (how != "exit") ipc::Uninit();
  return 0;
}

int Send(ipc::ClientType own, ipc::ClientType target, int count, std::optional<bool> global) {
  ipc::Init(own);
  int failed = 0;
  for (int i = 0; i < count; ++i) {
    if (!ipc::SendPacket(ipc::MakeIpcPacket(target, 80005, json{{"seq", i}}, false), global)) ++failed;
  }
  ipc::Uninit();
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  std::string mode = argv[1];
  auto own = static_cast<ipc::ClientType>(std::atoi(argv[2]));
  fs::path dir = argv[3];
  if (mode == "serve") return Serve(own, dir);
  if (mode == "send" && argc >= 6) {
    std::optional<bool> global;
    if (argc >= 7) global = std::string(argv[6]) == "1";
    return Send(own, static_cast<ipc::ClientType>(std::atoi(argv[4])), std::atoi(argv[5]), global);
  }
  return 2;
}
