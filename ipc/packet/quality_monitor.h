// Delivery statistics of the IPC layer: per kind of message, the sends tried
// and accepted and the packets received with their mean transfer time. The
// counts of a run are added to those of earlier runs, kept as JSON texts in
// the current user's product key ("ipc_send_analysis", "ipc_recv_analysis").
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>

#include "ipc/packet/client_type.h"
#include "ipc/packet/ipc_packet.h"

namespace ipc {

struct StatKey {
  ClientType from = kClientUnknown;
  ClientType to = kClientUnknown;
  std::int32_t msg_id = 0;
  bool operator==(const StatKey&) const = default;
};

struct StatKeyHash {
  std::size_t operator()(const StatKey& key) const noexcept;
};

struct SendStat {
  std::uint64_t total = 0;    // sends that reached the channel
  std::uint64_t success = 0;  // sends the channel accepted
  bool operator==(const SendStat&) const = default;
};

struct RecvStat {
  std::uint64_t total = 0;     // packets received and parsed
  std::uint64_t avg_cost = 0;  // mean transfer time in microseconds
  bool operator==(const RecvStat&) const = default;
};

using SendStatMap = std::unordered_map<StatKey, SendStat, StatKeyHash>;
using RecvStatMap = std::unordered_map<StatKey, RecvStat, StatKeyHash>;

void to_json(nlohmann::json& j, const StatKey& key);
void from_json(const nlohmann::json& j, StatKey& key);
void to_json(nlohmann::json& j, const SendStat& stat);
void from_json(const nlohmann::json& j, SendStat& stat);
void to_json(nlohmann::json& j, const RecvStat& stat);
void from_json(const nlohmann::json& j, RecvStat& stat);

// The stored form: [[key, value], ...].
std::string SendStatsToText(const SendStatMap& stats);
std::string RecvStatsToText(const RecvStatMap& stats);
// Empty when the text is not a well-formed stored form (discarded whole).
// At most IpcQualityMonitor::kMaxKeys entries are taken; a key that occurs
// twice keeps its first value.
SendStatMap SendStatsFromText(const std::string& text);
RecvStatMap RecvStatsFromText(const std::string& text);

// Mean of both parts weighted by their totals; totals add up (saturating).
void MergeRecvStat(RecvStat& memory, const RecvStat& stored);

class IpcQualityMonitor {
 public:
  // Keys come from whatever packets arrive; beyond this many kinds per map
  // new kinds are not counted, so a stream of odd packets cannot make the
  // maps (and the stored texts) grow without end.
  static constexpr std::size_t kMaxKeys = 256;

  static constexpr wchar_t kSendValueName[] = L"ipc_send_analysis";
  static constexpr wchar_t kRecvValueName[] = L"ipc_recv_analysis";

  // Counts one send that reached the channel; any thread.
  void CountSend(const IpcPacket& packet, bool accepted);
  // Counts one received packet; a send time later than now counts as 0.
  void CountRecv(const IpcPacket& packet, std::uint64_t now_us);
  void CountRecv(const IpcPacket& packet) { CountRecv(packet, NowMicros()); }

  SendStatMap SendStats() const;
  RecvStatMap RecvStats() const;

  // Read, parse and delete the stored value.
  SendStatMap LoadSendStats();
  RecvStatMap LoadRecvStats();
  // Merge the stored counts into memory and store the result.
  void FlushSendStats();
  void FlushRecvStats();

 private:
  mutable std::mutex mu_;
  SendStatMap send_;
  RecvStatMap recv_;
};

}  // namespace ipc
