#include "report/pellix/pellix_client.h"

#include <fmt/format.h>

#include <mutex>

#include "report/device_id/device_id_slot.h"
#include "report/pellix/transport_mgr.h"

namespace {

std::mutex g_mutex;  // guards the three records below
PellixConfig g_config;
std::map<std::string, std::string> g_common_params;
std::map<std::string, PellixClient::ParamGetter> g_common_param_getters;

}  // namespace

void PellixClient::InitSDK(const PellixConfig& config) {
  {
    std::lock_guard lock(g_mutex);
    g_config = config;
  }
  TransportMgr::GetInstance()->Start();
}

void PellixClient::UninitSDK() { TransportMgr::GetInstance()->Stop(); }

PellixConfig PellixClient::config() {
  std::lock_guard lock(g_mutex);
  return g_config;
}

void PellixClient::set_common_params(const std::map<std::string, std::string>& params) {
  std::lock_guard lock(g_mutex);
  g_common_params = params;
}

std::map<std::string, std::string> PellixClient::common_params() {
  std::lock_guard lock(g_mutex);
  return g_common_params;
}

void PellixClient::set_common_param_getters(const std::map<std::string, ParamGetter>& getters) {
  std::lock_guard lock(g_mutex);
  g_common_param_getters = getters;
}

std::map<std::string, PellixClient::ParamGetter> PellixClient::common_param_getters() {
  std::lock_guard lock(g_mutex);
  return g_common_param_getters;
}

const std::string& PellixClient::PellixDeviceId() {
  static const std::string id = RVMacID::DeviceIdOfThisProcess();
  return id;
}
