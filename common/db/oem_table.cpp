/*
 * Stores and reads each channel's update-service reply as compact JSON in the OTable.db config
 * table, keyed by ChannelKey. Reading rejects text that is not JSON or that lists no components
 * and logs why, so callers get either a usable list or nothing.
 */
#include "common/db/oem_table.h"

#include <fmt/format.h>

#include "os/base/json_parse.h"
#include "os/file/path.h"
#include "platform/logger.h"
#include "platform/multi_inst.h"

namespace oem {

OemTable::OemTable() : ConfigTable(os::wpath::Join(MultiInst::Instance().GetAppDataSubdir(4), L"OTable.db")) {}

std::string OemTable::ChannelKey(std::uint64_t channel_id) {
  // Channel 7 gives "oem.channel.client_update_info.7"; the getter, the setter and the delete all
  // use this key.
  return fmt::format("oem.channel.client_update_info.{}", channel_id);
}

std::optional<nlohmann::json> OemTable::GetClientUpdateInfoJson(std::uint64_t channel_id) {
  const auto record = Get(ChannelKey(channel_id));
  if (!record) return std::nullopt;
  nlohmann::json info;
  try {
    info = os::ParseJson(record->value);
  } catch (const std::exception& e) {
    KLOG("stored component list of channel {} is not JSON: {}", channel_id, e.what());
    return std::nullopt;
  }
  // find is only valid on an object, so a non-object gets end() and fails the check below.
  const auto components = info.is_object() ? info.find("components") : info.end();
  if (!info.is_object() || components == info.end() || !components->is_array() || components->empty()) {
    KLOG("stored component list of channel {} names no component", channel_id);
    return std::nullopt;
  }
  return info;
}

void OemTable::SetClientUpdateInfoJson(std::uint64_t channel_id, const nlohmann::json& info) {
  // Indent -1 gives one-line output, and error_handler_t::replace puts U+FFFD in place of invalid
  // UTF-8 instead of throwing.
  Set({ChannelKey(channel_id), info.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), false, ""});
}

}  // namespace oem
