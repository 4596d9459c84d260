/*
 * Reads incoming IPC bodies strictly and writes outgoing ones under the wire key names. Readers go
 * through ReadString, ReadBool or ReadNumber, which check the JSON type and throw the library's
 * type_error (302) naming the key. at() throws for a missing required key. Writers build the fixed
 * fields first, then add each optional field only when it holds a value.
 */
#include "impl/install/ipc_messages.h"

#include <fmt/format.h>

#include <limits>
#include <type_traits>

#include "common/data/service_json.h"
#include "ipc/packet/ipc_packet.h"

namespace {

using json = nlohmann::json;

// Uses the library's own type_error so handlers catch it like any JSON mismatch; for example:
// "app_id" must be a string, but is number.
[[noreturn]] void WrongType(const json& value, const char* key, const char* wanted) {
  throw json::type_error::create(302, fmt::format("\"{}\" must be {}, but is {}", key, wanted, value.type_name()),
                                 &value);
}

// Integer, unsigned and floating numbers; a floating value is truncated. A
// value the field cannot hold is a JSON error like a wrong type.
template <typename Int>
Int ReadNumber(const json& j, const char* key) {
  // Unsigned 64-bit fields have their own reader because their range exceeds int64_t; every other
  // type must be signed and at most 64 bits, checked at compile time.
  if constexpr (std::is_same_v<Int, std::uint64_t>) {
    return JsonUnsignedMember(j, key);
  } else {
    static_assert(std::is_signed_v<Int> && sizeof(Int) <= sizeof(std::int64_t));
    // The range uses the target type's limits, so for int32_t the value 3000000000 is rejected
    // instead of wrapped.
    return static_cast<Int>(JsonNumberMember(j, key, std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max()));
  }
}

std::string ReadString(const json& j, const char* key) {
  const json& v = j.at(key);
  if (!v.is_string()) WrongType(v, key, "a string");
  return v.get<std::string>();
}

bool ReadBool(const json& j, const char* key) {
  const json& v = j.at(key);
  if (!v.is_boolean()) WrongType(v, key, "a boolean");
  return v.get<bool>();
}

template <typename T>
void PutOptional(json& j, const char* key, const std::optional<T>& value) {
  // An empty optional leaves the key out rather than writing null.
  if (value) j[key] = *value;
}

}  // namespace

void from_json(const json& j, InstallerAppInstallState& value) {
  value.app_id = ReadString(j, "app_id");
  value.state = ReadString(j, "state");
  value.progress = ReadString(j, "progress");
  value.completed_size = ReadString(j, "completed_size");
  value.total_size = ReadString(j, "total_size");
  value.download_speed = ReadString(j, "download_speed");
  value.is_installing_engine = ReadBool(j, "is_installing_engine");
  // Optional keys are read only when present; a present key of the wrong type still throws.
  if (j.contains("app_type")) value.app_type = ReadNumber<std::int32_t>(j, "app_type");
  if (j.contains("engine_name")) value.engine_name = ReadString(j, "engine_name");
}

void from_json(const json& j, InstallCtrl& value) {
  value.code = ReadNumber<std::int32_t>(j, "code");
  if (j.contains("app_id")) value.app_id = ReadString(j, "app_id");
  if (j.contains("source")) value.source = ReadString(j, "source");
}

void from_json(const json& j, InstallerParams& value) {
  value.app_id = ReadString(j, "app_id");
  value.pseudo_protocol = ReadString(j, "pseudo_protocol");
  if (j.contains("show")) value.show = ReadBool(j, "show");
}

void from_json(const json& j, QueryStopDownload& value) {
  // A body that is not an object, such as null, is accepted and leaves channel_id empty.
  if (j.is_object() && j.contains("channel_id")) value.channel_id = ReadNumber<std::uint64_t>(j, "channel_id");
}

void to_json(json& j, const QueryStopDownload& value) {
  // Starting from an empty object makes the result {} rather than null when no field is set.
  j = json::object();
  PutOptional(j, "channel_id", value.channel_id);
}

void to_json(json& j, const ShowStoreRequest& value) {
  j = json::object();
  PutOptional(j, "show_tray", value.show_tray);
  PutOptional(j, "show_main_window", value.show_main_window);
}

void to_json(json& j, const SdkWindowState& value) {
  j = json{{"state", value.state}, {"product_id", value.product_id}};
  PutOptional(j, "hwnd", value.hwnd);
}

// The object's compact text becomes a JSON string value, so the receiver must parse it a second
// time.
json SdkWindowStateData(const SdkWindowState& value) { return ipc::DumpCompact(json(value)); }

void to_json(json& j, const InstallerStateMessage::ProgressInfo& value) {
  j = json{{"percent", value.percent},
           {"completed_length", value.completed_length},
           {"total_length", value.total_length},
           {"download_speed", value.download_speed}};
}

void to_json(json& j, const InstallerStateMessage::AppletReportInfo& value) {
  j = json::object();
  PutOptional(j, "from_source", value.from_source);
  PutOptional(j, "lvgamead_id", value.lvgamead_id);
  PutOptional(j, "lvgamead_pos_id", value.lvgamead_pos_id);
  PutOptional(j, "lvgamead_scene_id", value.lvgamead_scene_id);
  PutOptional(j, "lvgamead_card_id", value.lvgamead_card_id);
  PutOptional(j, "is_lvgamead", value.is_lvgamead);
  PutOptional(j, "appname", value.appname);
}

void to_json(json& j, const InstallerStateMessage& value) {
  // Wire keys differ from member names, such as actual_pkgname becoming actualPkgname, while
  // several optional keys stay snake_case.
  j = json{{"pkgname", value.pkgname},
           {"actualPkgname", value.actual_pkgname},
           {"percent", value.percent},
           {"status", value.status},
           {"completedLength", value.completed_length},
           {"totalLength", value.total_length},
           {"downloadSpeed", value.download_speed},
           {"engineProgress", value.engine_progress}};
  PutOptional(j, "engine_name", value.engine_name);
  // game_type and installing_market start as 0 and false, so they appear in every message unless
  // reset to nullopt.
  PutOptional(j, "gameType", value.game_type);
  PutOptional(j, "installing_market", value.installing_market);
  PutOptional(j, "last_modify_utc_ms", value.last_modify_utc_ms);
  PutOptional(j, "source", value.source);
  PutOptional(j, "code", value.code);
  PutOptional(j, "notify_source", value.notify_source);
  PutOptional(j, "recommend_id", value.recommend_id);
  PutOptional(j, "progress_info", value.progress_info);
  PutOptional(j, "first_launch", value.first_launch);
  PutOptional(j, "applet_report_info", value.applet_report_info);
  PutOptional(j, "from_source", value.from_source);
}
