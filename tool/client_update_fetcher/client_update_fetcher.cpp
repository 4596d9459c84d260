/*
 * Asks the update service for the platform's component list and maps failures onto
 * g_global_config->exit_code: 1 when every attempt fails, and 6 when the reply has a nonzero code,
 * cannot be read or lists no components. The file also holds the JSON converters for the reply's
 * records.
 */
#include "tool/client_update_fetcher/client_update_fetcher.h"

#include <fmt/format.h>

#include <chrono>
#include <thread>

#include "global_config/global_config.h"
#include "os/network.h"
#include "platform/logger.h"
#include "platform/multi_inst.h"
#include "transfer/http/http_request.h"

namespace data {

void from_json(const nlohmann::json& j, Component& c) {
  c.size = j.at("size").get<std::int64_t>();
  c.type = static_cast<ComponentType>(j.at("type").get<std::int32_t>());
  c.name = j.at("name").get<std::string>();
  c.url = j.at("url").get<std::string>();
  c.md5 = j.at("md5").get<std::string>();
  c.version = j.at("version").get<std::string>();
}

void to_json(nlohmann::json& j, const Component& c) {
  j = {{"size", static_cast<std::uint64_t>(c.size)}, {"type", static_cast<std::int32_t>(c.type)}, {"name", c.name},
       {"url", c.url}, {"md5", c.md5}, {"version", c.version}};
}

void from_json(const nlohmann::json& j, ClientUpdateInfo& info) {
  info.version = j.at("version").get<std::string>();
  // exp_id is optional; the other keys are required, and at throws when one is missing.
  if (j.contains("exp_id")) info.exp_id = j.at("exp_id").get<std::string>();
  info.components = j.at("components").get<std::vector<Component>>();
}

void to_json(nlohmann::json& j, const ClientUpdateInfo& info) {
  j = {{"version", info.version}, {"components", info.components}};
  if (info.exp_id) j["exp_id"] = *info.exp_id;
}

}  // namespace data

// Sleeps after every false result, the last one included, so n=15 and m=2000 spend up to 30 s
// sleeping before false comes back. An n of 0 or less returns false without calling f.
bool RetryCall(std::function<bool()> f, int n, int m) {
  for (int i = 0; i < n; ++i) {
    if (f()) return true;
    if (m > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m));
  }
  return false;
}

std::optional<data::ClientUpdateInfo> RequestClientUpdateInfo() {
  // Debug mode sends the request to the test host.
  const char* host = MultiInst::Instance().IsApiDebugMode() ? os::hosts::kApiTest : os::hosts::kApi;
  const std::string url = fmt::format("https://{}/v3/pcvxq_client_update", host);
  const std::string body = nlohmann::json{{"scene", 2}, {"oem_type", 0}}.dump();
  HttpResponse response;
  if (!RetryCall([&] {
        response = CurlPost(url, body);
        KLOG("retry update api, http code: {} error code: {}", response.http_code, response.error);
        return IsHttpSuccess(response, true);
      }, 15, 2000)) {
    g_global_config->exit_code = 1;
    return std::nullopt;
  }
  try {
    const auto reply = nlohmann::json::parse(response.body);
    // Any code other than 0 gives exit code 6; a missing code throws and lands in the catch below,
    // which also sets 6.
    if (reply.at("code") != 0) {
      g_global_config->exit_code = 6;
      return std::nullopt;
    }
    auto info = reply.at("data").get<data::ClientUpdateInfo>();
    if (info.components.empty()) {
      g_global_config->exit_code = 6;
      return std::nullopt;
    }
    return info;
  } catch (const std::exception& e) {
    KLOG("json parse fail, {}", e.what());
    g_global_config->exit_code = 6;
    return std::nullopt;
  }
}
