#include "tool/client_update_fetcher/client_update_request.h"

#include <limits>

#include "common/data/service_json.h"
#include "common/data/service_url.h"
#include "common/env_info/collect_env_info.h"
#include "global_config/exit_code.h"
#include "global_config/global_config.h"
#include "platform/logger.h"
#include "report/pellix/pellix_client.h"
#include "tool/client_update_fetcher/retry_call.h"
#include "transfer/http/http_request.h"

using nlohmann::json;

namespace {

constexpr char kClientUpdatePath[] = "/v3/pcvxq_client_update";

}  // namespace

void to_json(json& j, const ClientUpdateRequest& request) {
  j = json::object();
  j["env_info"] = request.env_info;
  j["guid"] = request.guid;
  j["oem_type"] = request.oem_type;
  j["scene"] = request.scene;
  j["supply_channel"] = request.supply_channel;
}

ClientUpdateRequest BuildClientUpdateRequest() {
  ClientUpdateRequest request;
  request.guid = PellixClient::PellixDeviceId();
  const std::uint64_t channel_id =
      g_global_config->options.params.Read([](const InstallParams& p) { return p.channel_id.value_or(2000); });
  request.supply_channel = static_cast<std::uint32_t>(channel_id);
  if (channel_id > std::numeric_limits<std::uint32_t>::max())
    KLOG("channel id {} does not fit supply_channel, sending its low 32 bits {}", channel_id, request.supply_channel);
  CollectEnvInfo(request.env_info);
  return request;
}

std::string ClientUpdateUrl() { return MakerServiceUrl(kClientUpdatePath); }

std::optional<data::ClientUpdateInfo> RequestClientUpdateInfo() {
  return PostClientUpdateRequest(BuildClientUpdateRequest(), kClientUpdateRetryPauseMs);
}

std::optional<data::ClientUpdateInfo> PostClientUpdateRequest(const ClientUpdateRequest& request,
                                                              std::int32_t retry_pause_ms) {
  GlobalConfig& config = *g_global_config;
  std::string body;
  try {
    body = DumpServiceJson(json(request));
  } catch (const json::exception& e) {
    KLOG("post data json dump fail, message: {}", e.what());
    config.error.exit_code = exit_code::kBuildRequestFailed;
    return std::nullopt;
  }

  const std::string url = ClientUpdateUrl();
  HttpResponse response;
  const bool sent = RetryCall(
      [&] {
        response = CurlPost(url, body);
        KLOG("retry update api, http code: {} error code: {}", response.http_code, response.error);
        return IsHttpSuccess(response, true);
      },
      kClientUpdateTries, retry_pause_ms);
  if (!sent) {
    const std::int32_t previous_exit_code = config.error.exit_code.exchange(exit_code::kUpdateServiceUnreachable);
    config.error.detail_code_0 = response.http_code;
    config.error.detail_code_1 = response.error;
    KLOG("curl post error, httpcode {}, errorcode {}", response.http_code, response.error);
    response = WinHttpPost(url, body, "");
    if (!IsHttpSuccess(response, true)) {
      config.error.detail_code_2 = response.http_code;
      config.error.detail_code_3 = response.error;
      KLOG("winhttp post error, httpcode {}, errorcode {}", response.http_code, response.error);
      return std::nullopt;
    }
    config.error.exit_code = previous_exit_code;
  }
  return ParseClientUpdateReply(response.body);
}

std::optional<data::ClientUpdateInfo> ParseClientUpdateReply(const std::string& body) {
  GlobalConfig& config = *g_global_config;
  json reply;
  try {
    reply = ParseServiceReply(body);
    if (!reply.is_object())
      throw json::type_error::create(302, std::string("reply must be object, but is ") + reply.type_name(), &reply);
  } catch (const json::exception& e) {
    KLOG("json parse fail, {}", e.what());
    config.error.exit_code = exit_code::kBadUpdateReply;
    return std::nullopt;
  }
  const auto code = reply.find("code");
  if (code == reply.end() || *code != 0) {
    config.error.exit_code = exit_code::kBadUpdateReply;
    return std::nullopt;
  }
  data::ClientUpdateInfo info;
  try {
    info = reply.at("data").get<data::ClientUpdateInfo>();
  } catch (const json::exception& e) {
    KLOG("json parse fail, {}", e.what());
    config.error.exit_code = exit_code::kBadUpdateReply;
    return std::nullopt;
  }
  if (info.components.empty()) {
    config.error.exit_code = exit_code::kBadUpdateReply;
    return std::nullopt;
  }
  return info;
}
