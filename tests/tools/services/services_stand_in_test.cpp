// The services stand-in itself: reached on the real host names through the
// network map and its own CA, component archives with HEAD and ranges, fault
// modes for the first requests, and the request log.
#include "tests/tools/services/services_stand_in.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "os/net/network.h"
#include "platform/text_utils.h"
#include "tests/support/wait.h"
#include "transfer/http/http_request.h"

using nlohmann::json;
using testing_support::ServicesStandIn;

namespace {

// status stays 0 when the transfer fails.
struct Fetched {
  long status = 0;
  std::string headers;
  std::string body;
};

// One GET or HEAD with libcurl and the machine's network settings.
Fetched Fetch(const std::string& url, const char* range, bool head) {
  Fetched out;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  os::CurlNetworkSetup network;
  CURL* c = curl.get();
  network.Apply(c);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  if (range) curl_easy_setopt(c, CURLOPT_RANGE, range);
  if (head) curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  // The unary + turns the captureless lambda into a plain function pointer, which curl's variadic
  // setopt needs. The same callback fills either the body or the headers, picking its string
  // through the user pointer. Returning size * n tells curl that every byte was taken.
  auto append = +[](char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
  };
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, append);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &out.body);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, append);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &out.headers);
  // The response code is read only when the transfer succeeded.
  if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &out.status);
  return out;
}

// 70000 bytes built from a formula on each index, so every call returns the same content and tests
// can compare against a fresh call; the size is above the 65530 offset that the range test uses.
std::string Archive() {
  std::string bytes(70000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131) ^ (i >> 7));
  return bytes;
}

TEST(ServicesStandIn, AnswersOnTheProductionAndTestHostsAndLogsWhichWasUsed) {
  ServicesStandIn services(
      {{"version", "5.2.0.1"},
       {"components", {{{"name", "store"}, {"type", 1}, {"file", "store.7z"}, {"version", "5.2.0.1"}}}}},
      {{"store.7z", Archive()}});
  ASSERT_TRUE(services.ok());

  const HttpResponse production = CurlPost("https://api.kelvars.example/v3/pcvxq_client_update", "{}");
  ASSERT_TRUE(IsHttpSuccess(production, true)) << production.error << " " << production.http_code;
  const json reply = json::parse(production.body);
  EXPECT_EQ(reply["code"], 0);
  const json& component = reply["data"]["components"][0];
  // The reported size and MD5 come from the served file itself.
  EXPECT_EQ(component["size"], 70000);
  std::string md5 = ComputeMd5Hex(Archive().data(), static_cast<std::int32_t>(Archive().size()));
  // The MD5 hex is lowercased before comparing, since the expectation requires the reply's
  // lowercase form.
  for (char& c : md5) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(component["md5"], md5);
  EXPECT_EQ(component["url"], "https://dl.kelvars.example/components/store.7z");
  // The scenario sets no experiment, so the reply has no exp_id at all.
  EXPECT_FALSE(reply["data"].contains("exp_id"));

  const HttpResponse test_host = CurlPost("https://api-test.kelvars.example/v3/pcvxq_client_update", "{\"a\":1}");
  EXPECT_TRUE(IsHttpSuccess(test_host, true));

  // Requests to both hosts are logged under the same endpoint; the Host header and SNI tell them
  // apart.
  const auto log = services.Requests("client_update");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(testing_support::HeaderValues(log[0], "Host"), std::vector<std::string>{"api.kelvars.example"});
  EXPECT_EQ(log[0]["sni"], "api.kelvars.example");
  EXPECT_EQ(testing_support::HeaderValues(log[1], "Host"), std::vector<std::string>{"api-test.kelvars.example"});
  EXPECT_EQ(testing_support::RequestBody(log[1]), "{\"a\":1}");
}

TEST(ServicesStandIn, ServesComponentArchivesWithHeadAndRanges) {
  ServicesStandIn services(
      json{{"components", {{{"name", "store"}, {"type", 1}, {"file", "store.7z"}, {"version", "1"}}}}},
      {{"store.7z", Archive()}});
  ASSERT_TRUE(services.ok());
  const std::string url = "https://dl.kelvars.example/components/store.7z";

  const Fetched head = Fetch(url, nullptr, true);
  EXPECT_EQ(head.status, 200);
  EXPECT_NE(head.headers.find("Content-Length: 70000"), std::string::npos) << head.headers;
  EXPECT_NE(head.headers.find("Accept-Ranges: bytes"), std::string::npos) << head.headers;

  // An open-ended range from 65530 returns the last 4470 bytes with status 206, and Content-Range
  // ends at 69999, which is the size minus one.
  const Fetched part = Fetch(url, "65530-", false);
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, Archive().substr(65530));
  EXPECT_NE(part.headers.find("Content-Range: bytes 65530-69999/70000"), std::string::npos) << part.headers;

  const Fetched whole = Fetch(url, nullptr, false);
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, Archive());
  EXPECT_EQ(Fetch("https://dl.kelvars.example/components/other.7z", nullptr, false).status, 404);
  // HEAD, the range request, the whole download and the 404 all count, so requests for missing
  // files are logged too.
  EXPECT_EQ(services.Requests("component").size(), 4u);
}

TEST(ServicesStandIn, FaultsApplyToTheFirstRequestsOfTheirEndpoint) {
  // downloader_policy returns 503 for its first two requests only; recall, given no times, has its
  // body replaced by text that is not JSON.
  ServicesStandIn services(json{{"faults",
                                 {{"downloader_policy", {{"mode", "status"}, {"status", 503}, {"times", 2}}},
                                  {"recall", {{"mode", "body"}, {"body", "not json"}}}}}});
  ASSERT_TRUE(services.ok());
  const std::string policy = "https://api.kelvars.example/pc_vxq/pcvxq_get_downloader_policy";
  EXPECT_EQ(CurlPost(policy, "{}").http_code, 503);
  EXPECT_EQ(CurlPost(policy, "{}").http_code, 503);
  const HttpResponse third = CurlPost(policy, "{}");
  EXPECT_EQ(third.http_code, 200);
  EXPECT_EQ(json::parse(third.body)["msg"], "SUCCESS");
  EXPECT_EQ(CurlPost("https://api.kelvars.example/pcvxqopen/pcvxq_recall", "{}").body, "not json");
  // Faulted requests are logged as well, so three requests show up.
  EXPECT_EQ(services.Requests("downloader_policy").size(), 3u);
}

TEST(ServicesStandIn, SlowBodyArrivesWhole) {
  ServicesStandIn services(json{{"faults", {{"diagnosis_upload", {{"mode", "slow"}, {"rate", 40}}}}}});
  ASSERT_TRUE(services.ok());
  const auto start = std::chrono::steady_clock::now();
  const HttpResponse reply = CurlPost("https://diag.kelvars.example/upload/callback_log", "{}");
  EXPECT_EQ(reply.body, R"({"code":0,"msg":"ok"})");
  // At 40 B/s the body takes about half a second; checking only 300 ms leaves room for timing
  // slack.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300)) << "20 bytes at 40 B/s";
}

TEST(ServicesStandIn, EndsByItselfAndTakesItsMapLinesAlong) {
  ASSERT_TRUE(os::SetNetworkMapping("other.example", 443, "127.0.0.1", 9));
  ServicesStandIn services(json::object(), {}, /*max_life_s=*/1);
  ASSERT_TRUE(services.ok());
  // Waits (bounded) until the stand-in has ended and unpointed the map.
  std::vector<os::NetworkMapping> map;
  testing_support::WaitUntil([&] { return (map = os::ReadNetworkMap()).size() == 1; }, std::chrono::seconds(30),
                             std::chrono::milliseconds(50));
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(map[0].host, "other.example");
}

}  // namespace
