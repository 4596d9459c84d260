// Analytics start-up and the events that start-up, shut-down and the front
// ends report through kelvars_report::Reporter.
#pragma once
#include <cstdint>
#include <map>
#include <string>

// The analytics configuration (PellixConfig), the stable and volatile common
// parameters and the reporter's initialisation.
void InitAnalytics();

// The installer's common parameters of install events, added to params
// (keys already present are kept).
void AddInstallCommonParams(std::map<std::string, std::string>& params);

// "installer_stage": state, begin ("1"/"0"), type, duration.
void ReportInstallerStage(std::int32_t state, bool begin, std::int32_t type, std::int32_t duration);
// "installer_update": update_step, result.
void ReportInstallerUpdate(std::int32_t step, std::int32_t result);
// "dt_error" with the exit code and error details of GlobalConfig, the
// common parameters and the extra parameters.
void ReportInstallError(const std::map<std::string, std::string>& extra = {});

// An install-flow event with the common parameters and the given ones.
void ReportInstallEvent(const std::string& name, std::map<std::string, std::string> params = {});
// "installer_download_complete": error_code (the current exit code),
// result 0, duration.
void ReportDownloadComplete(std::int64_t duration_ms);
// "engine_install_failed" with msg.
void ReportEngineInstallFailed(const std::string& message);
