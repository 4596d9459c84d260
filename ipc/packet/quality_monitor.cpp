/*
 * Keeps per-message-kind send and receive counters in two maps guarded by one mutex, and carries
 * them across runs as JSON text. Count calls add to the in-memory maps. A flush first takes the
 * stored text outside the lock, merges it into memory under the lock, serializes the result, and
 * stores it after releasing the lock. StatFor caps each map at kMaxKeys kinds, and every addition
 * saturates at the uint64 maximum instead of wrapping.
 */
#include "ipc/packet/quality_monitor.h"

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "ipc/packet/stats_store.h"
#include "os/base/json_parse.h"

namespace ipc {
namespace {

using json = nlohmann::json;

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Example: a = kMax - 1 and b = 5 give kMax; with b = 0, the sum never saturates.
std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) { return a > kMax - b ? kMax : a + b; }

template <typename Map>
std::string MapToText(const Map& stats) {
  // Each entry becomes a two-element array because the key is an object and cannot serve as a JSON
  // object key.
  json array = json::array();
  for (const auto& [key, value] : stats) {
    array.push_back(json::array({json(key), json(value)}));
  }
  return DumpCompact(array);
}

template <typename Map>
Map MapFromText(const std::string& text) {
  using Value = typename Map::mapped_type;
  Map out;
  try {
    json doc = os::ParseJson(text);
    // Any structural fault, or any exception from parsing or the strict readers, yields an empty
    // map instead of a partial one.
    if (!doc.is_array()) return {};
    for (const json& element : doc) {
      if (!element.is_array() || element.size() < 2) return {};
      auto key = element.at(0).get<StatKey>();
      auto value = element.at(1).get<Value>();
      // emplace leaves an existing key untouched, so a duplicate keeps its first value. Once the
      // cap is reached, new keys are skipped, but the rest of the text is still checked for form.
      if (out.size() < IpcQualityMonitor::kMaxKeys || out.count(key) != 0) out.emplace(key, value);
    }
  } catch (const std::exception&) {
    return {};
  }
  return out;
}

// The entry of key, made when the map has room for another kind; null when
// it is full.
template <typename Map>
typename Map::mapped_type* StatFor(Map& stats, const StatKey& key) {
  auto it = stats.find(key);
  if (it == stats.end()) {
    // A null return means the event or stored entry is not counted; every caller skips it.
    if (stats.size() >= IpcQualityMonitor::kMaxKeys) return nullptr;
    it = stats.emplace(key, typename Map::mapped_type{}).first;
  }
  return &it->second;
}

}  // namespace

std::size_t StatKeyHash::operator()(const StatKey& key) const noexcept {
  std::hash<std::int32_t> h;
  // XOR of the three field hashes; keys equal under operator== always hash alike, as unordered_map
  // requires.
  return h(static_cast<std::int32_t>(key.from)) ^ h(static_cast<std::int32_t>(key.to)) ^ h(key.msg_id);
}

void to_json(json& j, const StatKey& key) {
  j = json{
      {"from", static_cast<std::int32_t>(key.from)}, {"to", static_cast<std::int32_t>(key.to)}, {"msg_id", key.msg_id}};
}

void from_json(const json& j, StatKey& key) {
  key.from = static_cast<ClientType>(ReadInt32(j, "from"));
  key.to = static_cast<ClientType>(ReadInt32(j, "to"));
  key.msg_id = ReadInt32(j, "msg_id");
}

void to_json(json& j, const SendStat& stat) { j = json{{"total", stat.total}, {"success", stat.success}}; }

void from_json(const json& j, SendStat& stat) {
  stat.total = ReadUInt64(j.at("total"));
  stat.success = ReadUInt64(j.at("success"));
}

// avg_cost is clamped to INT64_MAX so that the signed read in from_json accepts it back.
void to_json(json& j, const RecvStat& stat) {
  j = json{{"total", stat.total},
           {"avg_cost", static_cast<std::int64_t>(
                            std::min<std::uint64_t>(stat.avg_cost, std::numeric_limits<std::int64_t>::max()))}};
}

void from_json(const json& j, RecvStat& stat) {
  stat.total = ReadUInt64(j.at("total"));
  const json& cost = j.at("avg_cost");
  if (!cost.is_number()) {
    throw json::type_error::create(302, "\"avg_cost\" must be a number", &cost);
  }
  // Read as signed and cut toward zero; a negative mean (left by a writer
  // that let a negative cost wrap) is no time at all. A floating mean that
  // no 64-bit integer holds makes the text malformed.
  std::int64_t value = 0;
  if (cost.is_number_float()) {
    const double d = std::trunc(cost.get<double>());
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
      throw json::out_of_range::create(406, "\"avg_cost\" is out of range", &cost);
    value = static_cast<std::int64_t>(d);
  } else {
    value = cost.get<std::int64_t>();
  }
  stat.avg_cost = value < 0 ? 0 : static_cast<std::uint64_t>(value);
}

std::string SendStatsToText(const SendStatMap& stats) { return MapToText(stats); }
std::string RecvStatsToText(const RecvStatMap& stats) { return MapToText(stats); }
SendStatMap SendStatsFromText(const std::string& text) { return MapFromText<SendStatMap>(text); }
RecvStatMap RecvStatsFromText(const std::string& text) { return MapFromText<RecvStatMap>(text); }

void MergeRecvStat(RecvStat& memory, const RecvStat& stored) {
  // Totals and products are widened to 128 bits so the weighted sum cannot overflow. Example:
  // memory {2, 100} and stored {1, 400} give (200 + 400) / 3 = 200 with a total of 3. The quotient
  // never exceeds the larger mean, so it fits in 64 bits.
  unsigned __int128 weight = static_cast<unsigned __int128>(memory.total) + stored.total;
  // With both totals zero, the mean is left unchanged.
  if (weight != 0) {
    unsigned __int128 sum = static_cast<unsigned __int128>(memory.total) * memory.avg_cost +
                            static_cast<unsigned __int128>(stored.total) * stored.avg_cost;
    memory.avg_cost = static_cast<std::uint64_t>(sum / weight);
  }
  memory.total = SaturatingAdd(memory.total, stored.total);
}

void IpcQualityMonitor::CountSend(const IpcPacket& packet, bool accepted) {
  StatKey key{packet.from, packet.to, packet.msg_id};
  std::lock_guard lock(mu_);
  SendStat* stat = StatFor(send_, key);
  if (stat == nullptr) return;
  stat->total = SaturatingAdd(stat->total, 1);
  if (accepted) stat->success = SaturatingAdd(stat->success, 1);
}

void IpcQualityMonitor::CountRecv(const IpcPacket& packet, std::uint64_t now_us) {
  std::uint64_t cost = 0;
  // Example: sent at 1000 and received at now 1500 gives a cost of 500; a missing stamp, or one at
  // or after now, counts as 0.
  if (packet.send_time_us && *packet.send_time_us < now_us) cost = now_us - *packet.send_time_us;
  StatKey key{packet.from, packet.to, packet.msg_id};
  std::lock_guard lock(mu_);
  // Each receive is merged as a one-sample stat, so the running mean moves by its weight.
  if (RecvStat* stat = StatFor(recv_, key)) MergeRecvStat(*stat, RecvStat{1, cost});
}

SendStatMap IpcQualityMonitor::SendStats() const {
  std::lock_guard lock(mu_);
  // Returns a copy taken under the lock, so callers read it without holding mu_.
  return send_;
}

RecvStatMap IpcQualityMonitor::RecvStats() const {
  std::lock_guard lock(mu_);
  return recv_;
}

SendStatMap IpcQualityMonitor::LoadSendStats() { return SendStatsFromText(TakeStoredStats(kSendValueName)); }

RecvStatMap IpcQualityMonitor::LoadRecvStats() { return RecvStatsFromText(TakeStoredStats(kRecvValueName)); }

void IpcQualityMonitor::FlushSendStats() {
  // The stored text is taken before locking; its entries are then added key by key, and stored
  // kinds beyond the cap are dropped.
  SendStatMap stored = LoadSendStats();
  std::string text;
  {
    std::lock_guard lock(mu_);
    for (const auto& [key, value] : stored) {
      SendStat* stat = StatFor(send_, key);
      if (stat == nullptr) continue;
      stat->total = SaturatingAdd(stat->total, value.total);
      stat->success = SaturatingAdd(stat->success, value.success);
    }
    // The whole merged map is serialized, so the stored text afterwards holds the in-memory counts
    // plus whatever was stored before.
    text = SendStatsToText(send_);
  }
  StoreStats(kSendValueName, text);
}

void IpcQualityMonitor::FlushRecvStats() {
  RecvStatMap stored = LoadRecvStats();
  std::string text;
  {
    std::lock_guard lock(mu_);
    for (const auto& [key, value] : stored) {
      if (RecvStat* stat = StatFor(recv_, key)) MergeRecvStat(*stat, value);
    }
    text = RecvStatsToText(recv_);
  }
  StoreStats(kRecvValueName, text);
}

}  // namespace ipc
