// The per-download install parameters and their JSON form: the record
// InstallParams with its defaults, the conversion of the parameter JSON into
// it, the recursive merge of the "from-source" JSON, and a parse of
// untrusted JSON text with a bound on nesting. Nothing here logs, so the
// fuzz build can take this file alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Every field is optional (a value and a present flag); SetDefaults gives
// each its documented default. The JSON key of a field is its name.
struct InstallParams {
  std::optional<std::uint64_t> channel_id;
  std::optional<std::uint64_t> build_id;
  std::optional<std::string> source_trace;
  std::optional<std::string> version;
  std::optional<std::int32_t> client_type;
  std::optional<std::string> kelvars_main_version;
  std::optional<std::int32_t> app_type;
  std::optional<std::string> app_id;
  std::optional<std::string> display_name;
  std::optional<std::int32_t> auto_start_market;
  std::optional<std::int32_t> create_desktop_link;
  std::optional<std::int32_t> create_start_menu_link;
  std::optional<std::int32_t> show_tray_icon;
  std::optional<std::int32_t> auto_authorize;
  std::optional<std::string> client_pseudo_protocol;
  std::optional<std::vector<std::string>> carousel_image_url;
  std::optional<std::int32_t> install_mode;
  std::optional<std::int32_t> pullup_type;
  std::optional<std::int32_t> app_pullup_type;
  std::optional<std::int32_t> install_priority;
  std::optional<nlohmann::json> report_info;  // absent by default

  void SetDefaults();
};

// A key of the parameter JSON whose value has a type the field does not take.
class InstallParamsError : public std::runtime_error {
 public:
  InstallParamsError(std::string key, const std::string& message) : std::runtime_error(message), key_(std::move(key)) {}
  const std::string& key() const { return key_; }

 private:
  std::string key_;
};

// Converts the keys of the parameter JSON into params, in the order of the
// key table (keys that are missing leave the field as it is; a null or
// non-object document changes nothing). Numbers may be integers or floating
// values (truncated toward zero) and are narrowed to the field's width; the
// four link and tray fields also take booleans. Throws InstallParamsError
// naming the first key of a wrong type; params may then be partly written.
void InstallParamsFromJson(const nlohmann::json& document, InstallParams& params);

// Recursive update: every key of patch replaces or adds the key of target,
// except that two objects merge key by key; arrays are replaced whole. A
// null target becomes an object first. Throws std::invalid_argument when
// patch or target is not an object (target keeps what was merged so far).
void MergeJson(nlohmann::json& target, const nlohmann::json& patch);
