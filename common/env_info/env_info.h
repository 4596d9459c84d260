// The environment record: a description of the machine and of the installed
// platform that the update, self-update policy and app-detail requests carry
// under "env_info".
//
// JSON form: one object with exactly the 29 keys below, named as the
// fields; the eight first numbers and is_support_hyperv as integers, the 17
// texts as strings (empty ones written, never left out), the last three
// numbers as unsigned integers. Texts are UTF-8; one that is not makes the
// serialisation of the request fail (the JSON library's type error 316).
// The installer never reads a record back.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

struct EnvInfo {
  std::int32_t client_type = -1;
  std::int32_t oem_type = 0;
  std::int32_t cpu_core_number = 0;
  std::int32_t physical_memory = 0;  // GiB
  std::int32_t is_auto_pre_download = 0;
  std::int32_t is_open_market = 0;
  std::int32_t vt_state = -2;
  std::int32_t hyperv_state = -2;
  std::string kvbox_version;
  std::string kelvars_version;
  std::string architecture;
  std::string cpu_vendor;
  std::string cpu_model;
  std::string graphics_model;
  std::string graphics_vendor;
  std::string guid;
  std::string image_version;
  std::string locale;
  std::string login_openid;
  std::string login_type;
  std::string main_version;
  std::string media_channel;
  std::string dravi;
  std::string region;
  std::string system_version;
  std::uint64_t max_disk_size = 0;
  std::uint64_t vxq_install_time = 0;
  std::uint64_t vxq_open_time = 0;
  std::int32_t is_support_hyperv = 1;
};

void to_json(nlohmann::json& j, const EnvInfo& info);
