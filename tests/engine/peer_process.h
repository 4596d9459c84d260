// The fake SDK process and the fake store (tools/peers) as children of a
// test: started with or without elevation, waited for until they listen,
// stopped through their stop file, and their records read back.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "os/machine.h"

namespace engine_test {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Polls pred every 10 ms; false when limit passed first.
inline bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = Clock::now() + limit;
  while (!pred()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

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

// Runs a peer program to its end (send and query modes); its exit code, or
// -1 when it did not end within 30 s.
inline int RunPeer(const std::string& exe, const std::vector<std::string>& args, bool elevated = false) {
  std::vector<std::string> argv{exe};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("KELVARS_ELEVATED", elevated ? "1" : "0", 1);
    ::execv(raw[0], raw.data());
    ::_exit(127);
  }
  const auto end = Clock::now() + std::chrono::seconds(30);
  int status = 0;
  while (Clock::now() < end) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

// A listening peer for the life of the object.
class ListeningPeer {
 public:
  ListeningPeer(const std::string& exe, int client_type, bool elevated)
      : client_type_(client_type), global_(elevated) {
    std::string program = exe;
    char* argv[] = {program.data(), nullptr};
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setenv("KELVARS_ELEVATED", elevated ? "1" : "0", 1);
      ::execv(argv[0], argv);
      ::_exit(127);
    }
    ready_ = WaitUntil([&] {
      for (const json& e : PeerRecord(client_type_, global_))
        if (e.at("event") == "ready") return true;
      return false;
    });
  }
  ~ListeningPeer() {
    std::ofstream(PeersDir() / "stop") << "1";
    int status = 0;
    const bool ended = WaitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; });
    if (!ended) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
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
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace engine_test
