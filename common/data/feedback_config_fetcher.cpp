/*
 * Builds the support-group settings: built-in defaults, which a recall-service reply may replace
 * field by field. FetchKXGroupCfg asks FetchVxqRecall for the scene's item, parses its "content"
 * text with ParseServiceReply, and reads the first array element with the service_json member
 * readers. Any JSON error leaves the remaining fields at their defaults.
 */
#include "common/data/feedback_config_fetcher.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "common/data/service_json.h"
#include "common/data/vxq_recall_fetcher.h"
#include "platform/logger.h"

using nlohmann::json;

namespace {

constexpr char kDefaultGroupNumber[] = "614207385";
// The messaging service's join page; the link carries the group's join token
// and the group number.
constexpr char kDefaultJoinLink[] =
    "https://qun.messaging.example/join?authKey=Yk3jW0pC6kMb7vBt&k=7Fh2Lq9xVd&group_code=614207385";

}  // namespace

SupportGroupConfig DefaultSupportGroupConfig() { return {kDefaultGroupNumber, kDefaultJoinLink}; }

SupportGroupConfig FetchKXGroupCfg(const std::string& scene) {
  // Defaults come first, so a failed request, a null item or any parse error still returns a
  // usable config.
  SupportGroupConfig config = DefaultSupportGroupConfig();
  const json list_s = {{"scene", {{"repStr", {scene.empty() ? "unkown" : scene}}}},
                       {"error_code", {{"repStr", {"0"}}}}};
  const std::optional<json> item = FetchVxqRecall("RecallBbsFeedbackCfg", "vxqpcclient", list_s);
  if (!item) return config;
  try {
    const json content = ParseServiceReply(JsonStringMember(*item, "content"));
    const json& first = content.at(0);
    // The number is stored before the link is read, so a bad "kx_group_link" gives the fetched
    // number with the default link. A negative or non-number "kx_number" throws here and keeps
    // both defaults.
    config.group_number =
        std::to_string(JsonNumberMember(first, "kx_number", 0, std::numeric_limits<std::int64_t>::max()));
    config.join_link = JsonStringMember(first, "kx_group_link");
  } catch (const json::exception& e) {
    KLOG("FetchKXGroupCfg json parse error, {}", e.what());
  }
  return config;
}
