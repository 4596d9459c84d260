// Analytics start-up and the events that start-up, shut-down and the front
// ends report through kelvars_report::Reporter.
#pragma once
#include <cstdint>
#include <map>
#include <string>

// The analytics configuration (PellixConfig), the stable and volatile common
// parameters and the reporter's initialisation.
void InitAnalytics();

// "installer_stage": state, begin ("1"/"0"), type, duration.
void ReportInstallerStage(std::int32_t state, bool begin, std::int32_t type, std::int32_t duration);
// "installer_update": update_step, result.
void ReportInstallerUpdate(std::int32_t step, std::int32_t result);
// "dt_error" with the exit code and error details of GlobalConfig, the
// common parameters and the extra parameters.
void ReportInstallError(const std::map<std::string, std::string>& extra = {});

// The engine's stage results, each with the common parameters and
// error_code (the exit code): "installer_download_complete" for states 2 to
// 4, else "installer_install_complete"; result "-1" for a failure, "-2" for
// a cancel.
void ReportStageFailed(std::int32_t state);
void ReportStageCancelled(std::int32_t state);
// "installer_install_complete": error_code, result "0", duration (ms).
void ReportInstallComplete(std::int64_t duration_ms);
// "installer_launch_store": result ("1"/"0") and protocol (the URL).
void ReportLaunchStore(bool result, const std::string& url);
// An install-flow event with its own parameters; the analytics client adds
// the common ones (stable and report-time) to every event.
void ReportInstallEvent(const std::string& name, const std::map<std::string, std::string>& params = {});
// "installer_download_complete": error_code (the exit code), result "0",
// duration (ms).
void ReportDownloadComplete(std::int64_t duration_ms);
// "engine_install_failed" with msg.
void ReportEngineInstallFailed(const std::string& message);
