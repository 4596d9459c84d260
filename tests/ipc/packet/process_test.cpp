// The IPC layer between real processes: this test process and ipc_peer.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ipc/packet/channel_conn.h"
#include "ipc/packet/ipc.h"
#include "ipc/packet/quality_monitor.h"
#include "ipc/packet/query.h"
#include "ipc/packet/stats_store.h"
#include "os/base/system.h"
#include "os/base/text.h"
#include "os/kernel/kernel.h"
#include "os/registry/registry.h"
#include "tests/support/child_process.h"
#include "tests/support/test_machine.h"
#include "tests/support/wait.h"

namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using testing_support::WaitUntil;

// An ipc_peer child; it stops through its stop file, or is killed.
using Peer = testing_support::ChildProcess;

std::vector<std::string> ReadLines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::optional<std::string> StoredStats(const wchar_t* name) {
  auto v = os::RegGetValue(os::HKEY_CURRENT_USER, ipc::StatsRegistryKey(), name);
  if (!v) return std::nullopt;
  std::wstring text = os::Utf16leToWide(v->data.data(), v->data.size());
  if (!text.empty() && text.back() == L'\0') text.pop_back();
  return os::WideToUtf8(text);
}

class IpcProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("KELVARS_ELEVATED", "0", 1); }
  // A serving peer of the given type, listening when this returns.
  std::unique_ptr<Peer> StartServer(ipc::ClientType type) {
    auto peer = std::make_unique<Peer>(
        KELVARS_IPC_PEER,
        std::vector<std::string>{"serve", std::to_string(static_cast<int>(type)), dir_.path().string()});
    EXPECT_GT(peer->pid(), 0);
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(dir_.path() / "ready"); }));
    return peer;
  }
  int StopServer(Peer& peer, const char* how = "uninit") {
    std::ofstream(dir_.path() / "stop") << how;
    return peer.WaitStatus(30s);
  }
  fs::path Handled() const { return dir_.path() / "handled.txt"; }

  testing_support::TempDir dir_;
};

TEST_F(IpcProcessTest, ReadinessFollowsThePeersLife) {
  EXPECT_FALSE(ipc::IsClientReady(ipc::kClientAppStore, false));
  auto peer = StartServer(ipc::kClientAppStore);
  EXPECT_TRUE(ipc::IsClientReady(ipc::kClientAppStore, false));
  EXPECT_FALSE(ipc::IsClientReady(ipc::kClientAppStore, true));
  peer->Kill9();
  EXPECT_FALSE(ipc::IsClientReady(ipc::kClientAppStore, false));
  // Without a ready peer a send fails at once.
  EXPECT_FALSE(ipc::SendPacket(ipc::MakeIpcPacket(ipc::kClientAppStore, 50001, json::object(), false)));
}

TEST_F(IpcProcessTest, PacketsReachTheHandlersOfThePeer) {
  auto peer = StartServer(ipc::kClientAppStore);
  // Raw channel messages first: foreign text, JSON with invalid UTF-8, a
  // boolean where a number belongs, and text followed by bytes after its NUL.
  {
    ipc::ChannelConnection raw("AppStore", false, false);
    auto send_raw = [&](const std::string& bytes) {
      EXPECT_TRUE(ipc::shm::send(0, raw.get(), bytes.data(), bytes.size())) << bytes;
    };
    send_raw(std::string("not json at all", 16));
    send_raw(std::string("{\"from\":1,\"to\":10001,\"msg_id\":50001,\"data\":\"\xFF\xFE\"}") + '\0');
    send_raw(std::string(R"({"from":1,"to":10001,"msg_id":true,"data":"bool"})") + '\0');
    send_raw(std::string(R"({"from":1,"to":10001,"msg_id":50001,"data":"raw"})") + '\0' +
             "trailing{");  // Documents nested far deeper than any thread's stack takes: dropped,
    // not a crash of the receive thread.
    send_raw(std::string(200000, '[') + '\0');
    send_raw(R"({"from":1,"to":10001,"msg_id":50001,"data":)" + std::string(100000, '[') + std::string(100000, ']') +
             "}" + '\0');
  }
  // A payload with invalid UTF-8 is sent with replacement characters.
  ASSERT_TRUE(
      ipc::SendPacket(ipc::MakeIpcPacket(ipc::kClientAppStore, 50001, json{{"bad", std::string("a\xFF")}}, false)));
  // Packets this peer must not handle.
  auto other_pid = ipc::MakeIpcPacket(ipc::kClientAppStore, 50001, json("other pid"), false);
  other_pid->to_process_id = static_cast<std::uint64_t>(peer->pid()) + 1000000;
  ASSERT_TRUE(ipc::SendPacket(other_pid));
  ASSERT_TRUE(ipc::SendPacket(ipc::MakeIpcPacket(ipc::kClientAppStore, 12345, json("no handler"), false)));
  auto own_pid = ipc::MakeIpcPacket(ipc::kClientAppStore, 50001, json("own pid"), false);
  own_pid->to_process_id = static_cast<std::uint64_t>(peer->pid());
  ASSERT_TRUE(ipc::SendPacket(own_pid));
  // A run of one kind keeps its order.
  constexpr int kRun = 40;
  for (int i = 0; i < kRun; ++i) {
    ASSERT_TRUE(ipc::SendPacket(ipc::MakeIpcPacket(ipc::kClientAppStore, 80005, json{{"seq", i}}, true)));
  }
  ASSERT_TRUE(WaitUntil([&] { return ReadLines(Handled()).size() >= 3 + kRun; }));
  std::this_thread::sleep_for(300ms);  // nothing more may come

  std::vector<std::string> m50001;
  std::vector<int> seqs;
  for (const auto& line : ReadLines(Handled())) {
    if (line.rfind("80005 ", 0) == 0) {
      seqs.push_back(json::parse(line.substr(6)).at("seq").get<int>());
    } else {
      m50001.push_back(line);
    }
  }
  // "raw" comes from another sender (no process id) and may be handled
  // before or after the two packets of this process, which keep their order.
  ASSERT_EQ(m50001.size(), 3u);
  auto raw = std::find(m50001.begin(), m50001.end(), "50001 \"raw\"");
  ASSERT_NE(raw, m50001.end());
  m50001.erase(raw);
  EXPECT_EQ(m50001, (std::vector<std::string>{"50001 {\"bad\":\"a\xEF\xBF\xBD\"}", "50001 \"own pid\""}));
  ASSERT_EQ(seqs.size(), std::size_t{kRun});
  for (int i = 0; i < kRun; ++i) EXPECT_EQ(seqs[i], i);

  // The peer survived all of it and stops cleanly.
  int status = StopServer(*peer);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A receiver that stops for a moment still gets every message that must
// arrive: the sends wait for room instead of dropping it.
TEST_F(IpcProcessTest, MustArriveMessagesWaitForABrieflyBusyReceiver) {
  auto peer = StartServer(ipc::kClientAppStore);
  ASSERT_EQ(ipc::SendTimeoutMs(80005), ipc::kMustArriveSendTimeoutMs);
  ASSERT_EQ(ipc::SendTimeoutMs(50001), 0u);
  // The peer stops; it goes on once a send has been waiting for room for a
  // while (or, were sends not to wait, once they are all done).
  ASSERT_EQ(::kill(peer->pid(), SIGSTOP), 0);
  std::atomic<int> sent{0};
  std::atomic<bool> done{false};
  std::thread resume([&] {
    for (;;) {
      const int before = sent.load();
      std::this_thread::sleep_for(300ms);
      if (done || sent.load() == before) break;
    }
    ::kill(peer->pid(), SIGCONT);
  });
  constexpr int kCount = 300;  // more records than the queue holds
  for (int i = 0; i < kCount; ++i) {
    if (ipc::SendPacket(ipc::MakeIpcPacket(ipc::kClientAppStore, 80005, json{{"seq", i}}, true))) ++sent;
  }
  done = true;
  resume.join();
  EXPECT_EQ(sent, kCount);
  ASSERT_TRUE(WaitUntil([&] { return ReadLines(Handled()).size() >= kCount; }));
  int expected = 0;
  for (const auto& line : ReadLines(Handled())) {
    EXPECT_EQ(json::parse(line.substr(6)).at("seq").get<int>(), expected++) << line;
  }
  int status = StopServer(*peer);
  ASSERT_TRUE(WIFEXITED(status)) << status;
}

// A handler that does not return must not hold up or crash the peer's end,
// whether it stops the layer first or just leaves main.
TEST_F(IpcProcessTest, ShutDownCutsOffABlockedHandler) {
  for (const char* how : {"uninit", "exit"}) {
    SCOPED_TRACE(how);
    fs::remove(dir_.path() / "ready");
    fs::remove(dir_.path() / "stop");
    fs::remove(Handled());
    auto peer = StartServer(ipc::kClientAppStore);
    ASSERT_TRUE(ipc::SendPacket(ipc::MakeIpcPacket(ipc::kClientAppStore, 50004, json::object(), false)));
    ASSERT_TRUE(WaitUntil([&] { return !ReadLines(Handled()).empty(); }));
    // Queued behind the blocked one: dropped at shut-down.
    ASSERT_TRUE(ipc::SendPacket(ipc::MakeIpcPacket(ipc::kClientAppStore, 50004, json::object(), false)));
    auto t0 = Clock::now();
    int status = StopServer(*peer, how);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_LT(Clock::now() - t0, 20s);
    EXPECT_EQ(ReadLines(Handled()).size(), 1u);
  }
}

TEST_F(IpcProcessTest, PeerSendsToThisProcessInOrderAndStatisticsAreKept) {
  // Both sides elevated: channels and readiness in the global namespace.
  setenv("KELVARS_ELEVATED", "1", 1);
  std::mutex mu;
  std::vector<int> seqs;
  std::vector<ipc::IpcPacketPtr> packets;
  auto& context = ipc::IpcContext::Instance();
  ASSERT_TRUE(context.message_handler->Register({80005, [&](ipc::IpcPacketPtr p) {
                                                   std::lock_guard lock(mu);
                                                   seqs.push_back(p->data.at("seq").get<int>());
                                                   packets.push_back(p);
                                                   return true;
                                                 }}));
  EXPECT_FALSE(context.message_handler->Register({80005, [](ipc::IpcPacketPtr) { return false; }}));
  ipc::Init(ipc::kClientInstaller);
  os::HANDLE ready = os::OpenMutexW(L"Global\\kelvars_ipc_inited_Installer");
  EXPECT_NE(ready, nullptr);
  if (ready) os::CloseHandle(ready);

  constexpr int kCount = 30;
  Peer sender(KELVARS_IPC_PEER, {"send", "10011", dir_.path().string(), "10008", std::to_string(kCount)});
  int status = sender.WaitStatus(30s);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard lock(mu);
    return seqs.size() >= kCount;
  }));
  {
    std::lock_guard lock(mu);
    ASSERT_EQ(seqs.size(), std::size_t{kCount});
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(seqs[i], i);
    EXPECT_EQ(packets[0]->from, ipc::kClientInstallerDownloader);
    EXPECT_EQ(packets[0]->from_process_id, static_cast<std::uint64_t>(sender.pid()));
    EXPECT_EQ(packets[0]->uac, true);
  }

  auto t0 = Clock::now();
  ipc::Uninit();
  EXPECT_LT(Clock::now() - t0, 2s);
  EXPECT_FALSE(ipc::SendPacket(ipc::MakeIpcPacket(ipc::kClientPcvxqSdk, 80001, json::object(), false)));

  // The sender stored its sends, this process its receipts, in one registry.
  EXPECT_EQ(StoredStats(ipc::IpcQualityMonitor::kSendValueName),
            R"([[{"from":10011,"msg_id":80005,"to":10008},{"success":30,"total":30}]])");
  auto recv = ipc::RecvStatsFromText(StoredStats(ipc::IpcQualityMonitor::kRecvValueName).value_or(""));
  ASSERT_EQ(recv.size(), 1u);
  EXPECT_EQ(recv.begin()->second.total, std::uint64_t{kCount});
  EXPECT_LT(recv.begin()->second.avg_cost, 60'000'000u);
}

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

TEST_F(IpcProcessTest, ReceiveLoopPausesWhenItsChannelIsUnusable) {
  // Every receiver slot of the own channel is taken: the loop cannot register.
  std::vector<std::unique_ptr<ipc::ChannelConnection>> squatters;
  for (int i = 0; i < 32; ++i) {
    squatters.push_back(std::make_unique<ipc::ChannelConnection>("Installer", false, true));
    ASSERT_TRUE(squatters.back()->connected());
  }
  ipc::Init(ipc::kClientInstaller);
  std::this_thread::sleep_for(200ms);
  double cpu0 = ProcessCpuSeconds();
  std::this_thread::sleep_for(1500ms);
  double used = ProcessCpuSeconds() - cpu0;
  EXPECT_LT(used, 0.5) << "the receive loop spins";

  // Once a slot is free again the loop registers and receives.
  std::atomic<int> handled{0};
  ipc::IpcContext::Instance().message_handler->Register({50002, [&](ipc::IpcPacketPtr) {
                                                           ++handled;
                                                           return true;
                                                         }});
  squatters.pop_back();
  ASSERT_TRUE(WaitUntil([&] {
    auto p = ipc::MakeIpcPacket(ipc::kClientInstaller, 50002, json::object(), true);
    ipc::SendPacket(p, false);
    return handled.load() > 0;
  }));
  auto t0 = Clock::now();
  ipc::Uninit();
  EXPECT_LT(Clock::now() - t0, 2s);
}

// Init after Uninit starts the layer again: the readiness mutex is held
// again and packets reach their handler; Uninit gives the mutex up each time.
TEST_F(IpcProcessTest, InitAfterUninitStartsTheLayerAgain) {
  std::atomic<int> handled{0};
  ASSERT_TRUE(ipc::IpcContext::Instance().message_handler->Register({50003, [&](ipc::IpcPacketPtr) {
                                                                       ++handled;
                                                                       return true;
                                                                     }}));
  const auto ready = [] {
    os::HANDLE mutex = os::OpenMutexW(L"kelvars_ipc_inited_Installer");
    if (mutex != nullptr) os::CloseHandle(mutex);
    return mutex != nullptr;
  };
  for (int round = 0; round < 2; ++round) {
    ipc::Init(ipc::kClientInstaller);
    EXPECT_TRUE(ready()) << round;
    const int before = handled.load();
    EXPECT_TRUE(WaitUntil([&] {
      ipc::SendPacket(ipc::MakeIpcPacket(ipc::kClientInstaller, 50003, json::object(), true), false);
      return handled.load() > before;
    })) << round;
    ipc::Uninit();
    EXPECT_FALSE(ready()) << round;
  }
}

// Uninit wakes the idle receive loop instead of waiting for its receive to
// time out, and returns only once the loop has ended and left its channel.
TEST_F(IpcProcessTest, UninitEndsTheIdleReceiveLoopAtOnce) {
  std::atomic<int> handled{0};
  ASSERT_TRUE(ipc::IpcContext::Instance().message_handler->Register({50004, [&](ipc::IpcPacketPtr) {
                                                                       ++handled;
                                                                       return true;
                                                                     }}));
  ipc::Init(ipc::kClientInstaller);
  // One packet through: the loop is then back in its receive, waiting.
  ASSERT_TRUE(WaitUntil([&] {
    ipc::SendPacket(ipc::MakeIpcPacket(ipc::kClientInstaller, 50004, json::object(), true), false);
    return handled.load() > 0;
  }));
  const auto start = Clock::now();
  ipc::Uninit();
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(ipc::kReceiveSliceMs / 2));
  ipc::ChannelConnection writer("Installer", false, false);
  EXPECT_FALSE(ipc::shm::send(0, writer.get(), "x", 2)) << "the loop still listens";
}

class IpcQueryTest : public IpcProcessTest {
 protected:
  void SetUp() override {
    IpcProcessTest::SetUp();
    ipc::Init(ipc::kClientInstaller);
    peer_ = StartServer(ipc::kClientInstallerDownloader);
  }
  void TearDown() override {
    ipc::Uninit();
    if (peer_) StopServer(*peer_);
  }
  ipc::QueryResult Ask(std::int32_t query_id, const json& payload, std::uint64_t timeout_ms) {
    return ipc::IpcQuerier::SendQuery(ipc::kClientInstallerDownloader, static_cast<ipc::QueryId>(query_id), payload,
                                      timeout_ms, false);
  }
  std::unique_ptr<Peer> peer_;
};

TEST_F(IpcQueryTest, AnsweredAndConcurrentQueriesStayApart) {
  auto answer =
      ipc::IpcQuerier::Query(ipc::kClientInstallerDownloader, ipc::kQueryStopDownload, json{{"x", 1}}, 5000, false);
  ASSERT_EQ(answer.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(answer.get(), json({{"echo", {{"x", 1}}}}));

  std::vector<std::future<std::optional<json>>> futures;
  for (int i = 0; i < 2; ++i) {
    futures.push_back(ipc::IpcQuerier::Query(ipc::kClientInstallerDownloader, ipc::kQueryStopDownload,
                                             json{{"who", i}, {"delay_ms", 300 * (2 - i)}}, 5000, false));
  }
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(futures[i].wait_for(20s), std::future_status::ready);
    auto value = futures[i].get();
    ASSERT_TRUE(value);
    EXPECT_EQ(value->at("echo").at("who"), i);
  }
}

TEST_F(IpcQueryTest, ThrowingResponderGivesTimeoutAndThePeerLivesOn) {
  auto t0 = Clock::now();
  auto result = Ask(70001, json::object(), 1000);
  EXPECT_EQ(result.status, ipc::QueryStatus::Timeout);
  EXPECT_LT(Clock::now() - t0, 5s);
  EXPECT_EQ(Ask(50001, json("again"), 5000).status, ipc::QueryStatus::Ok);
}

// A peer that writes bytes that are not JSON into the reply channel must not
// end the asker: they are skipped and the query waits for a well-formed
// answer, or runs into its time-out when none comes.
TEST_F(IpcQueryTest, RepliesThatAreNotJsonAreSkipped) {
  // The asker's reply channels are named "<module name>-<GUID>".
  std::string reply_name = ipc::MakeReplyChannelName();
  ASSERT_GT(reply_name.size(), 37u);
  const std::string prefix = reply_name.substr(0, reply_name.size() - 36);
  ASSERT_EQ(prefix.back(), '-');
  // How many reply channels the peer reached with its garbage, by request.
  auto garbage_delivered = [&] {
    std::vector<std::string> counts;
    for (const auto& line : ReadLines(Handled())) {
      if (line.rfind("70002 ", 0) == 0) counts.push_back(line.substr(6));
    }
    return counts;
  };

  // Garbage first, then the answer.
  auto result = Ask(70002, json{{"channel_prefix", prefix}, {"answer", true}}, 5000);
  EXPECT_EQ(result.status, ipc::QueryStatus::Ok);
  EXPECT_EQ(result.value, json({{"after_garbage", true}}));
  EXPECT_EQ(garbage_delivered(), std::vector<std::string>{"1"});

  // Garbage only: a time-out, bounded.
  auto t0 = Clock::now();
  result = Ask(70002, json{{"channel_prefix", prefix}, {"answer", false}}, 2000);
  auto took = Clock::now() - t0;
  EXPECT_EQ(result.status, ipc::QueryStatus::Timeout);
  EXPECT_TRUE(result.value.is_null());
  EXPECT_GE(took, 2s);
  EXPECT_LT(took, 10s);
  ASSERT_TRUE(WaitUntil([&] { return garbage_delivered().size() >= 2; }));
  EXPECT_EQ(garbage_delivered(), (std::vector<std::string>{"1", "1"}));

  // Both ends carry on.
  EXPECT_EQ(Ask(50001, json("again"), 5000).value, json({{"echo", "again"}}));
}

TEST_F(IpcQueryTest, TimeoutSendFailedAndStopping) {
  auto t0 = Clock::now();
  auto result = Ask(50009, json::object(), 5000);  // nobody answers that id
  auto took = Clock::now() - t0;
  EXPECT_EQ(result.status, ipc::QueryStatus::Timeout);
  EXPECT_TRUE(result.value.is_null());
  EXPECT_GE(took, 5s);
  EXPECT_LT(took, 10s);

  t0 = Clock::now();
  EXPECT_EQ(ipc::IpcQuerier::SendQuery(ipc::kClientUnknown10007, ipc::kQueryStopDownload, {}, 5000).status,
            ipc::QueryStatus::SendFailed);
  EXPECT_EQ(ipc::IpcQuerier::SendQuery(ipc::kClientAiAssistant, ipc::kQueryAiAssistantRepair, {}, 5000).status,
            ipc::QueryStatus::SendFailed);  // not ready
  EXPECT_LT(Clock::now() - t0, 2s);

  // A waiting query ends with Stopping soon after Uninit.
  auto waiting = std::async(std::launch::async, [&] { return Ask(50009, json::object(), 60000); });
  std::this_thread::sleep_for(500ms);
  t0 = Clock::now();
  ipc::Uninit();
  ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(waiting.get().status, ipc::QueryStatus::Stopping);
  EXPECT_LT(Clock::now() - t0, 4s);
  EXPECT_EQ(Ask(50001, json::object(), 1000).status, ipc::QueryStatus::Stopping);
}

}  // namespace
