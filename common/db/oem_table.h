// oem::OemTable: the update service's component list per distribution
// channel, kept in the configs table of "OTable.db" under the key
// "oem.channel.client_update_info.<channel id>" (value: the reply record as
// compact JSON, not enciphered, json_data empty). When an SDK product is
// named, the download stage stores the list it goes on with: the update
// service's, or this stored one when the service gives none; an install-only
// run takes its list from here. Used by the install thread only.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "common/db/config_table.h"

namespace oem {

class OemTable : public config_table::ConfigTable {
 public:
  // Opens "OTable.db" in the "db" folder; a file that cannot be opened is
  // logged and leaves the table empty.
  OemTable();

  static std::string ChannelKey(std::uint64_t channel_id);

  // The stored reply of the channel as JSON. Nothing when there is none, when
  // it is not JSON, or when it names no component at all ("components"
  // missing, not an array, or empty): a list without components installs
  // nothing, and the caller must treat it as unusable.
  std::optional<nlohmann::json> GetClientUpdateInfoJson(std::uint64_t channel_id);
  // Stores the reply's JSON compactly; the result is not passed on.
  void SetClientUpdateInfoJson(std::uint64_t channel_id, const nlohmann::json& info);
  void DeleteClientUpdateInfo(std::uint64_t channel_id) { Delete(ChannelKey(channel_id)); }
};

}  // namespace oem
