// The fake SDK process and the fake store (tools/peers) as children of a
// test: started with or without elevation, waited for until they listen,
// stopped through their stop file, and their records read back.
#pragma once
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "os/base/machine.h"
#include "tests/support/child_process.h"
#include "tests/support/wait.h"

namespace engine_test {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

using testing_support::WaitUntil;

inline std::filesystem::path PeersDir() { return os::MachineRoot() / "peers"; }

// The lines of a peer's record, parsed.
inline std::vector<json> PeerRecord(int client_type, bool global) {
  std::vector<json> entries;
  std::ifstream in(PeersDir() / (std::to_string(client_type) + (global ? ".global" : ".local") + ".jsonl"));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) entries.push_back(json::parse(line));
  }
  return entries;
}

// The packets of one msg_id that a peer recorded, in order.
inline std::vector<json> PeerPackets(int client_type, bool global, int msg_id) {
  std::vector<json> packets;
  for (const json& e : PeerRecord(client_type, global)) {
    if (e.at("event") == "packet" && e.at("packet").at("msg_id") == msg_id) packets.push_back(e.at("packet"));
  }
  return packets;
}

inline testing_support::ChildOptions PeerOptions(bool elevated) {
  return testing_support::ChildOptions().Env({std::string("KELVARS_ELEVATED=") + (elevated ? "1" : "0")});
}

// Runs a peer program (send and query modes), or the installer, to its end;
// its exit code, -2 when a signal ended it, or -1 when it did not end within
// the limit (it is killed then).
inline int RunPeer(const std::string& exe, const std::vector<std::string>& args, bool elevated = false,
                   std::chrono::seconds limit = std::chrono::seconds(30)) {
  testing_support::ChildProcess peer(exe, args, PeerOptions(elevated));
  const auto exit = peer.WaitExit(limit);
  if (!exit) return -1;
  return exit->exited() ? exit->code() : -2;
}

// A listening peer for the life of the object.
class ListeningPeer {
 public:
  ListeningPeer(const std::string& exe, int client_type, bool elevated)
      : client_type_(client_type), global_(elevated), peer_(exe, {}, PeerOptions(elevated)) {
    ready_ = WaitUntil([&] {
      for (const json& e : PeerRecord(client_type_, global_))
        if (e.at("event") == "ready") return true;
      return false;
    });
  }
  ~ListeningPeer() {
    std::ofstream(PeersDir() / "stop") << "1";
    if (!peer_.WaitExit(std::chrono::seconds(20))) peer_.Kill9();
    std::filesystem::remove(PeersDir() / "stop");
  }
  ListeningPeer(const ListeningPeer&) = delete;
  ListeningPeer& operator=(const ListeningPeer&) = delete;

  bool ready() const { return ready_; }
  std::vector<json> Packets(int msg_id) const { return PeerPackets(client_type_, global_, msg_id); }
  std::vector<json> Record() const { return PeerRecord(client_type_, global_); }

 private:
  int client_type_;
  bool global_;
  testing_support::ChildProcess peer_;
  bool ready_ = false;
};

}  // namespace engine_test
