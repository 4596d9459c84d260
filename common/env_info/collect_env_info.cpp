/*
 * Fills the environment record sent with reports. The slow hardware part (processor, memory,
 * locale, largest free drive, graphics, device guid) is gathered once and cached behind a mutex
 * until a process-state reset. CollectEnvInfo copies that part, then adds values read on each
 * call: component versions, channel, VT and Hyper-V state, ids, region, switches and the app-store
 * process and times.
 */
#include "common/env_info/collect_env_info.h"

#include <fmt/format.h>

#include <cwctype>
#include <mutex>
#include <thread>

#include "common/dravi_wexo/dravi_wexo.h"
#include "common/env_info/vt_driver_check.h"
#include "common/graphic_info/graphic_info_detector.h"
#include "common/switches/registry_switches.h"
#include "os/base/process_state.h"
#include "os/base/text.h"
#include "os/probes/probes.h"
#include "platform/disk_probes.h"
#include "platform/locale_names.h"
#include "platform/multi_inst.h"
#include "platform/process_lookup.h"
#include "platform/system_probes.h"

// Codes outside the three known values read "Unknown", including kCpuVendorNone when the probe
// leaves it unchanged.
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

namespace {

constexpr std::uint64_t kEpochAsFileTime = 116444736000000000ull;  // 1970-01-01 in 100-ns units since 1601

EnvInfo GatherHardwareInfo() {
  EnvInfo info;
  info.architecture = GetProcessorArchitectureName();
  // This is the logical processor count, which is 0 when the standard library cannot tell.
  info.cpu_core_number = static_cast<std::int32_t>(std::thread::hardware_concurrency());
  info.locale = os::WideToUtf8(GetLocaleName());
  info.physical_memory = PhysicalMemoryGiB();
  info.system_version = GetNtVersionNumbers();
  info.max_disk_size = FindLargestFreeFixedDrive().free_bytes;
  int vendor = kCpuVendorNone;
  GetCpuBrandAndVendor(&vendor, &info.cpu_model);
  info.cpu_vendor = CpuVendorName(vendor);
  GraphicInfoDetector& graphics = GraphicInfoDetector::Instance();
  graphics.EnsureOpenglInfo();
  const GraphicInfoDetector::Values values = graphics.Snapshot();
  info.graphics_vendor = values.gpu_vendor;
  info.graphics_model = values.opengl_renderer;
  info.guid = GetEnvGuid();
  return info;
}

// A copy of the cached part; a process-state reset gathers it again.
EnvInfo HardwareInfo() {
  static std::mutex mutex;
  // The initialiser only registers the reset, once; the record itself is built lazily below.
  static EnvInfo* cached = [] {
    os::AddProcessStateReset([] {
      std::lock_guard lock(mutex);
      delete cached;
      cached = nullptr;
    });
    return nullptr;
  }();
  std::lock_guard lock(mutex);
  if (!cached) cached = new EnvInfo(GatherHardwareInfo());
  return *cached;  // copied under the lock
}

std::int32_t VtStateNow() {
  if (!IsWindows7()) return GetVtState();
  // On Windows 7 the driver check runs only when the CPU reports virtualization support; otherwise
  // the state is 0.
  return IsCpuVirtualizationSupported() == 1 ? CheckVtByDriver() : 0;
}

}  // namespace

std::int32_t MemoryGiB(std::optional<std::uint64_t> installed_kb, std::optional<std::uint64_t> total_bytes) {
  // Installed memory is in KiB, so 16777216 >> 20 gives 16. Without it the total is rounded up, so
  // 17179000000 bytes gives 16, and with neither value the result is 0.
  if (installed_kb && *installed_kb != 0) return static_cast<std::int32_t>(*installed_kb >> 20);
  if (!total_bytes) return 0;
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  return static_cast<std::int32_t>((*total_bytes + kGiB - 1) / kGiB);
}

std::int32_t PhysicalMemoryGiB() {
  std::optional<std::uint64_t> installed;
  if (std::uint64_t kb = 0; os::GetPhysicallyInstalledSystemMemory(&kb)) installed = kb;
  std::optional<std::uint64_t> total;
  if (os::MEMORYSTATUSEX status; os::GlobalMemoryStatusEx(&status)) total = status.ullTotalPhys;
  return MemoryGiB(installed, total);
}

std::uint64_t FileTimeToUnixSeconds(const os::FILETIME& time) {
  const std::uint64_t ticks = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  // FILETIME counts 100-ns ticks since 1601. Times before 1970 give 0, and later times give whole
  // seconds since 1970, truncated.
  return ticks < kEpochAsFileTime ? 0 : (ticks - kEpochAsFileTime) / 10000000;
}

std::uint64_t InstallFolderCreationTime() {
  const std::wstring path = MultiInst::Instance().GetInstallPath();
  // An empty install path or unreadable attributes give 0.
  if (path.empty()) return 0;
  os::WIN32_FILE_ATTRIBUTE_DATA data;
  if (!os::GetFileAttributesExW(path, &data)) return 0;
  return FileTimeToUnixSeconds(data.ftCreationTime);
}

EnvInfo& CollectEnvInfo(EnvInfo& info) {
  // This overwrites the whole record with the cached copy first, so every field below is set on
  // top of it.
  info = HardwareInfo();
  const MultiInst& inst = MultiInst::Instance();
  info.kvbox_version = os::WideToUtf8(inst.GetComponentVersion(ComponentType::kVirtualization));
  info.kelvars_version = os::WideToUtf8(inst.GetComponentVersion(ComponentType::kStore));
  info.client_type = GetClientType();
  info.oem_type = 0;
  info.hyperv_state = DetectHyperV();
  info.image_version = os::WideToUtf8(inst.GetComponentVersion(ComponentType::kAndroidSubsystem));
  info.main_version = os::WideToUtf8(inst.GetMainVersion());
  // The channel id is written as decimal text.
  info.media_channel = fmt::format("{}", static_cast<std::uint32_t>(inst.GetChannelId()));
  info.vt_state = VtStateNow();
  // The login fields are always left empty here.
  info.login_openid.clear();
  info.login_type.clear();
  info.dravi = GetEnvDraviId();
  std::wstring region = GetLocaleCountryCode();
  // Region letters are upper-cased, so "us" becomes "US".
  for (wchar_t& c : region) c = static_cast<wchar_t>(std::towupper(c));
  info.region = os::WideToUtf8(region);
  info.is_auto_pre_download = ReadPreDownloadSwitch();
  // The value is 1 when a process of that name runs, as shown by a non-zero process id.
  info.is_open_market = FindProcessIdByName(L"DurarorEdava.exe") != 0 ? 1 : 0;
  info.vxq_install_time = InstallFolderCreationTime();
  info.vxq_open_time = static_cast<std::uint64_t>(GetAppStoreLaunchTime());
  return info;
}
