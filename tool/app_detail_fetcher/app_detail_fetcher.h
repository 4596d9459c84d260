// The detail of the app that the user came for (name, icons, type), from
// the app-detail service ("/pc_vxq_client/pcvxq_get_app_detail"), with a
// process-wide memory cache and a record per package in "Configs.db" that
// serves a later run in which the service answers without the package.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

struct AppDetail {
  std::string pkg_name;
  std::string app_name;
  std::string icon;
  std::string downloader_icon;
  std::int32_t game_type = 0;
  std::optional<std::string> developer;

  bool operator==(const AppDetail&) const = default;
};

// Reading requires the first five members (game_type any JSON number within
// 32 bits, the others strings) and takes "developer" when present (a
// string); writing leaves "developer" out when it holds no value.
void from_json(const nlohmann::json& j, AppDetail& detail);
void to_json(nlohmann::json& j, const AppDetail& detail);

// {"env_info": a freshly collected environment record, "pkg_name": package}.
nlohmann::json BuildAppDetailRequest(const std::string& package);

// The key of a package's record in "Configs.db".
std::string AppDetailRecordKey(const std::string& package);

// The memory cache first (a package is asked of the service at most once
// per process after a good reply); else one POST to the service (the test
// host when "api_debug_mode" is set). A good reply's data.apps[package] is
// stored as the package's record and cached. A failed request gives
// nothing at once; a reply without a usable entry falls back to the stored
// record. Any thread: the cache's lock is held only for the lookup and the
// insertion, each call opens its own "Configs.db" connection.
std::optional<AppDetail> GetAppDetail(const std::string& package);

// Empties the memory cache, as a new process would find it; for tests that
// run one after another in a process.
void ClearAppDetailCacheForTesting();
