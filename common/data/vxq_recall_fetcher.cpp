/*
 * Sends recall-service requests and extracts the single item from the reply. FetchVxqRecall builds
 * the body with BuildRecallRequest, serializes it with DumpServiceJson, and posts it with a curl
 * header list that it owns. It then parses the reply and walks it with RecallReplyItem. Every
 * failure, whether in serializing, the request or parsing, ends in std::nullopt with a log line
 * rather than an exception.
 */
#include "common/data/vxq_recall_fetcher.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <memory>

#include "common/data/service_json.h"
#include "common/data/service_url.h"
#include "platform/guid_string.h"
#include "platform/logger.h"
#include "transfer/http/http_request.h"

using nlohmann::json;

namespace {

constexpr char kRecallPath[] = "/pcvxqopen/pcvxq_recall";

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

void Append(HeaderList& list, const std::string& line) {
  // After the first line, curl_slist_append returns the same head pointer, so releasing before
  // reset stops reset from freeing the list it is handed. When it returns null, the old list is
  // kept and this line is dropped.
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown) {
    list.release();
    list.reset(grown);
  }
}

// Member key of an object; null when the value is null or lacks the key.
const json& Member(const json& value, const char* key) {
  // The result is returned by reference, so a function-local static gives absent members a null to
  // refer to.
  static const json kNull;
  if (value.is_null()) return kNull;
  if (!value.is_object())
    throw json::type_error::create(305, fmt::format("cannot read \"{}\" of a {}", key, value.type_name()), &value);
  auto it = value.find(key);
  return it == value.end() ? kNull : *it;
}

// First element of an array; null when the value is null or empty.
const json& First(const json& value) {
  static const json kNull;
  if (value.is_null()) return kNull;
  if (!value.is_array())
    throw json::type_error::create(305, fmt::format("cannot read element 0 of a {}", value.type_name()), &value);
  return value.empty() ? kNull : value.front();
}

}  // namespace

json BuildRecallRequest(const std::string& cmd, const std::string& bid, const json& list_s) {
  return json{{"condition", {{"bid", bid}, {"listS", list_s}}},
              {"reqHead", {{"cmd", cmd}, {"requestId", NewGuidString()}}}};
}

json RecallReplyItem(const json& reply) {
  // For example, {"queue":[]} gives null at the first First and stays null to the end, while
  // {"queue":5} throws type_error 305.
  return Member(First(Member(First(Member(reply, "queue")), "items")), "fieldS");
}

std::optional<json> FetchVxqRecall(const std::string& cmd, const std::string& bid, const json& list_s) {
  std::string body;
  try {
    // Invalid UTF-8 in cmd, bid or list_s makes the strict dump throw, which returns nothing
    // before any request is sent.
    body = DumpServiceJson(BuildRecallRequest(cmd, bid, list_s));
  } catch (const json::exception& e) {
    KLOG("json dump fail, message: {}", e.what());
    return std::nullopt;
  }
  HeaderList headers;
  Append(headers, "Content-Type: application/json");
  // body.size() counts the bytes of the serialized text, which is exactly what is posted.
  Append(headers, fmt::format("Content-Length: {}", body.size()));
  Append(headers, fmt::format("{}: {}", kBusinessIdHeader, bid));
  const HttpResponse response = CurlPostWithHeaders(MakerServiceUrl(kRecallPath), headers.get(), body);
  if (!IsHttpSuccess(response, true)) {
    KLOG("curl request fail, error_code: {}, http_code: {}", response.error, response.http_code);
    return std::nullopt;
  }
  try {
    return RecallReplyItem(ParseServiceReply(response.body));
  } catch (const json::exception& e) {
    KLOG("json parse fail, message: {}", e.what());
    return std::nullopt;
  }
}
