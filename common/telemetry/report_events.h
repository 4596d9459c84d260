// The installer's install-flow events. Every builder makes the event's own
// parameters, adds the install common parameters (AddInstallCommonParams)
// and reports the event through kelvars_report::Reporter; the analytics
// client adds the stable and report-time parameters. Values of GlobalConfig
// are read when the event is built. Durations are whole milliseconds of the
// steady clock.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "common/telemetry/analytics_setup.h"

// The eleven install common parameters, each replacing an existing value:
// "appid", "apptype", "channel_id", "build_id", "installer_version",
// "from_source" (the install parameters' JSON without the pseudo-protocol
// URL), "new_install" ("1" while the platform is not installed),
// "exp_id", "sdk_product", "engine_type", "brand_code" (always "0").
void AddInstallCommonParams(std::map<std::string, std::string>& params);

// "installer_stage": state, begin ("1"/"0"), type, duration.
void ReportInstallerStage(std::int32_t state, bool begin, std::int32_t type, std::int32_t duration);
// "installer_update": update_step, result ("1"/"0").
void ReportInstallerUpdate(std::int32_t step, bool result);
// "dt_error": page_id, card_id, current_component, error_code,
// detail_code_0..3, error_message, error_message_1, error_message_2 and
// duration_time (ms) from GlobalConfig, after the given parameters.
void ReportInstallError(std::map<std::string, std::string> params = {});

// The engine's stage results with error_code (the exit code):
// "installer_download_complete" for the states 2 to 4, else
// "installer_install_complete"; result "-1" for a failure, "-2" for a
// cancel.
void ReportStageFailed(std::int32_t state);
void ReportStageCancelled(std::int32_t state);
// "installer_download_complete" / "installer_install_complete":
// error_code, result "0", duration (ms).
void ReportDownloadComplete(std::int32_t duration_ms);
void ReportInstallComplete(std::int32_t duration_ms);
// "installer_launch_store": result ("1"/"0") and protocol (the URL).
void ReportLaunchStore(bool result, const std::string& url);
// "engine_install_failed" with msg.
void ReportEngineInstallFailed(const std::string& message);
// An install-flow event with its own parameters and the install common
// parameters ("installer_request_start", "engine_install", "common_action"
// and the other events without a builder of their own).
void ReportInstallEvent(const std::string& name, std::map<std::string, std::string> params = {});
