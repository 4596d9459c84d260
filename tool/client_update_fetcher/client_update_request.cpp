/*
 * Builds the update request from the device id, the configured channel and the collected
 * environment, posts it as compact JSON to the update endpoint and turns the answer into a
 * ClientUpdateReply. PostClientUpdateRequest drives the path: serialize, retry the libcurl post
 * through RetryCall, fall back to one WinHTTP post, then hand the body to ParseClientUpdateReply.
 * No failure leaves it as an exception; each ends as a StepResult whose exit code and detail codes
 * name the stage that failed.
 */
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
  // A missing channel id reads as 2000.
  const std::uint64_t channel_id =
      g_global_config->options.params.Read([](const InstallParams& p) { return p.channel_id.value_or(2000); });
  // The cast keeps the low 32 bits, so channel id 4294967297 (2^32 + 1) is sent as 1; the check
  // below logs both values for that case.
  request.supply_channel = static_cast<std::uint32_t>(channel_id);
  if (channel_id > std::numeric_limits<std::uint32_t>::max())
    KLOG("channel id {} does not fit supply_channel, sending its low 32 bits {}", channel_id, request.supply_channel);
  CollectEnvInfo(request.env_info);
  return request;
}

std::string ClientUpdateUrl() { return MakerServiceUrl(kClientUpdatePath); }

ClientUpdateReply RequestClientUpdateInfo() {
  return PostClientUpdateRequest(BuildClientUpdateRequest(), kClientUpdateRetryPauseMs);
}

ClientUpdateReply PostClientUpdateRequest(const ClientUpdateRequest& request, std::int32_t retry_pause_ms) {
  std::string body;
  try {
    // Dumping can throw, for example on text that is not UTF-8; the request is then not sent at
    // all and the reply carries kBuildRequestFailed.
    body = DumpServiceJson(json(request));
  } catch (const json::exception& e) {
    KLOG("post data json dump fail, message: {}", e.what());
    return {.result = {.exit_code = exit_code::kBuildRequestFailed}};
  }

  const std::string url = ClientUpdateUrl();
  HttpResponse response;
  int attempt = 0;
  // The lambda captures response by reference, so after RetryCall it holds the last try's answer;
  // attempt only numbers the tries in the log.
  const bool sent = RetryCall(
      [&] {
        response = CurlPost(url, body);
        KLOG("update api try {} of {}: http code {}, error code {}", ++attempt, kClientUpdateTries, response.http_code,
             response.error);
        return IsHttpSuccess(response, true);
      },
      kClientUpdateTries, retry_pause_ms);
  if (sent) return ParseClientUpdateReply(response.body);

  // The libcurl failure goes with the result whatever the fallback gives.
  StepResult result{.detail_code_0 = response.http_code, .detail_code_1 = response.error};
  KLOG("curl post error, httpcode {}, errorcode {}", response.http_code, response.error);
  response = WinHttpPost(url, body, "");
  if (!IsHttpSuccess(response, true)) {
    KLOG("winhttp post error, httpcode {}, errorcode {}", response.http_code, response.error);
    result.Merge({.exit_code = exit_code::kUpdateServiceUnreachable,
                  .detail_code_2 = response.http_code,
                  .detail_code_3 = response.error});
    return {.result = result};
  }
  ClientUpdateReply reply = ParseClientUpdateReply(response.body);
  // The parsed reply's result is merged into the one holding the libcurl codes, and that combined
  // result replaces the reply's own, so a WinHTTP success still reports why libcurl failed.
  result.Merge(reply.result);
  reply.result = result;
  return reply;
}

ClientUpdateReply ParseClientUpdateReply(const std::string& body) {
  // Every rejection returns this same value, so only the log tells a parse error from a nonzero
  // code or an empty component list.
  const ClientUpdateReply unusable{.result = {.exit_code = exit_code::kBadUpdateReply}};
  json reply;
  try {
    reply = ParseServiceReply(body);
    if (!reply.is_object())
      throw json::type_error::create(302, std::string("reply must be object, but is ") + reply.type_name(), &reply);
  } catch (const json::exception& e) {
    KLOG("json parse fail, {}", e.what());
    return unusable;
  }
  const auto code = reply.find("code");
  // A missing "code" or any value other than the number 0 is rejected; nlohmann compares numbers
  // by value, so 0.0 passes while the string "0" does not.
  if (code == reply.end() || *code != 0) return unusable;
  data::ClientUpdateInfo info;
  try {
    info = reply.at("data").get<data::ClientUpdateInfo>();
  } catch (const json::exception& e) {
    KLOG("json parse fail, {}", e.what());
    return unusable;
  }
  // A reply with no components counts as unusable, so a returned info always has at least one.
  if (info.components.empty()) return unusable;
  return {.info = std::move(info)};
}
