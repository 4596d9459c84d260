/*
 * Fills InstallParams from the parameter JSON and merges the "from-source" JSON into that
 * document. InstallParamsFromJson walks a fixed key table, and each present key goes through one
 * of three converters (Number, Text, TextList). Each converter either returns a value or throws
 * InstallParamsError carrying the key. SetDefaults gives the baseline that the conversion
 * overwrites key by key, and MergeJson runs on the document before that conversion.
 */
#include "global_config/install_params.h"

#include <cmath>

using nlohmann::json;

// Gives every field a value except report_info, which stays absent, so a later conversion
// overwrites only the keys that the document has.
void InstallParams::SetDefaults() {
  channel_id = 2000;
  build_id = 0;
  source_trace = std::string();
  version = std::string("1.0.0.0");
  client_type = -1;
  kelvars_main_version = std::string("1.0.0.0");
  app_type = 0;
  app_id = std::string();
  display_name = std::string();
  auto_start_market = 1;
  create_desktop_link = 1;
  create_start_menu_link = 1;
  show_tray_icon = 1;
  auto_authorize = 0;
  client_pseudo_protocol = std::string();
  carousel_image_url = std::vector<std::string>();
  install_mode = 0;
  pullup_type = 1;
  app_pullup_type = 0;
  install_priority = 0;
  report_info.reset();
}

namespace {

std::string TypeError(const char* wanted, const json& value) {
  return std::string("type must be ") + wanted + ", but is " + value.type_name();
}

// Unsigned is tested before signed because an unsigned JSON number also counts as an integer. With
// allow_bool, true gives 1 and false gives 0; without it, a boolean is a type error. Integers are
// narrowed by static_cast alone, with no range check.
template <class T>
T Number(const json& value, const std::string& key, bool allow_bool) {
  if (allow_bool && value.is_boolean()) return static_cast<T>(value.get<bool>() ? 1 : 0);
  if (value.is_number_unsigned()) return static_cast<T>(value.get<std::uint64_t>());
  if (value.is_number_integer()) return static_cast<T>(value.get<std::int64_t>());
  if (value.is_number_float()) {
    // Truncated toward zero, then narrowed like an integer. A value that no
    // 64-bit integer holds has no sound narrowing: it is a type error.
    const double d = std::trunc(value.get<double>());
    // Example: 2.9 gives 2 and -2.9 gives -2; 1e19 misses the signed range but fits the unsigned
    // one; 1e20 and NaN fail both comparisons and throw.
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) return static_cast<T>(static_cast<std::int64_t>(d));
    if (d >= 0 && d < 18446744073709551616.0) return static_cast<T>(static_cast<std::uint64_t>(d));
    throw InstallParamsError(key, "number out of range");
  }
  throw InstallParamsError(key, TypeError("number", value));
}

std::string Text(const json& value, const std::string& key) {
  if (!value.is_string()) throw InstallParamsError(key, TypeError("string", value));
  return value.get<std::string>();
}

// Every item must be a string, and a bad item throws with the array's key, not its index. An empty
// array gives an empty list.
std::vector<std::string> TextList(const json& value, const std::string& key) {
  if (!value.is_array()) throw InstallParamsError(key, TypeError("array", value));
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const auto& item : value) out.push_back(Text(item, key));
  return out;
}

}  // namespace

// Writes into p in table order, so on a throw the fields before the bad key are already set.
// InitInstallConfig converts into a fresh record and drops it in that case.
void InstallParamsFromJson(const json& document, InstallParams& p) {
  if (!document.is_object()) return;
  // Passes the key on as a string so that each converter's error can name it; an absent key skips
  // the converter.
  auto with = [&](const char* key, auto&& convert) {
    auto it = document.find(key);
    if (it != document.end()) convert(*it, std::string(key));
  };
  using K = const std::string&;
  with("channel_id", [&](const json& v, K k) { p.channel_id = Number<std::uint64_t>(v, k, false); });
  with("build_id", [&](const json& v, K k) { p.build_id = Number<std::uint64_t>(v, k, false); });
  with("source_trace", [&](const json& v, K k) { p.source_trace = Text(v, k); });
  with("version", [&](const json& v, K k) { p.version = Text(v, k); });
  with("client_type", [&](const json& v, K k) { p.client_type = Number<std::int32_t>(v, k, false); });
  with("kelvars_main_version", [&](const json& v, K k) { p.kelvars_main_version = Text(v, k); });
  with("app_type", [&](const json& v, K k) { p.app_type = Number<std::int32_t>(v, k, false); });
  with("app_id", [&](const json& v, K k) { p.app_id = Text(v, k); });
  with("display_name", [&](const json& v, K k) { p.display_name = Text(v, k); });
  with("auto_start_market", [&](const json& v, K k) { p.auto_start_market = Number<std::int32_t>(v, k, true); });
  with("create_desktop_link", [&](const json& v, K k) { p.create_desktop_link = Number<std::int32_t>(v, k, true); });
  with("create_start_menu_link",
       [&](const json& v, K k) { p.create_start_menu_link = Number<std::int32_t>(v, k, true); });
  with("show_tray_icon", [&](const json& v, K k) { p.show_tray_icon = Number<std::int32_t>(v, k, true); });
  with("client_pseudo_protocol", [&](const json& v, K k) { p.client_pseudo_protocol = Text(v, k); });
  with("carousel_image_url", [&](const json& v, K k) { p.carousel_image_url = TextList(v, k); });
  with("install_mode", [&](const json& v, K k) { p.install_mode = Number<std::int32_t>(v, k, false); });
  with("pullup_type", [&](const json& v, K k) { p.pullup_type = Number<std::int32_t>(v, k, false); });
  with("app_pullup_type", [&](const json& v, K k) { p.app_pullup_type = Number<std::int32_t>(v, k, false); });
  with("install_priority", [&](const json& v, K k) { p.install_priority = Number<std::int32_t>(v, k, false); });
  with("report_info", [&](const json& v, K) { p.report_info = v; });
}

// Example: target {"a":{"x":1},"b":[1]} merged with patch {"a":{"y":2},"b":[2]} gives
// {"a":{"x":1,"y":2},"b":[2]}. A null value in patch stores null and does not remove the key.
void MergeJson(json& target, const json& patch) {
  if (!patch.is_object()) throw std::invalid_argument("the merged JSON is not an object");
  if (target.is_null()) target = json::object();
  if (!target.is_object()) throw std::invalid_argument("the parameter JSON is not an object");
  for (auto it = patch.begin(); it != patch.end(); ++it) {
    auto existing = target.find(it.key());
    if (existing != target.end() && existing->is_object() && it->is_object()) {
      // Recursion happens only when both sides are objects, so the inner calls never throw; only
      // the top-level checks can.
      MergeJson(*existing, *it);
    } else {
      target[it.key()] = *it;
    }
  }
}
