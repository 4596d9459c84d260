/*
 * Builds the texts the help actions hand out (the failure's detail code, the clipboard diagnosis
 * note, a hardware summary and the feedback page URL) and opens pages in the default browser.
 * OpenFeedbackPage and OpenLinkWithDiagnosis are the entry points; with diagnosis they start the
 * upload and put its remote path with the detail code on the clipboard. Values are read from
 * g_global_config, MultiInst and the system probes at call time.
 */
#include "tool/feedback/feedback_actions.h"

#include <fmt/format.h>

#include <set>

#include "common/feedback/diagnosis_archive.h"
#include "global_config/global_config.h"
#include "os/base/text.h"
#include "os/kernel/process.h"
#include "os/probes/display_adapters.h"
#include "os/probes/probes.h"
#include "platform/clipboard_text.h"
#include "platform/multi_inst.h"
#include "platform/service_hosts.h"
#include "platform/shell_start.h"
#include "platform/system_probes.h"
#include "platform/url_encode.h"
#include "report/pellix/pellix_client.h"

namespace {

// The product's id at the feedback service.
constexpr int kFeedbackProductId = 436210;

void OpenUrl(const std::string& url) {
  ShellExecuteAndWait(os::Utf8ToWide(url), L"", false, L"", os::SW_SHOWNORMAL, 0);
}

// Empty fields of the page's custom info become "null": tag "kelvars-install", info X and empty
// extra give "kelvars-install|X|null|null|null|0".
std::string NullIfEmpty(const std::string& text) { return text.empty() ? "null" : text; }

}  // namespace

std::string BuildDetailCode() {
  const GlobalConfig& config = *g_global_config;
  return fmt::format("code-{}-d0-{}-d1-{}-d2-{}-d3-{}", config.error.exit_code.load(),
                     config.error.detail_code_0.load(), config.error.detail_code_1.load(),
                     config.error.detail_code_2.load(), config.error.detail_code_3.load());
}

void CopyDiagnosisToClipboard(const std::string& remote_path, const std::string& detail_code) {
  CopyTextToClipboard(fmt::format("Diagnosis Path: {}\nChannel Id: {}\n{}", remote_path,
                                  MultiInst::Instance().GetChannelId(), detail_code));
}

std::string BuildClientInfo() {
  int vendor = 0;
  std::string brand;
  GetCpuBrandAndVendor(&vendor, &brand);
  // The set drops duplicate adapter names and sorts them, so two identical cards give one entry in
  // the ";"-joined list.
  std::set<std::string> adapters;
  os::DISPLAY_DEVICEW device;
  for (unsigned i = 0; os::EnumDisplayDevicesW(nullptr, i, &device, os::EDD_GET_DEVICE_INTERFACE_NAME); ++i) {
    adapters.insert(os::WideToUtf8(device.DeviceString));
  }
  std::string adapter_list;
  for (const std::string& adapter : adapters) adapter_list += (adapter_list.empty() ? "" : ";") + adapter;
  os::MEMORYSTATUSEX memory;
  // A failed memory query reports 0 GiB instead of an unset value.
  if (!os::GlobalMemoryStatusEx(&memory)) memory = os::MEMORYSTATUSEX{};
  // Shifting by 30 gives whole GiB rounded down: 17054507008 bytes gives 15.
  return fmt::format("{}|{}|{}", brand, adapter_list, memory.ullTotalPhys >> 30);
}

std::string BuildSupportPageUrl(const std::string& device_id, const std::string& tag, const std::string& info,
                                const std::string& extra, const std::string& version) {
  // The nickname ends with the last four characters of the device id, or the whole id when it is
  // shorter, so "abc" is kept whole.
  const std::string nickname = "隐士" + device_id.substr(device_id.size() >= 4 ? device_id.size() - 4 : 0);
  const std::string avatar =
      fmt::format("\"https://{}/static/desktop/img/products/def-product-logo.png\"", hosts::kStatic);
  const MultiInst& multi = MultiInst::Instance();
  // A caller's version wins; only an empty one falls back to "<main>|<store>|Mirelta".
  const std::string client_version =
      !version.empty() ? version
                       : fmt::format("{}|{}|{}", os::WideToUtf8(multi.GetMainVersion()),
                                     os::WideToUtf8(multi.GetComponentVersion(ComponentType::kStore)), "Mirelta");
  const std::string os_version = "windows|" + GetNtVersionNumbers();
  const std::string custom_info =
      fmt::format("{}|{}|{}|{}|{}|{}", NullIfEmpty(tag), NullIfEmpty(info), NullIfEmpty(extra), "null", "null", 0);
  return fmt::format(
      "https://{}/product/{}?nickname={}&avatar={}&openid={}&clientInfo={}&clientVersion={}&osVersion={}"
      "&customInfo={}",
      hosts::kSupport, kFeedbackProductId, UrlEncode(nickname), UrlEncode(avatar), UrlEncode(device_id),
      UrlEncode(BuildClientInfo()), UrlEncode(client_version), UrlEncode(os_version), UrlEncode(custom_info));
}

void OpenLinkWithDiagnosis(const std::string& url, bool with_diagnosis) {
  OpenUrl(url);
  // The page is opened first; only then is the upload started and its remote path copied.
  if (with_diagnosis) CopyDiagnosisToClipboard(StartDiagnosisUpload(), BuildDetailCode());
}

void OpenFeedbackPage(bool with_diagnosis) {
  std::string info;
  if (with_diagnosis) {
    // With diagnosis the custom info carries the remote path; the detail code reaches the user
    // only through the clipboard note.
    info = StartDiagnosisUpload();
    CopyDiagnosisToClipboard(info, BuildDetailCode());
  } else {
    info = BuildDetailCode();
  }
  const std::string version = g_global_config->Params().version.value_or("1.0.0.0");
  OpenUrl(BuildSupportPageUrl(PellixClient::PellixDeviceId(), "kelvars-install", info, "", version));
}
