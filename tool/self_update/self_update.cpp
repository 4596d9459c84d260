#include "tool/self_update/self_update.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "common/data/service_json.h"
#include "common/data/service_url.h"
#include "common/env_info/collect_env_info.h"
#include "global_config/global_config.h"
#include "os/base/error.h"
#include "os/base/system.h"
#include "os/base/text.h"
#include "os/file/file.h"
#include "os/file/new_file.h"
#include "os/file/path.h"
#include "os/net/network.h"
#include "platform/command_line.h"
#include "platform/file_tree.h"
#include "platform/logger.h"
#include "platform/multi_inst.h"
#include "platform/shell_start.h"
#include "platform/text_utils.h"
#include "tool/self_update/installer_check.h"
#include "transfer/http/http_request.h"

namespace {

constexpr char kPolicyPath[] = "/pc_vxq/pcvxq_get_downloader_policy";

// Set by IsNeedSelfUpdate and Update; main thread only.
std::string g_update_url;
std::string g_update_md5;  // empty when the reply names none
std::wstring g_installer_path;

// Names tried for the downloaded installer before giving up.
constexpr int kNameTries = 100;

// Creates the installer's file under a name no other process holds:
// "varorud_idarovaer_<n>.exe" with n from the clock, created exclusively; a
// taken name moves on to the next number. Empty when none could be had.
std::wstring CreateInstallerFile() {
  const std::wstring temp = os::GetTempPathW();
  CreateFolderTree(temp);
  std::uint64_t n = os::GetSystemTimeAsFileTime() % 10000;
  for (int i = 0; i < kNameTries; ++i, n = (n + 1) % 10000) {
    std::wstring path = os::wpath::Join(temp, fmt::format(L"varorud_idarovaer_{}.exe", n));
    if (os::CreateNewFileW(path)) return path;
    if (os::LastError() != os::ERROR_ALREADY_EXISTS) break;
  }
  KLOG("no file for the new installer in {}, error_code: {}", os::WideToUtf8(temp), os::LastError());
  return {};
}

// Integers of the policy take integer, unsigned or floating numbers
// (truncated) that an int holds, and booleans; anything else makes the
// reply unreadable.
std::int32_t PolicyInt(const nlohmann::json& data, const char* key) {
  const nlohmann::json& v = data.at(key);
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  return static_cast<std::int32_t>(
      JsonNumberMember(data, key, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

void RemoveInstallerFile() { os::DeleteFileW(g_installer_path); }

}  // namespace

std::string BuildSelfUpdateRequest() {
  EnvInfo env_info;
  CollectEnvInfo(env_info);
  nlohmann::json body = nlohmann::json::object();
  body["env_info"] = env_info;
  body["report_data"] = g_global_config->options.report_source;
  body["version"] = g_global_config->options.params.Read([](const InstallParams& p) { return p.version.value_or(""); });
  return DumpServiceJson(body);
}

std::string SelfUpdatePolicyUrl() { return MakerServiceUrl(kPolicyPath); }

bool ParseSelfUpdateReply(const std::string& body) {
  try {
    const nlohmann::json reply = ParseServiceReply(body);
    const nlohmann::json& msg = reply.at("msg");
    if (!msg.is_string()) throw nlohmann::json::type_error::create(302, "\"msg\" is not a string", &msg);
    if (msg.get<std::string>() != "SUCCESS") return false;
    const nlohmann::json& data = reply.at("data");
    const std::int32_t need_update = PolicyInt(data, "need_update");
    PolicyInt(data, "policy_id");
    PolicyInt(data, "supply_id");
    const nlohmann::json& url = data.at("download_url");
    if (!url.is_string()) throw nlohmann::json::type_error::create(302, "\"download_url\" is not a string", &url);
    g_update_url = url.get<std::string>();
    // The digest of the new installer, when the reply names one (a text).
    g_update_md5.clear();
    if (auto md5 = data.find("download_md5"); md5 != data.end() && md5->is_string())
      g_update_md5 = md5->get<std::string>();
    return need_update == 1;
  } catch (const std::exception& e) {
    KLOG("json parse fail, message: {}", e.what());
    return false;
  }
}

bool IsNeedSelfUpdate() {
  const std::string url = SelfUpdatePolicyUrl();
  std::string body;
  try {
    body = BuildSelfUpdateRequest();
  } catch (const nlohmann::json::exception& e) {
    KLOG("post data json dump fail, message: {}", e.what());
    return false;
  }
  HttpResponse response = CurlPost(url, body);
  if (!IsHttpSuccess(response, true)) {
    response = WinHttpPost(url, body, "");
    if (!IsHttpSuccess(response, true)) {
      KLOG("http request fail, error_code: {}, http_code: {}", response.error, response.http_code);
      return false;
    }
  }
  return ParseSelfUpdateReply(response.body);
}

bool Update() {
  g_installer_path = CreateInstallerFile();
  if (g_installer_path.empty()) return false;
  HttpResponse response = CurlDownloadFile(g_update_url, g_installer_path);
  if (response.http_code >= 400 || response.error != 0) {
    response = WinHttpDownloadFile(g_update_url, g_installer_path, nullptr);
    if (response.http_code >= 400 || response.error != 0) {
      KLOG("http download fail, error_code: {}, http_code: {}", response.error, response.http_code);
      RemoveInstallerFile();
      return false;
    }
  }
  const std::string refusal =
      NewInstallerRefusal(ComputeFileMd5Hex(g_installer_path), g_update_md5, response.final_url);
  if (!refusal.empty()) {
    KLOG("new installer refused: {}", refusal);
    RemoveInstallerFile();
    return false;
  }
  // A program file, as any downloaded installer is on Windows; only one
  // that passed the checks becomes one.
  if (!os::SetFileHostMode(g_installer_path, 0755)) {
    KLOG("new installer cannot be made runnable, error_code: {}", os::LastError());
    RemoveInstallerFile();
    return false;
  }
  return true;
}

const std::wstring& UpdatedInstallerPath() { return g_installer_path; }

bool RunUpdatedInstaller() {
  const std::wstring parameters = BuildOptionCommandLineW({{"disable-self-update", "1"}});
  return ShellExecuteAndWait(g_installer_path, parameters, false, L"", 1, 0) == 0;
}
