/*
 * Tests for IpcQualityMonitor and the stats store: sends and receipts are counted in memory per
 * (from, to, msg_id) key, and flushes merge them with REG_SZ JSON text kept under StatsRegistryKey
 * in HKEY_CURRENT_USER. Receive stats keep a total and an integer mean cost, merged as a weighted
 * mean. Stored text that fails to parse is dropped as a whole. The tests share those registry
 * values, so what one test leaves stored can be seen by a later flush or load.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "ipc/packet/quality_monitor.h"
#include "ipc/packet/stats_store.h"
#include "os/base/text.h"
#include "os/registry/registry.h"

namespace {

using json = nlohmann::json;
using ipc::IpcPacket;
using ipc::IpcQualityMonitor;
using ipc::RecvStat;

// Only the key fields are set; the casts let plain numbers such as 1 or 3 stand as client types.
IpcPacket Packet(std::int32_t from, std::int32_t to, std::int32_t msg_id) {
  IpcPacket p;
  p.from = static_cast<ipc::ClientType>(from);
  p.to = static_cast<ipc::ClientType>(to);
  p.msg_id = msg_id;
  return p;
}

// The stored REG_SZ text, or nothing when the value is missing.
std::optional<std::string> Stored(const wchar_t* name) {
  auto v = os::RegGetValue(os::HKEY_CURRENT_USER, ipc::StatsRegistryKey(), name);
  if (!v) return std::nullopt;
  EXPECT_EQ(v->type, os::REG_SZ);
  std::wstring text = os::Utf16leToWide(v->data.data(), v->data.size());
  // The stored bytes include the string's terminating NUL, so one trailing NUL is dropped before
  // comparing.
  if (!text.empty() && text.back() == L'\0') text.pop_back();
  return os::WideToUtf8(text);
}

// ASSERT_EQ in a void helper returns only from the helper; the calling test goes on with the
// failure recorded.
void Store(const wchar_t* name, const std::string& text) {
  ASSERT_EQ(os::RegPutValue(os::HKEY_CURRENT_USER, ipc::StatsRegistryKey(), name, os::REG_SZ,
                            os::RegStringBytes(os::Utf8ToWide(text))),
            0);
}

// One run of a process: three sends of one kind, two accepted, nothing
// received, then the flush of shut-down.
void RunOnce() {
  // A fresh monitor per run, so the counts of a second run can only add up through the stored
  // value.
  IpcQualityMonitor monitor;
  auto p = Packet(10008, 20001, 80005);
  monitor.CountSend(p, true);
  monitor.CountSend(p, false);
  monitor.CountSend(p, true);
  monitor.FlushSendStats();
  monitor.FlushRecvStats();
}

TEST(IpcStats, StoredTextsOverTwoRuns) {
  RunOnce();
  EXPECT_EQ(Stored(IpcQualityMonitor::kSendValueName),
            R"([[{"from":10008,"msg_id":80005,"to":20001},{"success":2,"total":3}]])");
  EXPECT_EQ(Stored(IpcQualityMonitor::kRecvValueName), "[]");
  // The flush adds the stored counts to those in memory: success 2+2, total 3+3.
  RunOnce();
  EXPECT_EQ(Stored(IpcQualityMonitor::kSendValueName),
            R"([[{"from":10008,"msg_id":80005,"to":20001},{"success":4,"total":6}]])");
}

TEST(IpcStats, ReceiveCostsAndStoredReceiveMerge) {
  IpcQualityMonitor monitor;
  auto p = Packet(20001, 10008, 50001);
  // Large enough that now-100 and now-300 stay positive.
  const std::uint64_t now = 5'000'000;
  p.send_time_us = now - 100;
  monitor.CountRecv(p, now);
  EXPECT_EQ(monitor.RecvStats().at({p.from, p.to, p.msg_id}), (RecvStat{1, 100}));
  p.send_time_us = now - 300;
  monitor.CountRecv(p, now);
  // Mean of 100 and 300 is 200.
  EXPECT_EQ(monitor.RecvStats().at({p.from, p.to, p.msg_id}), (RecvStat{2, 200}));
  p.send_time_us.reset();  // no time stamp: cost 0
  monitor.CountRecv(p, now);
  // (200*2+0)/3 = 133 after integer division.
  EXPECT_EQ(monitor.RecvStats().at({p.from, p.to, p.msg_id}), (RecvStat{3, 133}));
  p.send_time_us = now + 1'000'000;  // a sender whose clock is ahead: cost 0, not a wrapped value
  monitor.CountRecv(p, now);
  // The mean is rebuilt from the stored integer mean, not an exact sum: (133*3+0)/4 = 399/4 = 99.
  EXPECT_EQ(monitor.RecvStats().at({p.from, p.to, p.msg_id}), (RecvStat{4, 99}));

  Store(IpcQualityMonitor::kRecvValueName, R"([[{"from":20001,"msg_id":50001,"to":10008},{"avg_cost":300,"total":4}],)"
                                           R"([{"from":1,"msg_id":2,"to":3},{"avg_cost":7,"total":0}]])");
  monitor.FlushRecvStats();
  auto stored = ipc::RecvStatsFromText(*Stored(IpcQualityMonitor::kRecvValueName));
  EXPECT_EQ(stored.size(), 2u);
  // Weighted merge of memory {4,99} and stored {4,300}: (396+1200)/8 = 199.5, cut to 199.
  EXPECT_EQ(stored.at({p.from, p.to, p.msg_id}), (RecvStat{8, 199}));
  // A stored entry with total 0 merged into a new (empty) entry: no division by zero.
  EXPECT_EQ(stored.at({static_cast<ipc::ClientType>(1), static_cast<ipc::ClientType>(3), 2}), (RecvStat{0, 0}));
}

TEST(IpcStats, MergeTable) {
  struct Case {
    RecvStat memory, stored, want;
  };
  // Half of the maximum: total*mean for either side already exceeds 64 bits, while the two totals
  // add up to UINT64_MAX-1.
  const std::uint64_t big = UINT64_MAX / 2;
  const Case cases[] = {
      {{2, 300}, {2, 100}, {4, 200}},
      {{0, 0}, {3, 50}, {3, 50}},
      {{3, 50}, {0, 0}, {3, 50}},
      {{0, 0}, {0, 0}, {0, 0}},  // both totals 0
      {{0, 0}, {0, 999}, {0, 0}},
      {{1, 10}, {2, 11}, {3, 10}},                      // remainder dropped
      {{big, big}, {big, big}, {UINT64_MAX - 1, big}},  // no overflow of the weighted sum
      {{UINT64_MAX, 1}, {5, 1}, {UINT64_MAX, 1}},       // totals saturate
  };
  // Each case merges stored into a copy of memory; e.g. {1,10} and {2,11} give (10+22)/3 = 10.
  for (const auto& c : cases) {
    RecvStat m = c.memory;
    ipc::MergeRecvStat(m, c.stored);
    EXPECT_EQ(m, c.want) << c.memory.total << "/" << c.memory.avg_cost << " + " << c.stored.total << "/"
                         << c.stored.avg_cost;
  }
}

// Each text below fails somewhere (wrong shape, a missing key or pair half, a wrong type, a
// negative total, an out-of-range mean), and then no entry of it is kept.
TEST(IpcStats, MalformedStoredTextsAreDiscardedWhole) {
  const char* texts[] = {
      "DEFAULT_VALUE",
      "not json",
      "{}",
      R"([[{"from":1,"msg_id":2,"to":3},{"avg_cost":1,"total":1}],5])",
      R"([[{"from":1,"msg_id":2},{"avg_cost":1,"total":1}]])",
      R"([[{"from":1,"msg_id":2,"to":3}]])",
      R"([[{"from":1,"msg_id":2,"to":3},{"avg_cost":"x","total":1}]])",
      R"([[{"from":1,"msg_id":2,"to":3},{"avg_cost":1,"total":-1}]])",
      R"([[{"from":1,"msg_id":2,"to":3},{"avg_cost":1e300,"total":1}]])",
      R"([[{"from":1,"msg_id":2,"to":3},{"avg_cost":-1e19,"total":1}]])",
      R"([[{"from":true,"msg_id":2,"to":3},{"avg_cost":1,"total":1}]])",
  };
  for (const char* text : texts) {
    EXPECT_TRUE(ipc::RecvStatsFromText(text).empty()) << text;
  }
  // A fractional mean is cut toward zero, a negative one (a wrapped cost of
  // an older writer) counts as 0; a repeated key keeps its first value.
  auto ok = ipc::RecvStatsFromText(R"([[{"from":1,"msg_id":2,"to":3},{"avg_cost":9.9,"total":1}],)"
                                   R"([{"from":1,"msg_id":2,"to":3},{"avg_cost":1,"total":5}],)"
                                   R"([{"from":4,"msg_id":5,"to":6},{"avg_cost":-7,"total":2}]])");
  // The repeated key {1,2,3} keeps its first entry, 9.9 cut to 9; the mean of -7 becomes 0.
  ASSERT_EQ(ok.size(), 2u);
  EXPECT_EQ(ok.at({static_cast<ipc::ClientType>(1), static_cast<ipc::ClientType>(3), 2}), (RecvStat{1, 9}));
  EXPECT_EQ(ok.at({static_cast<ipc::ClientType>(4), static_cast<ipc::ClientType>(6), 5}), (RecvStat{2, 0}));

  // In the registry: the bad value is replaced by the memory counts alone.
  Store(IpcQualityMonitor::kSendValueName, R"([[{"from":1,"msg_id":2,"to":3},{"success":1,"total":1}],"x"])");
  // The stored value fails to parse, so the flush writes only this one failed send: success 0,
  // total 1.
  IpcQualityMonitor monitor;
  monitor.CountSend(Packet(10008, 10001, 10003), false);
  monitor.FlushSendStats();
  EXPECT_EQ(Stored(IpcQualityMonitor::kSendValueName),
            R"([[{"from":10008,"msg_id":10003,"to":10001},{"success":0,"total":1}]])");
}

TEST(IpcStats, LoadDeletesTheStoredValue) {
  Store(IpcQualityMonitor::kSendValueName, R"([[{"from":1,"msg_id":2,"to":3},{"success":1,"total":2}]])");
  IpcQualityMonitor monitor;
  // The load returns the stored counts and deletes the value, so a second load finds nothing.
  auto loaded = monitor.LoadSendStats();
  ASSERT_EQ(loaded.size(), 1u);
  // SendStat lists total before success: stored total 2, success 1.
  EXPECT_EQ(loaded.begin()->second, (ipc::SendStat{2, 1}));
  EXPECT_FALSE(Stored(IpcQualityMonitor::kSendValueName));
  EXPECT_TRUE(monitor.LoadSendStats().empty());
}

TEST(IpcStats, ConcurrentSendersAreAllCounted) {
  IpcQualityMonitor monitor;
  // 8 threads times 2000 sends over four msg ids; (i+t) is even for exactly half of each thread's
  // sends because 2000 is even.
  constexpr int kThreads = 8;
  constexpr int kSends = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&monitor, t] {
      for (int i = 0; i < kSends; ++i) {
        monitor.CountSend(Packet(10008, 20001, 80000 + i % 4), (i + t) % 2 == 0);
      }
    });
  }
  // The receive loop counts at the same time.
  for (int i = 0; i < kSends; ++i) monitor.CountRecv(Packet(20001, 10008, 1), 0);
  for (auto& t : threads) t.join();
  auto sends = monitor.SendStats();
  ASSERT_EQ(sends.size(), 4u);
  std::uint64_t total = 0, success = 0;
  for (const auto& [key, stat] : sends) {
    total += stat.total;
    success += stat.success;
  }
  EXPECT_EQ(total, std::uint64_t{kThreads} * kSends);
  EXPECT_EQ(success, std::uint64_t{kThreads} * kSends / 2);
  // All receipts share one key, so its total is the loop count.
  EXPECT_EQ(monitor.RecvStats().begin()->second.total, std::uint64_t{kSends});
}

// 5000 distinct kinds each way, far past the bound; new kinds beyond it are not added.
TEST(IpcStats, KindsAreBounded) {
  IpcQualityMonitor monitor;
  for (int i = 0; i < 5000; ++i) {
    monitor.CountRecv(Packet(i, 10008, i), 0);
    monitor.CountSend(Packet(10008, 20001, i), true);
  }
  EXPECT_EQ(monitor.RecvStats().size(), IpcQualityMonitor::kMaxKeys);
  EXPECT_EQ(monitor.SendStats().size(), IpcQualityMonitor::kMaxKeys);
  // Known kinds still count once the bound is reached.
  monitor.CountSend(Packet(10008, 20001, 0), true);
  // msg 0 was already counted in the loop, so one more send makes 2; the named client types form
  // the same key as 10008 and 20001.
  EXPECT_EQ(monitor.SendStats().at({ipc::kClientInstaller, ipc::kClientPcvxqSdk, 0}).total, 2u);

  // A stored value with more kinds than the bound is cut down when merged.
  json big = json::array();
  // 1000 stored kinds, more than the bound; a fresh monitor's flush merges them and keeps
  // kMaxKeys.
  for (int i = 0; i < 1000; ++i) {
    big.push_back({{{"from", 1}, {"to", 2}, {"msg_id", 100000 + i}}, {{"total", 1}, {"success", 1}}});
  }
  Store(IpcQualityMonitor::kSendValueName, big.dump());
  IpcQualityMonitor fresh;
  fresh.FlushSendStats();
  EXPECT_EQ(ipc::SendStatsFromText(*Stored(IpcQualityMonitor::kSendValueName)).size(), IpcQualityMonitor::kMaxKeys);
}

}  // namespace
