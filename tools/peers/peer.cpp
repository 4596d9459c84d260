// Stand-ins of the platform's programs for tests and the demo: the SDK
// process (client type 20001), the store "DurarorEdava.exe" (10001) and the
// AI assistant (10015).
// Each is a real process on the project's IPC channels that records what it
// gets, one JSON object per line, in
//   <machine root>/peers/<client type>.<global|local>.jsonl
// (global when the process runs elevated, so an elevated and a normal peer
// of one type keep separate records):
//   {"event":"start","argv":[...],"pid":N}      first, with its command line
//   {"event":"ready"}                           listening
//   {"event":"packet","packet":{...}}           every message of the
//        installer's catalogue (50001, 50002, 50004, 80001, 80005, 10003,
//        10011), the whole packet as received
//   {"event":"query","query_id":N,"data":...}   queries 50001 and 70001,
//        answered with null
//   {"event":"reply","value":...|null}          the answer to "query" below
//
//   <peer> [args...]                     listen until <root>/peers/stop
//        appears or 180 s have passed (the store takes any arguments, as
//        the installer starts it with its own)
//   <peer> send <target> <msg_id> <json> [global 0|1]
//        one packet; exits 0 when it was written
//   <peer> query <target> <query_id> <json> <timeout ms> [global 0|1]
//        one query; records the reply; exits 0 when one came
//   <peer> flood <target> <seconds> <msg_id>:<json> [<msg_id>:<json>...]
//        sends the packets in turn, about one a millisecond, and beside
//        them the queries (an id written q<id>) one after another, each
//        waiting up to 50 ms for its answer, until <root>/peers/flood-stop
//        appears or the seconds have passed; records
//        {"event":"flood","sent":N}
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ipc/packet/ipc.h"
#include "ipc/packet/query.h"
#include "os/base/machine.h"

#ifndef KELVARS_PEER_TYPE
#error KELVARS_PEER_TYPE must name the client type of the peer
#endif

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr auto kLifetime = std::chrono::seconds(180);

fs::path PeersDir() { return os::MachineRoot() / "peers"; }

fs::path RecordPath() {
  return PeersDir() /
         (std::to_string(KELVARS_PEER_TYPE) + (ipc::CachedProcessElevation() ? ".global" : ".local") + ".jsonl");
}

// One line per write, appended with O_APPEND so that the lines of
// concurrent handlers never interleave.
void Record(const json& entry) {
  static std::mutex mu;
  std::lock_guard lock(mu);
  const std::string line = ipc::DumpCompact(entry) + "\n";
  const int fd = ::open(RecordPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)!::write(fd, line.data(), line.size());
  ::close(fd);
}

std::optional<bool> GlobalArg(int argc, char** argv, int index) {
  if (argc <= index) return std::nullopt;
  return std::string(argv[index]) == "1";
}

// One packet or query of a flood.
struct FloodItem {
  bool query = false;
  std::int32_t id = 0;
  json body;
};

int Flood(ipc::ClientType target, int seconds, const std::vector<FloodItem>& items) {
  ipc::Init(static_cast<ipc::ClientType>(KELVARS_PEER_TYPE));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::atomic<bool> stop{false};
  auto running = [&] {
    if (stop || std::chrono::steady_clock::now() >= end || fs::exists(PeersDir() / "flood-stop")) stop = true;
    return !stop;
  };
  std::vector<FloodItem> packets, queries;
  for (const FloodItem& item : items) (item.query ? queries : packets).push_back(item);
  std::atomic<std::uint64_t> sent{0};
  // A query waits for its answer: the queries go one after another on a
  // thread of their own, beside the stream of packets.
  std::thread asker([&] {
    for (std::size_t i = 0; !queries.empty() && running(); ++i) {
      const FloodItem& item = queries[i % queries.size()];
      ipc::IpcQuerier::SendQuery(target, static_cast<ipc::QueryId>(item.id), item.body, 50);
      ++sent;
    }
  });
  for (std::size_t i = 0; !packets.empty() && running(); ++i) {
    const FloodItem& item = packets[i % packets.size()];
    if (ipc::SendPacket(ipc::MakeIpcPacket(target, item.id, item.body, false))) ++sent;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  while (running()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  asker.join();
  Record({{"event", "flood"}, {"sent", sent.load()}});
  ipc::Uninit();
  return 0;
}

int Listen() {
  // Started after the test asked its peers to stop: nothing to listen for.
  if (fs::exists(PeersDir() / "stop")) return 0;
  auto& context = ipc::IpcContext::Instance();
  for (std::int32_t id : {50001, 50002, 50004, 80001, 80005, 10003, 10011}) {
    context.message_handler->Register({id, [](ipc::IpcPacketPtr p) {
                                         Record({{"event", "packet"}, {"packet", json(*p)}});
                                         return true;
                                       }});
  }
  for (std::int32_t id : {50001, 70001}) {
    context.query_responder->Register({id, [id](const json& data) -> json {
                                         Record({{"event", "query"}, {"query_id", id}, {"data", data}});
                                         return nullptr;
                                       }});
  }
  ipc::Init(static_cast<ipc::ClientType>(KELVARS_PEER_TYPE));
  Record({{"event", "ready"}});
  const auto end = std::chrono::steady_clock::now() + kLifetime;
  while (std::chrono::steady_clock::now() < end && !fs::exists(PeersDir() / "stop")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ipc::Uninit();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::error_code ec;
  fs::create_directories(PeersDir(), ec);
  json args = json::array();
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
  Record({{"event", "start"}, {"argv", args}, {"pid", ::getpid()}});
  const std::string mode = argc > 1 ? argv[1] : "";
  try {
    if (mode == "send" && argc >= 5) {
      ipc::Init(static_cast<ipc::ClientType>(KELVARS_PEER_TYPE));
      const auto target = static_cast<ipc::ClientType>(std::atoi(argv[2]));
      const bool sent = ipc::SendPacket(ipc::MakeIpcPacket(target, std::atoi(argv[3]), json::parse(argv[4]), false),
                                        GlobalArg(argc, argv, 5));
      ipc::Uninit();
      return sent ? 0 : 1;
    }
    if (mode == "flood" && argc >= 5) {
      std::vector<FloodItem> items;
      for (int i = 4; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::size_t colon = arg.find(':');
        if (colon == std::string::npos) return 2;
        FloodItem item;
        item.query = arg[0] == 'q';
        const std::size_t start = item.query ? 1 : 0;
        item.id = std::atoi(arg.substr(start, colon - start).c_str());
        item.body = json::parse(arg.substr(colon + 1));
        items.push_back(std::move(item));
      }
      return Flood(static_cast<ipc::ClientType>(std::atoi(argv[2])), std::atoi(argv[3]), items);
    }
    if (mode == "query" && argc >= 6) {
      ipc::Init(static_cast<ipc::ClientType>(KELVARS_PEER_TYPE));
      const auto target = static_cast<ipc::ClientType>(std::atoi(argv[2]));
      auto reply = ipc::IpcQuerier::Query(target, static_cast<ipc::QueryId>(std::atoi(argv[3])), json::parse(argv[4]),
                                          std::strtoull(argv[5], nullptr, 10), GlobalArg(argc, argv, 6))
                       .get();
      Record({{"event", "reply"}, {"value", reply ? *reply : json()}, {"answered", reply.has_value()}});
      ipc::Uninit();
      return reply ? 0 : 1;
    }
  } catch (const std::exception&) {
    return 2;
  }
  return Listen();
}
