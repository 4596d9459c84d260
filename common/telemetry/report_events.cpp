/*
 * Builds the installer's telemetry events. Each builder fills its own keys, then
 * ReportInstallEvent overlays the common install keys, read from g_global_config at call time, and
 * hands the result to the Reporter singleton. The error event also copies the recorded exit code,
 * detail codes and messages from the config's error block.
 */
#include "common/telemetry/report_events.h"

#include <string>
#include <utility>

#include "global_config/global_config.h"
#include "platform/report/reporter.h"

void AddInstallCommonParams(std::map<std::string, std::string>& p) {
  const GlobalConfig& c = *g_global_config;
  // Params() is taken as a copy; each missing optional becomes an empty string or 0.
  const InstallParams params = c.Params();
  p["appid"] = params.app_id.value_or("");
  p["apptype"] = std::to_string(static_cast<std::uint32_t>(params.app_type.value_or(0)));
  p["channel_id"] = std::to_string(params.channel_id.value_or(0));
  p["build_id"] = std::to_string(params.build_id.value_or(0));
  p["installer_version"] = params.version.value_or("");
  p["from_source"] = c.options.report_source;
  // Inverted: "1" means the platform is not installed yet.
  p["new_install"] = IsPlatformInstalled() ? "0" : "1";
  p["exp_id"] = c.GetExpId();
  p["sdk_product"] = c.options.sdk_product;
  p["engine_type"] = std::to_string(static_cast<std::uint32_t>(c.options.engine_type));
  p["brand_code"] = "0";
}

// The common keys are written after the caller's, so a caller key with the same name is
// overwritten.
void ReportInstallEvent(const std::string& name, std::map<std::string, std::string> params) {
  AddInstallCommonParams(params);
  kelvars_report::Reporter::GetInstance()->Report(name, params);
}

void ReportInstallerStage(std::int32_t state, bool begin, std::int32_t type, std::int32_t duration) {
  ReportInstallEvent("installer_stage", {{"state", std::to_string(state)},
                                         {"begin", begin ? "1" : "0"},
                                         {"type", std::to_string(type)},
                                         {"duration", std::to_string(duration)}});
}

void ReportInstallerUpdate(std::int32_t step, bool result) {
  ReportInstallEvent("installer_update", {{"update_step", std::to_string(step)}, {"result", result ? "1" : "0"}});
}

void ReportInstallError(std::map<std::string, std::string> p) {
  const GlobalConfig& c = *g_global_config;
  // An install_ui of 1 selects the SDK popup page; any other value selects the normal one.
  p["page_id"] = c.options.install_ui == 1 ? "popup_sdk_install" : "popup_install";
  p["card_id"] = "installing_card";
  p["current_component"] = c.run.current_component.Get();
  p["error_code"] = std::to_string(c.error.exit_code.load());
  p["detail_code_0"] = std::to_string(c.error.detail_code_0.load());
  p["detail_code_1"] = std::to_string(c.error.detail_code_1.load());
  p["detail_code_2"] = std::to_string(c.error.detail_code_2.load());
  p["detail_code_3"] = std::to_string(c.error.detail_code_3.load());
  p["error_message"] = c.error.error_message.Get();
  p["error_message_1"] = c.error.error_message_1.Get();
  p["error_message_2"] = "";  // no failure has a third text
  // install_elapsed is divided by 10000 and truncated: 25,000,000 gives "2500".
  p["duration_time"] = std::to_string(c.run.install_elapsed.load() / 10000);
  ReportInstallEvent("dt_error", std::move(p));
}

namespace {

std::string ExitCodeText() { return std::to_string(g_global_config->error.exit_code.load()); }

const char* StageEvent(std::int32_t state) {
  // States 2, 3 and 4 map to the download event; every other state, such as 1 or 5, maps to the
  // install event.
  return state >= 2 && state <= 4 ? "installer_download_complete" : "installer_install_complete";
}

}  // namespace

void ReportStageFailed(std::int32_t state) {
  // The exit code is read now, so it reflects whatever was stored before the failure was reported.
  ReportInstallEvent(StageEvent(state), {{"error_code", ExitCodeText()}, {"result", "-1"}});
}

void ReportStageCancelled(std::int32_t state) {
  ReportInstallEvent(StageEvent(state), {{"error_code", ExitCodeText()}, {"result", "-2"}});
}

void ReportDownloadComplete(std::int32_t duration_ms) {
  // error_code is still sent on success, carrying the current exit code.
  ReportInstallEvent("installer_download_complete",
                     {{"error_code", ExitCodeText()}, {"result", "0"}, {"duration", std::to_string(duration_ms)}});
}

void ReportInstallComplete(std::int32_t duration_ms) {
  ReportInstallEvent("installer_install_complete",
                     {{"error_code", ExitCodeText()}, {"result", "0"}, {"duration", std::to_string(duration_ms)}});
}

void ReportLaunchStore(bool result, const std::string& url) {
  ReportInstallEvent("installer_launch_store", {{"result", result ? "1" : "0"}, {"protocol", url}});
}

void ReportEngineInstallFailed(const std::string& message) {
  ReportInstallEvent("engine_install_failed", {{"msg", message}});
}
