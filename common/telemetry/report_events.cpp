#include "common/telemetry/report_events.h"

#include <fmt/format.h>

#include <memory>

#include "global_config/global_config.h"
#include "platform/report/reporter.h"
#include "report/pellix/pellix_client.h"

namespace {

// Hands every event of the installer's reporter to the analytics client.
class PellixReportSink : public kelvars_report::ReportSink {
 public:
  void OnReport(const std::string& event, const kelvars_report::ReportParams& params) override {
    PellixClient::Report(event, params, Pellix::kPriorityNormal);
  }
};

}  // namespace

void InitAnalytics() {
  PellixConfig config;
  config.app_key = "kelvars_installer";
  config.upload_mode = 1;
  config.database_dir = "";
  PellixClient::InitSDK(config);

  // Stable parameters: known once start-up has read the configuration.
  const InstallParams params = g_global_config->Params();
  std::map<std::string, std::string> common;
  common["channel_id"] = std::to_string(params.channel_id.value_or(0));
  common["version"] = params.version.value_or("");
  common["rid"] = g_global_config->options.rid;
  common["device_id"] = PellixClient::PellixDeviceId();
  PellixClient::set_common_params(common);
  // Volatile parameters: read at report time.
  PellixClient::set_common_param_getters({{"exp_id", [] { return g_global_config->GetExpId(); }}});

  static const auto sink = std::make_shared<PellixReportSink>();
  kelvars_report::Reporter::GetInstance()->AddSink(sink);
}

void ReportInstallerStage(std::int32_t state, bool begin, std::int32_t type, std::int32_t duration) {
  kelvars_report::Reporter::GetInstance()->Report("installer_stage", {{"state", std::to_string(state)},
                                                                      {"begin", begin ? "1" : "0"},
                                                                      {"type", std::to_string(type)},
                                                                      {"duration", std::to_string(duration)}});
}

void ReportInstallerUpdate(std::int32_t step, std::int32_t result) {
  std::map<std::string, std::string> params{{"update_step", std::to_string(step)}, {"result", std::to_string(result)}};
  kelvars_report::Reporter::GetInstance()->Report("installer_update", params);
}

void ReportInstallError(const std::map<std::string, std::string>& extra) {
  const GlobalConfig& c = *g_global_config;
  std::map<std::string, std::string> params{
      {"page_id", c.options.install_ui == 1 ? "popup_sdk_install" : "popup_install"},
      {"card_id", "installing_card"},
      {"current_component", c.run.current_component.Get()},
      {"error_code", std::to_string(c.error.exit_code.load())},
      {"detail_code_0", std::to_string(c.error.detail_code_0.load())},
      {"detail_code_1", std::to_string(c.error.detail_code_1.load())},
      {"detail_code_2", std::to_string(c.error.detail_code_2.load())},
      {"detail_code_3", std::to_string(c.error.detail_code_3.load())},
      {"error_message", c.error.error_message.Get()},
      {"error_message_1", c.error.error_message_1.Get()},
      {"error_message_2", ""},  // no failure has a third text
      {"duration_time", std::to_string(c.run.install_elapsed.load() / 10000)},
  };
  for (const auto& [key, value] : extra) params[key] = value;
  kelvars_report::Reporter::GetInstance()->Report("dt_error", params);
}

namespace {

void ReportStageResult(std::int32_t state, const char* result) {
  const char* event = state >= 2 && state <= 4 ? "installer_download_complete" : "installer_install_complete";
  std::map<std::string, std::string> params{{"error_code", std::to_string(g_global_config->error.exit_code.load())},
                                            {"result", result}};
  kelvars_report::Reporter::GetInstance()->Report(event, params);
}

}  // namespace

void ReportStageFailed(std::int32_t state) { ReportStageResult(state, "-1"); }

void ReportStageCancelled(std::int32_t state) { ReportStageResult(state, "-2"); }

void ReportInstallComplete(std::int64_t duration_ms) {
  std::map<std::string, std::string> params{{"error_code", std::to_string(g_global_config->error.exit_code.load())},
                                            {"result", "0"},
                                            {"duration", std::to_string(duration_ms)}};
  kelvars_report::Reporter::GetInstance()->Report("installer_install_complete", params);
}

void ReportLaunchStore(bool result, const std::string& url) {
  std::map<std::string, std::string> params{{"result", result ? "1" : "0"}, {"protocol", url}};
  kelvars_report::Reporter::GetInstance()->Report("installer_launch_store", params);
}

void ReportInstallEvent(const std::string& name, const std::map<std::string, std::string>& params) {
  kelvars_report::Reporter::GetInstance()->Report(name, params);
}

void ReportDownloadComplete(std::int64_t duration_ms) {
  ReportInstallEvent("installer_download_complete",
                     {{"error_code", std::to_string(g_global_config->error.exit_code.load())},
                      {"result", "0"},
                      {"duration", std::to_string(duration_ms)}});
}

void ReportEngineInstallFailed(const std::string& message) {
  ReportInstallEvent("engine_install_failed", {{"msg", message}});
}
