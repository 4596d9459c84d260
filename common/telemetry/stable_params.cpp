/*
 * Fills the per-process stable analytics keys from hardware, OS and registry probes, mostly one
 * call per key, each overwriting any earlier value.
 */
#include "common/telemetry/stable_params.h"

#include <thread>

#include "common/env_info/collect_env_info.h"
#include "common/graphic_info/opengl_probe.h"
#include "common/graphic_info/power_status.h"
#include "os/base/text.h"
#include "os/probes/probes.h"
#include "platform/component_type.h"
#include "platform/guid_string.h"
#include "platform/locale_names.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"
#include "platform/system_probes.h"

namespace param {
namespace {

// GetActiveProcessorCount returns 0 on failure; the count from GetSystemInfo is the fallback.
std::uint32_t LogicalProcessorCount() {
  const os::DWORD active = os::GetActiveProcessorCount();
  if (active != 0) return active;
  os::SYSTEM_INFO info;
  os::GetSystemInfo(&info);
  return info.dwNumberOfProcessors;
}

}  // namespace

void InitStableParams(std::map<std::string, std::string>& p) {
  const MultiInst& inst = MultiInst::Instance();
  p["architecture"] = GetProcessorArchitectureName();
  p["biz_id"] = "Kelvars";
  // std::thread::hardware_concurrency may be 0 when unknown, and that is sent as "0".
  p["cpu_core_number"] = std::to_string(std::thread::hardware_concurrency());
  p["logic_cpu_core_number"] = std::to_string(LogicalProcessorCount());
  // A missing BIOS value yields an empty string.
  p["windows_manufacturer"] = os::WideToUtf8(
      RegReadString(os::HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\BIOS", L"SystemManufacturer", L""));
  p["locale"] = os::WideToUtf8(GetLocaleName());
  p["system_type"] = "windows";
  p["system_version"] = GetNtVersionNumbers();
  p["physical_memory"] = std::to_string(PhysicalMemoryGiB());
  // A fresh GUID is made on each call, so running this twice starts a new session id.
  p["session_id"] = NewGuidString();
  p["install_source"] = os::WideToUtf8(
      RegReadString(os::HKEY_LOCAL_MACHINE, inst.GetRegistryKey(ComponentType::kOther), L"InstallSource", L""));
  // vendor stays kCpuVendorNone if the probe finds nothing, and that is sent as "Unknown".
  int vendor = kCpuVendorNone;
  std::string brand;
  GetCpuBrandAndVendor(&vendor, &brand);
  p["cpu_vendor"] = vendor == kCpuVendorNone ? "Unknown" : CpuVendorName(vendor);
  p["cpu_model"] = brand;
  PowerStatusInfo power;
  GetPowerStatus(&power);
  // Battery presence alone decides "laptop".
  p["laptop"] = power.has_battery ? "1" : "0";
  p["ac_status"] = std::to_string(power.ac_line_status);
  p["power_strategy"] = std::to_string(power.power_strategy);
  p["opengl_demo_enable"] = std::to_string(GetOpenglDemoResult());
  p["image_type"] = std::to_string(inst.GetDiskImageState());
}

}  // namespace param
