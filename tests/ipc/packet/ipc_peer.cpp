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
//     Query 70002 plays a peer that answers with bytes that are not JSON.
//     Its request is {"channel_prefix": P, "answer": bool}, P being the
//     asker's reply-channel name up to and including the dash before the
//     GUID (MakeReplyChannelName gives "<module name>-<GUID>"). A responder
//     gets no reply channel name, so this one looks for it among the
//     machine's named objects: every queue object "__QU_CONN__64__8__" P...
//     of the local and global namespaces is opened as a sender and gets the
//     messages of Garbage() below, in order. It appends "70002 <n>" to handled.txt,
//     n being the number of channels that took every one of them (a reply
//     channel left over from an earlier query has no receiver and takes
//     none). With "answer" true it then answers {"after_garbage": true}
//     through the ordinary answer path, behind the garbage; otherwise it
//     throws, which sends no answer at all.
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
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ipc/packet/ipc.h"
#include "ipc/packet/query.h"
#include "ipc/shm/channel.h"
#include "ipc/shm/primitives.h"
#include "os/kernel/kernel_store.h"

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

// Replies that are not JSON text: plain garbage, an object cut short by a
// NUL (the text ends at the first NUL), a NUL first, ill-formed UTF-8 inside
// an otherwise well-formed object, and garbage long enough to travel in
// several 64-byte fragments.
const std::vector<std::string>& Garbage() {
  static const std::vector<std::string> kGarbage = {
      std::string("not json{") + '\0',
      std::string("{\"echo\":") + '\0' + "\"hidden\"}",
      std::string(1, '\0') + "{\"echo\":\"hidden\"}",
      std::string("{\"echo\":\"\xC3\x28\xFF\"}") + '\0',
      "not json{" + std::string(150, 'x'),
  };
  return kGarbage;
}

// Sends the garbage to every reply channel whose name starts with prefix;
// the number of channels that took all of it.
int SendGarbageToReplyChannels(const std::string& prefix) {
  const std::string queue_object = "__IPC_SHM____QU_CONN__64__8__";
  int delivered = 0;
  for (bool global : {false, true}) {
    // The object store's file name of the queue of a channel named prefix.
    os::kernel_detail::ObjectName where;
    if (!os::kernel_detail::ResolveName(ipc::shm::kernel_name(global, queue_object + prefix), &where)) continue;
    std::error_code ec;
    std::vector<std::string> channels;
    for (const auto& entry : fs::directory_iterator(where.dir, ec)) {
      std::string file = entry.path().filename().string();
      if (file.rfind(where.file, 0) != 0) continue;
      // The GUID after the prefix is upper-case hex digits and dashes: stored
      // as they are.
      std::string guid = file.substr(where.file.size());
      if (guid.empty() || guid.find_first_not_of("0123456789ABCDEF-") != std::string::npos) continue;
      channels.push_back(prefix + guid);
    }
    for (const auto& name : channels) {
      ipc::shm::channel_conn* conn = ipc::shm::channel_open(name, global);
      bool all = ipc::shm::channel_reconnect(conn, false);
      for (const auto& bytes : Garbage()) {
        all = ipc::shm::send(0, conn, bytes.data(), bytes.size()) && all;
      }
      ipc::shm::channel_close(conn);
      if (all) ++delivered;
    }
  }
  return delivered;
}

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
  context.query_responder->Register({70001, [](const json&) -> json { throw std::runtime_error("responder failed"); }});
  context.query_responder->Register({70002, [dir](const json& request) -> json {
                                       int n =
                                           SendGarbageToReplyChannels(request.value("channel_prefix", std::string()));
                                       AppendLine(dir / "handled.txt", "70002 " + std::to_string(n));
                                       if (!request.value("answer", false)) throw std::runtime_error("no answer");
                                       return json{{"after_garbage", true}};
                                     }});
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
