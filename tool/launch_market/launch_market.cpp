#include "tool/launch_market/launch_market.h"

#include <fmt/format.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "global_config/global_config.h"
#include "global_config/install_params.h"
#include "ipc/packet/ipc.h"
#include "ipc/packet/ipc_packet.h"
#include "os/base/json_parse.h"
#include "os/base/text.h"
#include "os/file/path.h"
#include "platform/command_line.h"
#include "platform/logger.h"
#include "platform/multi_inst.h"
#include "platform/process_lookup.h"
#include "platform/shell_start.h"
#include "platform/url_encode.h"

namespace {

constexpr wchar_t kStoreExe[] = L"DurarorEdava.exe";
constexpr std::int32_t kMsgPseudoProtocol = 10003;

// The member of the install JSON as compact text; a JSON error leaves its
// text in error (the caller logs it under its own name).
std::string InstallJsonMember(const char* key, std::string& error) {
  // An empty install_source returns "" with error left empty, so nothing is logged.
  const std::string text = g_global_config->options.install_source;
  if (text.empty()) return "";
  try {
    const nlohmann::json root = os::ParseJson(text);
    // A root that is not an object, or one without the key, is not an error: "" with nothing
    // logged.
    if (!root.is_object() || !root.contains(key)) return "";
    // The strict handler makes invalid UTF-8 throw instead of being replaced, and the catch turns
    // that into an empty value with the message in error.
    return root.at(key).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const std::exception& e) {
    error = e.what();
    return "";
  }
}

}  // namespace

std::string GetExtraInfo() {
  std::string error;
  std::string value = InstallJsonMember("extra_info", error);
  if (!error.empty()) KLOG("json parse fail, message: {}", error);
  return value;
}

std::string GetReportInfo() {
  std::string error;
  std::string value = InstallJsonMember("report_info", error);
  if (!error.empty()) KLOG("json parse fail, message: {}", error);
  return value;
}

std::string GetApkChannel() {
  const std::string extra = GetExtraInfo();
  if (extra.empty()) return "";
  try {
    // extra holds the member's JSON text, so an extra_info that is a JSON string, such as "abc",
    // parses back to a string and gives "" through the object check.
    const nlohmann::json root = nlohmann::json::parse(extra);
    if (!root.is_object() || !root.contains("apk_channel")) return "";
    // A non-string apk_channel throws here and is caught, giving "".
    return root.at("apk_channel").get<std::string>();
  } catch (const std::exception& e) {
    KLOG("json parse fail, message: {}", e.what());
    return "";
  }
}

std::string BuildInstallAndNoticeUrl() {
  const InstallParams p = g_global_config->Params();
  // Missing values read as channel 2000, game_type 0 and client_type -1.
  return fmt::format(
      "kelvars://app/installAndNoticeDownloader?vxq_downloader_channel_id={}&pkgname={}&game_type={}"
      "&apk_channel={}&silent=1&client_type={}",
      p.channel_id.value_or(2000), UrlEncode(p.app_id.value_or("")), p.app_type.value_or(0), UrlEncode(GetApkChannel()),
      p.client_type.value_or(-1));
}

std::string BuildAutoAdaptiveEnvUrl() {
  const InstallParams p = g_global_config->Params();
  const std::int32_t pullup = p.pullup_type.value_or(1);
  // Silent is 1 for pull-up type 2, or for any other pull-up type when install_priority is 1:
  // pull-up 1 with priority 1 gives 1, with priority 0 gives 0.
  const int silent = pullup == 2 ? 1 : (p.install_priority.value_or(0) == 1 ? 1 : 0);
  // Only app_pullup_type 2 maps to 1; every other value, a missing one included, gives 0.
  const int app_pullup = p.app_pullup_type.value_or(0) == 2 ? 1 : 0;
  return fmt::format(
      "kelvars://app/callAppAutoAdaptiveEnv?vxq_downloader_channel_id={}&pkgname={}&game_type={}&extra_info={}"
      "&report_info={}&silent={}&app_pullup_type={}&client_type={}&window_config={}",
      p.channel_id.value_or(2000), UrlEncode(p.app_id.value_or("")), p.app_type.value_or(0), UrlEncode(GetExtraInfo()),
      UrlEncode(GetReportInfo()), silent, app_pullup, p.client_type.value_or(-1),
      UrlEncode(g_global_config->options.window_config));
}

std::string BuildWindowActiveUrl() {
  const InstallParams p = g_global_config->Params();
  // Unlike the adaptive-env URL, install_priority plays no part here; only pull-up type 2 is
  // silent.
  const int silent = p.pullup_type.value_or(1) == 2 ? 1 : 0;
  return fmt::format(
      "kelvars://client/windowActive?vxq_downloader_channel_id={}&report_info={}&silent={}&client_type={}",
      p.channel_id.value_or(2000), UrlEncode(GetReportInfo()), silent, p.client_type.value_or(-1));
}

bool LaunchMarketInstallAndNotice() { return LaunchMarketEx(BuildInstallAndNoticeUrl()); }

bool LaunchMarketAutoAdaptiveEnv(std::string& url) {
  url = BuildAutoAdaptiveEnvUrl();
  return LaunchMarketEx(url);
}

bool LaunchMarketWindowActive(std::string& url) {
  url = BuildWindowActiveUrl();
  return LaunchMarketEx(url);
}

std::wstring StoreExecutablePath() {
  return os::wpath::Join(MultiInst::Instance().GetComponentInstallDir(ComponentType::kStore), kStoreExe);
}

bool LaunchMarketEx(const std::string& url) {
  // A nonzero process id means the store is running, so the URL can go over IPC.
  if (FindProcessIdByName(kStoreExe) != 0) {
    auto packet = std::make_shared<ipc::IpcPacket>(ipc::IpcContext::Instance().own_client_type(), ipc::kClientAppStore,
                                                   kMsgPseudoProtocol, nlohmann::json{{"content", url}}, true);
    // The store's readiness mutex lives in the global namespace.
    if (ipc::SendPacket(packet, true)) return true;
    // A failed send falls through to starting the executable, so the URL still reaches the store
    // by the command line.
    KLOG("ipc pseudo protocol fail, protocol_string: {}", url);
  }
  std::map<std::string, std::string> options{{"from", "1002"}, {"pseudo-protocol", url}};
  // A missing pull-up type reads as 1 and adds no silent option; any other value adds "silent"
  // with an empty value.
  if (g_global_config->options.params.Read([](const InstallParams& p) { return p.pullup_type.value_or(1); }) != 1) {
    options.emplace("silent", "");
  }
  const std::uint32_t code =
      ShellExecuteAndWait(StoreExecutablePath(), BuildOptionCommandLineW(options), false, L"", 1, 0);
  // Any nonzero code from the start is logged with the URL and reported as false.
  if (code != 0) {
    KLOG("execute store fail, error_code: {}, protocol_string: {}", code, url);
    return false;
  }
  return true;
}
