// The IPC packet: a routing header around a free JSON payload, carried on a
// channel as its compact JSON text followed by one NUL byte.
#pragma once
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "ipc/packet/client_type.h"

namespace ipc {

// msg_id of a query packet.
inline constexpr std::int32_t kQueryMsgId = 9999;

struct IpcPacket {
  // A packet with the defaults that a receiver starts from.
  IpcPacket() = default;
  // A fresh packet of this process: stamped with the current time, a new
  // unique id, the own process id and the own elevation.
  IpcPacket(ClientType from, ClientType to, std::int32_t msg_id, const nlohmann::json& data, bool handle_self_ipc);

  ClientType from = kClientUnknown;
  ClientType to = kClientUnknown;
  std::int32_t msg_id = 0;
  nlohmann::json data;
  std::optional<bool> uac = true;
  std::optional<bool> handle_self_ipc = false;
  std::optional<std::uint64_t> send_time_us;
  std::optional<std::string> unique_id;
  std::optional<std::uint64_t> from_process_id = 0;
  std::optional<std::uint64_t> to_process_id = 0;
  std::optional<std::string> response_channel;
};

using IpcPacketPtr = std::shared_ptr<IpcPacket>;

// A packet from the own client type (0 before ipc::Init).
IpcPacketPtr MakeIpcPacket(ClientType to, std::int32_t msg_id, const nlohmann::json& data, bool handle_self_ipc);

// Wall-clock microseconds since 1970-01-01 00:00 UTC.
std::uint64_t NowMicros();

// The process's elevation, asked once and kept.
bool CachedProcessElevation();

// Both conversions refuse values of the wrong kind: "from", "to" and
// "msg_id" must be integers within 32 bits, the process ids and the time
// stamp non-negative integers (no booleans, no fractions). A refused or
// missing value throws the JSON library's exception.
void to_json(nlohmann::json& j, const IpcPacket& packet);
void from_json(const nlohmann::json& j, IpcPacket& packet);

// The compact text of a JSON value (keys in ascending order, non-ASCII as
// raw UTF-8). Invalid UTF-8 inside strings is replaced by U+FFFD instead of
// failing, so that no payload can make a writer throw.
std::string DumpCompact(const nlohmann::json& value);

// The text of a channel message: its bytes up to the first NUL.
std::string_view MessageText(const void* data, std::size_t size);

// Strict readers shared with the query and statistics records.
std::int32_t ReadInt32(const nlohmann::json& object, const char* key);
std::uint64_t ReadUInt64(const nlohmann::json& value);

}  // namespace ipc
