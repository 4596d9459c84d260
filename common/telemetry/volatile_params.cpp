/*
 * Builds the getters that the analytics client runs for each event. Registry-sourced values go
 * through UntilRegistryChanges, and the screen, free memory and Wi-Fi are read on each call.
 * Graphics fields come from a detector snapshot. The CPU flags and disk bus type sit in
 * ProcessOnce slots, and d36 sits in its own cached string. Each cache registers a process-state
 * reset hook that drops its value.
 */
#include "common/telemetry/volatile_params.h"

#include <fmt/format.h>

#include <cmath>
#include <mutex>

#include "common/dravi_wexo/dravi_wexo.h"
#include "common/graphic_info/graphic_info_detector.h"
#include "common/security_software/security_software.h"
#include "common/telemetry/registry_cached.h"
#include "common/telemetry/wifi_ssid.h"
#include "os/base/process_state.h"
#include "os/base/text.h"
#include "os/gui/backend/backend.h"
#include "os/gui/window/defs.h"
#include "os/gui/window/window_api.h"
#include "os/probes/probes.h"
#include "platform/component_type.h"
#include "platform/disk_probes.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"
#include "report/pellix/pellix_client.h"

namespace param {
namespace {

// A value computed once per process; a process-state reset forgets it.
template <class T>
class ProcessOnce {
 public:
  // The hook captures this, so each instance has to outlive any reset; here both are
  // namespace-scope globals.
  ProcessOnce() {
    os::AddProcessStateReset([this] {
      std::lock_guard lock(mutex_);
      value_.reset();
    });
  }
  template <class F>
  T Get(F&& compute) {
    std::lock_guard lock(mutex_);
    // compute runs under the lock: concurrent first callers wait, and it runs once until the next
    // reset.
    if (!value_) value_ = compute();
    return *value_;
  }

 private:
  std::mutex mutex_;
  std::optional<T> value_;
};

std::string Version(ComponentType kind) { return os::WideToUtf8(MultiInst::Instance().GetComponentVersion(kind)); }

std::int64_t ReadSigned(os::HKEY root, const std::wstring& key, const wchar_t* name, std::int64_t fallback) {
  // Round-trips through uint64, so a stored value with the top bit set reads as negative and the
  // fallback -2 comes back unchanged.
  return static_cast<std::int64_t>(RegReadQword(root, key, name, static_cast<std::uint64_t>(fallback)));
}

// A signed registry number, empty when it is the "absent" default.
std::string SignedOrEmpty(os::HKEY root, const std::wstring& key, const wchar_t* name, std::int64_t absent) {
  const std::int64_t value = ReadSigned(root, key, name, absent);
  // With absent -2, a missing value reads as -2 and gives ""; a stored 1 gives "1".
  return value == absent ? std::string() : std::to_string(value);
}

std::wstring ProductKey() { return MultiInst::Instance().GetRegistryKey(ComponentType::kOther); }
std::wstring PlatformKey() { return MultiInst::Instance().GetRegistryKey(ComponentType::kStore); }

std::string MemoryAvailPhys() {
  os::MEMORYSTATUSEX status;
  // A failed query yields the text DEFAULT_VALUE.
  if (!os::GlobalMemoryStatusEx(&status)) return "DEFAULT_VALUE";
  // Shifting by 20 turns bytes into MiB: 8589934592 bytes gives "8192MB".
  return fmt::format("{}MB", status.ullAvailPhys >> 20);
}

// One field of the graphics detector's values, copied under its lock.
template <class F>
std::function<std::string()> Graphics(F field) {
  // Takes a fresh snapshot on every call; the field is picked from that copy.
  return [field] { return field(GraphicInfoDetector::Instance().Snapshot()); };
}

ProcessOnce<std::uint32_t> g_special_instruction;
ProcessOnce<std::uint32_t> g_disk_bus_type;

// "d36": kept once an id was obtained; asked again while it is empty.
std::string CachedDraviId() {
  static std::mutex mutex;
  // The string and its reset hook are allocated once and not freed.
  static std::string* cached = [] {
    auto* made = new std::string;
    os::AddProcessStateReset([made] {
      std::lock_guard lock(mutex);
      made->clear();
    });
    return made;
  }();
  std::lock_guard lock(mutex);
  // An empty result is not kept, so the id is asked again on the next call until one arrives.
  if (cached->empty()) *cached = GetDraviId();
  return *cached;
}

}  // namespace

std::uint32_t CpuSpecialInstruction() {
  const os::CpuidRegisters leaf1 = os::Cpuid(1, 0);
  // Leaf 7 is read only when the highest standard leaf (eax of leaf 0) is at least 7; otherwise
  // its registers stay zero.
  const os::CpuidRegisters leaf7 = os::Cpuid(0, 0).eax >= 7 ? os::Cpuid(7, 0) : os::CpuidRegisters{};
  std::uint32_t flags = 0;
  // Each flag adds its own decimal digit, so AVX plus AES reads as 101 and all four as 1111.
  if (leaf1.ecx & (1u << 28)) flags += 1;
  if (leaf7.ebx & (1u << 5)) flags += 10;
  if (leaf1.ecx & (1u << 25)) flags += 100;
  if (leaf1.ecx & (1u << 22)) flags += 1000;
  return flags;
}

std::optional<ScreenMetrics> QueryScreen() {
  // No GUI backend means no screen.
  if (os::gui::CurrentBackend() == nullptr) return std::nullopt;
  const os::gui::ScreenInfo info = os::gui::CurrentBackend()->Screen();
  ScreenMetrics m;
  // The size in pixels is the rectangle's extent, e.g. left 0 and right 1920 give 1920.
  m.width_px = info.screen.right - info.screen.left;
  m.height_px = info.screen.bottom - info.screen.top;
  m.width_mm = info.width_mm;
  m.height_mm = info.height_mm;
  return m;
}

std::string DpiText(const std::string& stored, const std::optional<ScreenMetrics>& screen) {
  if (!stored.empty()) return stored;
  if (!screen) return "0.00";
  // logical_dpi_x over 96: 144 gives "1.50".
  return fmt::format("{:.2f}", static_cast<double>(screen->logical_dpi_x) / 96.0);
}

std::string ScreenInchText(const std::optional<ScreenMetrics>& screen) {
  if (!screen || screen->width_mm <= 0 || screen->height_mm <= 0) return "-1";
  // Widened to 64 bits before squaring; 527 by 296 mm gives sqrt(365345) = 604.4 mm, and 604.4 /
  // 25.4 gives "23.8".
  const std::int64_t w = screen->width_mm, h = screen->height_mm;
  return fmt::format("{:.1f}", std::sqrt(static_cast<double>(w * w + h * h)) / 25.4);
}

std::string ResolutionText(const std::optional<ScreenMetrics>& screen) {
  if (!screen) return "0x0";
  return fmt::format("{}x{}", screen->width_px, screen->height_px);
}

void InitVolatileParams(Getters& g) {
  using Values = GraphicInfoDetector::Values;
  g["main_version"] = UntilRegistryChanges([] { return os::WideToUtf8(MultiInst::Instance().GetMainVersion()); });
  g["kvbox_version"] = UntilRegistryChanges([] { return Version(ComponentType::kVirtualization); });
  g["applet_version"] = UntilRegistryChanges([] { return Version(ComponentType::kLorvoApplet); });
  g["kelvars_version"] = UntilRegistryChanges([] { return Version(ComponentType::kStore); });
  g["image_version"] = UntilRegistryChanges([] { return Version(ComponentType::kAndroidSubsystem); });
  g["client_type"] = UntilRegistryChanges([] {
    const std::int32_t type = GetClientType();
    // A -1 from GetClientType is sent as an empty string.
    return type == -1 ? std::string() : std::to_string(type);
  });
  g["hyperv_enable"] =
      UntilRegistryChanges([] { return SignedOrEmpty(os::HKEY_LOCAL_MACHINE, ProductKey(), L"HyperVState", -2); });
  g["vt_enable"] =
      UntilRegistryChanges([] { return SignedOrEmpty(os::HKEY_LOCAL_MACHINE, ProductKey(), L"VtState", -2); });
  g["media_channel"] = UntilRegistryChanges(
      [] { return std::to_string(static_cast<std::uint32_t>(MultiInst::Instance().GetChannelId())); });
  // Only the registry text is cached; the screen is queried on each call for the fallback.
  g["dpi"] = [stored = UntilRegistryChanges([] {
                return os::WideToUtf8(RegReadString(os::HKEY_CURRENT_USER, PlatformKey(), L"CurrentDpi", L""));
              })] { return DpiText(stored(), QueryScreen()); };
  g["screen_inch"] = [] { return ScreenInchText(QueryScreen()); };
  g["resolution"] = [] { return ResolutionText(QueryScreen()); };
  // These keys are registered with fixed values.
  g["imei"] = [] { return std::string(); };
  g["login_openid"] = [] { return std::string(); };
  g["login_type"] = [] { return std::string(); };
  g["region"] = [] { return std::string("CN"); };
  g["memory_avail_phys"] = MemoryAvailPhys;
  g["graphics_type"] = Graphics([](const Values& v) { return v.opengl_renderer; });
  g["graphics_vendor"] = Graphics([](const Values& v) { return v.gpu_vendor; });
  g["opengl_version"] = Graphics([](const Values& v) { return v.opengl_version; });
  g["graphics_driver_version"] = Graphics([](const Values& v) { return v.driver_version; });
  g["graphics_driver_publish_date"] = Graphics([](const Values& v) { return v.driver_publish_date; });
  g["graphics_card_count"] = Graphics([](const Values& v) { return std::to_string(v.card_count); });
  g["second_graphics_type"] = Graphics([](const Values& v) { return v.second_renderer; });
  g["second_graphics_vendor"] = Graphics([](const Values& v) { return v.second_vendor; });
  g["second_graphics_driver_version"] = Graphics([](const Values& v) { return v.second_driver_version; });
  g["second_graphics_driver_publish_date"] = Graphics([](const Values& v) { return v.second_driver_publish_date; });
  // The disk-image type and the security products are measured by probes
  // that store their answers in the registry; the first call starts the
  // probe (once per process).
  g["vdi_disc_type"] = UntilRegistryChanges([] { return std::to_string(GetVdiImageDiscType()); });
  // The probe query runs inside the once-per-process compute, and then the stored bus type is
  // read.
  g["vdi_disk_bus_type"] = [] {
    return std::to_string(g_disk_bus_type.Get([] {
      QueryImageDriveBusType();
      return ImageDriveBusType();
    }));
  };
  g["cpu_special_instruction"] = [] { return std::to_string(g_special_instruction.Get(CpuSpecialInstruction)); };
  g["security_software_type"] = UntilRegistryChanges([] { return std::to_string(GetSecuritySoftwareType()); });
  // Called here so d36, guid, wexo40 and wexo32 fall between security_software_type and
  // is_system_tray_mode in registration order.
  InitDraviWexoGuid(g);
  g["is_system_tray_mode"] = UntilRegistryChanges(
      [] { return std::to_string(ReadSigned(os::HKEY_CURRENT_USER, PlatformKey(), L"is_system_tray_mode", -1)); });
  g["image_boot_count"] = UntilRegistryChanges([] {
    return std::to_string(ReadSigned(os::HKEY_CURRENT_USER, MultiInst::Instance().GetEnvKey(), L"ImageBootCount", 0));
  });
  g["virtual_engine_type"] = UntilRegistryChanges(
      [] { return std::to_string(ReadSigned(os::HKEY_CURRENT_USER, PlatformKey(), L"VirtualEngineType", 0)); });
  // Not cached: each event opens a WLAN handle.
  g["wifi"] = [] { return WifiSsid(); };
}

void InitDraviWexoGuid(Getters& g) {
  g["d36"] = CachedDraviId;
  // Not cached here; each call asks the analytics client.
  g["guid"] = [] { return PellixClient::PellixDeviceId(); };
  g["wexo40"] = [] { return std::string(); };
  g["wexo32"] = [] { return std::string(); };
}

}  // namespace param
