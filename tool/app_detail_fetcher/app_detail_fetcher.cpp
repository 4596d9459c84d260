/*
 * Fetches one package's app detail with a memory cache in front and a Configs.db record behind.
 * GetAppDetail checks the process-wide map, then posts a request carrying freshly collected
 * environment info and reads data.apps[package] from the reply. It writes that entry as the
 * package's record and caches it. A reply without a usable entry returns the stored record
 * instead, without caching it. The same from_json reads both the service's entry and the stored
 * record, which to_json writes.
 */
#include "tool/app_detail_fetcher/app_detail_fetcher.h"

#include <fmt/format.h>

#include <limits>
#include <mutex>
#include <unordered_map>

#include "common/data/service_json.h"
#include "common/data/service_url.h"
#include "common/db/config_table.h"
#include "common/env_info/collect_env_info.h"
#include "os/base/json_parse.h"
#include "os/file/path.h"
#include "platform/logger.h"
#include "platform/multi_inst.h"
#include "transfer/http/http_request.h"

using nlohmann::json;

namespace {

constexpr char kAppDetailPath[] = "/pc_vxq_client/pcvxq_get_app_detail";

// The memory cache: package -> detail, filled from good replies only and
// kept until the process ends. Guarded by g_cache_mutex, which is never held
// across a request or a database access.
std::mutex g_cache_mutex;
std::unordered_map<std::string, AppDetail>& Cache() {
  // Allocated once and never freed, so no destructor runs for it at process exit.
  static auto* cache = new std::unordered_map<std::string, AppDetail>();
  return *cache;
}

std::wstring ConfigsDbPath() { return os::wpath::Join(MultiInst::Instance().GetAppDataSubdir(4), L"Configs.db"); }

// data.apps[package] of a reply, read as a detail; nothing when any part is
// missing or unreadable.
std::optional<AppDetail> DetailOfReply(const std::string& body, const std::string& package) {
  try {
    return ParseServiceReply(body).at("data").at("apps").at(package).get<AppDetail>();
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

// Any exception while parsing or converting the stored value gives nothing, so an unreadable
// record counts as absent.
std::optional<AppDetail> DetailOfRecord(const std::optional<ConfigRecord>& record) {
  if (!record) return std::nullopt;
  try {
    return os::ParseJson(record->value).get<AppDetail>();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

void from_json(const json& j, AppDetail& detail) {
  // Fills a local copy and assigns it at the end, so a throw on any member leaves detail
  // unchanged.
  AppDetail d;
  d.pkg_name = JsonStringMember(j, "pkg_name");
  d.app_name = JsonStringMember(j, "app_name");
  d.icon = JsonStringMember(j, "icon");
  d.downloader_icon = JsonStringMember(j, "downloader_icon");
  d.game_type = static_cast<std::int32_t>(JsonNumberMember(j, "game_type", std::numeric_limits<std::int32_t>::min(),
                                                           std::numeric_limits<std::int32_t>::max()));
  if (j.contains("developer")) d.developer = JsonStringMember(j, "developer");
  detail = std::move(d);
}

void to_json(json& j, const AppDetail& detail) {
  j = json::object();
  j["pkg_name"] = detail.pkg_name;
  j["app_name"] = detail.app_name;
  j["icon"] = detail.icon;
  j["downloader_icon"] = detail.downloader_icon;
  j["game_type"] = detail.game_type;
  if (detail.developer) j["developer"] = *detail.developer;
}

json BuildAppDetailRequest(const std::string& package) {
  EnvInfo env_info;
  CollectEnvInfo(env_info);
  return {{"env_info", env_info}, {"pkg_name", package}};
}

// Package p gives kelvars.p.fetcher.cache.app_detail.
std::string AppDetailRecordKey(const std::string& package) {
  return fmt::format("kelvars.{}.fetcher.cache.app_detail", package);
}

std::optional<AppDetail> GetAppDetail(const std::string& package) {
  {
    std::lock_guard lock(g_cache_mutex);
    const auto it = Cache().find(package);
    if (it != Cache().end()) return it->second;
  }
  // The lock is already released here, so concurrent callers for one package may both miss and
  // both post; the last insertion wins.
  std::string body;
  try {
    body = DumpServiceJson(BuildAppDetailRequest(package));
  } catch (const json::exception& e) {
    KLOG("post data json dump fail, message: {}", e.what());
    return std::nullopt;
  }
  const HttpResponse response = CurlPost(MakerServiceUrl(kAppDetailPath), body);
  // A failed request returns nothing without consulting the stored record.
  if (!IsHttpSuccess(response, true)) return std::nullopt;

  std::optional<AppDetail> detail = DetailOfReply(response.body, package);
  config_table::ConfigTable table(ConfigsDbPath());
  const std::string key = AppDetailRecordKey(package);
  // The fallback is not cached, so the next call asks the service again.
  if (!detail) return DetailOfRecord(table.Get(key));
  try {
    // The record is written before the cache; a dump failure is only logged, and the detail is
    // still cached and returned.
    table.Set({key, DumpServiceJson(json(*detail)), false, ""});
  } catch (const json::exception& e) {
    // A reply's texts are valid UTF-8: the parser has checked them.
    KLOG("json dump fail, message: {}", e.what());
  }
  std::lock_guard lock(g_cache_mutex);
  Cache()[package] = *detail;
  return detail;
}

void ClearAppDetailCacheForTesting() {
  std::lock_guard lock(g_cache_mutex);
  Cache().clear();
}
