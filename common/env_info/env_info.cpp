/*
 * Turns an EnvInfo into the JSON object that the requests carry. Each field becomes one key named
 * as the field and keeps its value as it is: integers as numbers, strings as strings. Empty
 * strings and default numbers such as -1 and -2 are therefore always written.
 */
#include "common/env_info/env_info.h"

void to_json(nlohmann::json& j, const EnvInfo& info) {
  // Starting from a fresh object drops whatever j held before. The key order written below does
  // not survive, because nlohmann::json keeps object keys sorted by name.
  j = nlohmann::json::object();
  j["client_type"] = info.client_type;
  j["oem_type"] = info.oem_type;
  j["cpu_core_number"] = info.cpu_core_number;
  j["physical_memory"] = info.physical_memory;
  j["is_auto_pre_download"] = info.is_auto_pre_download;
  j["is_open_market"] = info.is_open_market;
  j["vt_state"] = info.vt_state;
  j["hyperv_state"] = info.hyperv_state;
  j["kvbox_version"] = info.kvbox_version;
  j["kelvars_version"] = info.kelvars_version;
  j["architecture"] = info.architecture;
  j["cpu_vendor"] = info.cpu_vendor;
  j["cpu_model"] = info.cpu_model;
  j["graphics_model"] = info.graphics_model;
  j["graphics_vendor"] = info.graphics_vendor;
  j["guid"] = info.guid;
  j["image_version"] = info.image_version;
  j["locale"] = info.locale;
  j["login_openid"] = info.login_openid;
  j["login_type"] = info.login_type;
  j["main_version"] = info.main_version;
  j["media_channel"] = info.media_channel;
  j["dravi"] = info.dravi;
  j["region"] = info.region;
  j["system_version"] = info.system_version;
  j["max_disk_size"] = info.max_disk_size;
  j["vxq_install_time"] = info.vxq_install_time;
  j["vxq_open_time"] = info.vxq_open_time;
  j["is_support_hyperv"] = info.is_support_hyperv;
}
