#include "common/env_info/collect_env_info.h"

#include <fmt/format.h>

#include <cwctype>
#include <thread>

#include "os/base/text.h"
#include "os/probes/probes.h"
#include "platform/disk_probes.h"
#include "platform/locale_names.h"
#include "platform/multi_inst.h"
#include "platform/process_lookup.h"
#include "platform/system_probes.h"
#include "report/pellix/pellix_client.h"

namespace {

const char* CpuVendorName(int code) {
  switch (code) {
    case kCpuVendorIntel:
      return "Intel";
    case kCpuVendorAmd:
      return "AMD";
    case kCpuVendorOther:
      return "Other";
    default:
      return "Unknown";
  }
}

EnvInfo GatherHardwareInfo() {
  EnvInfo info;
  info.architecture = GetProcessorArchitectureName();
  info.cpu_core_number = static_cast<std::int32_t>(std::thread::hardware_concurrency());
  info.locale = os::WideToUtf8(GetLocaleName());
  info.physical_memory = PhysicalMemoryGiB();
  info.system_version = GetNtVersionNumbers();
  info.max_disk_size = FindLargestFreeFixedDrive().free_bytes;
  int vendor = kCpuVendorNone;
  GetCpuBrandAndVendor(&vendor, &info.cpu_model);
  info.cpu_vendor = CpuVendorName(vendor);
  info.guid = PellixClient::PellixDeviceId();
  return info;
}

const EnvInfo& HardwareInfo() {
  static const EnvInfo info = GatherHardwareInfo();
  return info;
}

}  // namespace

std::int32_t PhysicalMemoryGiB() {
  std::uint64_t kilobytes = 0;
  if (os::GetPhysicallyInstalledSystemMemory(&kilobytes) && kilobytes != 0)
    return static_cast<std::int32_t>(kilobytes >> 20);
  os::MEMORYSTATUSEX status;
  if (!os::GlobalMemoryStatusEx(&status)) return 0;
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  return static_cast<std::int32_t>((status.ullTotalPhys + kGiB - 1) / kGiB);
}

EnvInfo& CollectEnvInfo(EnvInfo& info) {
  info = HardwareInfo();
  const MultiInst& inst = MultiInst::Instance();
  info.kvbox_version = os::WideToUtf8(inst.GetComponentVersion(ComponentType::kVirtualization));
  info.kelvars_version = os::WideToUtf8(inst.GetComponentVersion(ComponentType::kStore));
  info.client_type = GetClientType();
  info.oem_type = 0;
  info.hyperv_state = DetectHyperV();
  info.image_version = os::WideToUtf8(inst.GetComponentVersion(ComponentType::kAndroidSubsystem));
  info.main_version = os::WideToUtf8(inst.GetMainVersion());
  info.media_channel = fmt::format("{}", static_cast<std::uint32_t>(inst.GetChannelId()));
  info.vt_state = GetVtState();
  info.login_openid.clear();
  info.login_type.clear();
  std::wstring region = GetLocaleCountryCode();
  for (wchar_t& c : region) c = static_cast<wchar_t>(std::towupper(c));
  info.region = os::WideToUtf8(region);
  info.is_open_market = FindProcessIdByName(L"DurarorEdava.exe") != 0 ? 1 : 0;
  info.vxq_open_time = static_cast<std::uint64_t>(GetAppStoreLaunchTime());
  return info;
}
