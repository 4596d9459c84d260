/*
 * Builds, serializes and parses IPC packets, plus the helpers they use: strict JSON number
 * readers, a microsecond wall clock and a cached elevation flag. The stamping constructor fills
 * the header from this process's clock, a new GUID string, its process id and the cached
 * elevation. to_json writes the required fields and each optional field only when set. from_json
 * reads fields back through the strict readers and leaves absent optional fields as they were.
 */
#include "ipc/packet/ipc_packet.h"

#include <fmt/format.h>

#include <atomic>
#include <cstring>
#include <limits>

#include "os/base/process_state.h"
#include "os/base/system.h"
#include "platform/elevation.h"
#include "platform/guid_string.h"

namespace ipc {
namespace {

using json = nlohmann::json;

// FILETIME of 1970-01-01 00:00 UTC.
constexpr std::uint64_t kUnixEpochFileTime = 116444736000000000ull;

// Raises the JSON library's type_error 302, so every refused value surfaces as the same exception
// kind.
[[noreturn]] void Refuse(const json& value, const std::string& what) {
  throw json::type_error::create(302, what, &value);
}

std::optional<bool> ReadBool(const json& value) {
  // Null is refused explicitly here; any other non-boolean is refused by get<bool> itself.
  if (value.is_null()) Refuse(value, "type must be boolean, but is null");
  return value.get<bool>();
}

}  // namespace

std::int32_t ReadInt32(const json& object, const char* key) {
  const json& value = object.at(key);
  if (!value.is_number_integer()) {
    Refuse(value, fmt::format("\"{}\" must be an integer, but is {}", key, value.type_name()));
  }
  // Unsigned values are compared as uint64, so a huge value is never converted to int64 before the
  // check; 2147483648 throws out_of_range 406 here.
  if (value.is_number_unsigned()) {
    auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
      throw json::out_of_range::create(406, fmt::format("\"{}\" is out of range", key), &value);
    }
    return static_cast<std::int32_t>(v);
  }
  // Booleans fail is_number_integer, so only signed integers get here; -2147483649 is below the
  // range and throws 406.
  auto v = value.get<std::int64_t>();
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
    throw json::out_of_range::create(406, fmt::format("\"{}\" is out of range", key), &value);
  }
  return static_cast<std::int32_t>(v);
}

std::uint64_t ReadUInt64(const json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // A non-negative value held as signed, such as 5 parsed as int64, is accepted; -1 and every
  // non-integer fall through to the refusal.
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  Refuse(value, fmt::format("value must be a non-negative integer, but is {}", value.type_name()));
}

std::uint64_t NowMicros() {
  std::uint64_t ft = os::GetSystemTimeAsFileTime();
  // FILETIME counts 100 ns steps, so subtracting the epoch offset and dividing by 10 gives
  // microseconds; a clock before 1970 yields 0 instead of wrapping.
  return ft >= kUnixEpochFileTime ? (ft - kUnixEpochFileTime) / 10 : 0;
}

bool CachedProcessElevation() {
  // -1 until asked; a process-state reset asks again.
  static std::atomic<int> elevated{-1};
  // The reset hook is registered only on the first call, through a thread-safe static initialiser.
  static const bool reset_added = [] {
    os::AddProcessStateReset([] { elevated.store(-1); });
    return true;
  }();
  (void)reset_added;
  int known = elevated.load();
  if (known < 0) {
    int asked = IsProcessElevated() ? 1 : 0;
    // The first answer stays, also when two threads ask at once.
    elevated.compare_exchange_strong(known, asked);
  }
  return elevated.load() == 1;
}

IpcPacket::IpcPacket(ClientType from_type, ClientType to_type, std::int32_t id, const json& payload, bool handle_self)
    : from(from_type),
      to(to_type),
      msg_id(id),
      data(payload),
      uac(CachedProcessElevation()),
      handle_self_ipc(handle_self),
      send_time_us(NowMicros()),
      unique_id(::NewGuidString()),
      from_process_id(os::GetCurrentProcessId()),
      to_process_id(0) {}

// Optional fields are written only when they hold a value, so a packet parsed without them
// serializes without them.
void to_json(json& j, const IpcPacket& p) {
  j = json::object();
  j["from"] = static_cast<std::int32_t>(p.from);
  j["to"] = static_cast<std::int32_t>(p.to);
  j["msg_id"] = p.msg_id;
  j["data"] = p.data;
  if (p.uac) j["uac"] = *p.uac;
  if (p.handle_self_ipc) j["handle_self_ipc"] = *p.handle_self_ipc;
  if (p.send_time_us) j["send_time_us"] = *p.send_time_us;
  if (p.unique_id) j["unique_id"] = *p.unique_id;
  if (p.from_process_id) j["from_process_id"] = *p.from_process_id;
  if (p.to_process_id) j["to_process_id"] = *p.to_process_id;
  if (p.response_channel) j["response_channel"] = *p.response_channel;
}

// A missing required key throws from at(); "data" may be any JSON value. A string field of another
// type throws from get<std::string>.
void from_json(const json& j, IpcPacket& p) {
  if (!j.is_object()) Refuse(j, fmt::format("packet must be an object, but is {}", j.type_name()));
  p.from = static_cast<ClientType>(ReadInt32(j, "from"));
  p.to = static_cast<ClientType>(ReadInt32(j, "to"));
  p.msg_id = ReadInt32(j, "msg_id");
  p.data = j.at("data");
  if (auto it = j.find("uac"); it != j.end()) p.uac = ReadBool(*it);
  if (auto it = j.find("handle_self_ipc"); it != j.end()) p.handle_self_ipc = ReadBool(*it);
  if (auto it = j.find("send_time_us"); it != j.end()) p.send_time_us = ReadUInt64(*it);
  if (auto it = j.find("unique_id"); it != j.end()) p.unique_id = it->get<std::string>();
  if (auto it = j.find("from_process_id"); it != j.end()) p.from_process_id = ReadUInt64(*it);
  if (auto it = j.find("to_process_id"); it != j.end()) p.to_process_id = ReadUInt64(*it);
  if (auto it = j.find("response_channel"); it != j.end()) p.response_channel = it->get<std::string>();
}

std::string DumpCompact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string_view MessageText(const void* data, std::size_t size) {
  if (data == nullptr || size == 0) return {};
  const char* text = static_cast<const char*>(data);
  // Example: the bytes "ab\0c" with size 4 give "ab"; without any NUL, the whole size is taken.
  const void* nul = std::memchr(text, 0, size);
  return std::string_view(text, nul ? static_cast<const char*>(nul) - text : size);
}

}  // namespace ipc
