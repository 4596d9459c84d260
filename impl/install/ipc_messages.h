// The bodies of the installer's IPC messages and queries, with their JSON
// readers and writers.
//
//   in   50001  InstallerAppInstallState   the platform's report on an app download
//   in   50002  InstallCtrl                0 resume, 1 pause, 2 stop
//   in   50004  InstallerParams            app id and store URL for the SDK-mode window
//   in   query 50001 (download-only instance)  QueryStopDownload; reply null
//   out  80001  InstallerStateMessage      to the SDK process 20001
//   out  80005  SdkWindowState             to 20001, as a JSON string holding the object's text
//   out  10011  ShowStoreRequest           to the store 10001
//
// Reading rules of every incoming body: a number key takes integer,
// unsigned and floating JSON numbers (a floating value is truncated) that
// its field can hold; a string key needs a JSON string, a boolean key a JSON
// boolean. A missing required key, a value of another type or a number out
// of the field's range throws the JSON library's exception, which the
// handlers catch.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

struct InstallerAppInstallState {
  std::string app_id;
  std::string state;
  std::string progress;
  std::string completed_size;
  std::string total_size;
  std::string download_speed;
  bool is_installing_engine = true;
  std::int32_t app_type = 0;  // kept when "app_type" is absent
  std::string engine_name;    // kept when "engine_name" is absent
};

struct InstallCtrl {
  std::int32_t code = 0;
  std::optional<std::string> app_id;
  std::optional<std::string> source;  // the SDK product the control is meant for
};

struct InstallerParams {
  std::string app_id;
  std::string pseudo_protocol;
  std::optional<bool> show;
};

struct QueryStopDownload {
  std::optional<std::uint64_t> channel_id;
};

struct ShowStoreRequest {
  std::optional<bool> show_tray;
  std::optional<bool> show_main_window;
};

// "state" is "start_install", "end_install" or "cancel_install"; "hwnd" only
// with "start_install".
struct SdkWindowState {
  std::string state;
  std::string product_id;
  std::optional<std::int64_t> hwnd;
};

// The installer-state message (80001) and the value kept in
// "install_states.db". Optional fields are written only when present. The
// installer fills pkgname, percent, status, completedLength, totalLength,
// installing_market, source, notify_source and recommend_id; the rest keep
// their initial values and belong to the format shared with the platform.
struct InstallerStateMessage {
  struct ProgressInfo {
    float percent = 0;
    std::uint64_t completed_length = 0;
    std::uint64_t total_length = 0;
    std::uint64_t download_speed = 0;
  };
  struct AppletReportInfo {
    std::optional<std::string> from_source;
    std::optional<std::string> lvgamead_id;
    std::optional<std::string> lvgamead_pos_id;
    std::optional<std::string> lvgamead_scene_id;
    std::optional<std::string> lvgamead_card_id;
    std::optional<std::int64_t> is_lvgamead;
    std::optional<std::string> appname;
  };

  std::string pkgname;
  std::string actual_pkgname;
  std::string percent;
  std::string status;
  std::string completed_length;
  std::string total_length;
  std::string download_speed;
  bool engine_progress = false;
  std::optional<std::string> engine_name;
  std::optional<std::int64_t> game_type = 0;
  std::optional<bool> installing_market = false;
  std::optional<std::uint64_t> last_modify_utc_ms;
  std::optional<std::string> source;
  std::optional<std::int64_t> code;
  std::optional<std::int64_t> notify_source;
  std::optional<std::string> recommend_id;
  std::optional<ProgressInfo> progress_info;
  std::optional<bool> first_launch;
  std::optional<AppletReportInfo> applet_report_info;
  std::optional<std::string> from_source;
};

void from_json(const nlohmann::json& j, InstallerAppInstallState& value);
void from_json(const nlohmann::json& j, InstallCtrl& value);
void from_json(const nlohmann::json& j, InstallerParams& value);
void from_json(const nlohmann::json& j, QueryStopDownload& value);
void to_json(nlohmann::json& j, const QueryStopDownload& value);
void to_json(nlohmann::json& j, const ShowStoreRequest& value);
void to_json(nlohmann::json& j, const SdkWindowState& value);
void to_json(nlohmann::json& j, const InstallerStateMessage::ProgressInfo& value);
void to_json(nlohmann::json& j, const InstallerStateMessage::AppletReportInfo& value);
void to_json(nlohmann::json& j, const InstallerStateMessage& value);

// The "data" of message 80005: a JSON string holding the object's compact
// text.
nlohmann::json SdkWindowStateData(const SdkWindowState& value);
