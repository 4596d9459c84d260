// The report-time parameters: getters that the analytics client runs for
// every event, each giving the current value of one key. The values read
// from the registry are kept until the registry changes (in any process:
// common/telemetry/registry_cached.h), so an event costs no registry query
// unless something was written since the last one; the display, the free
// memory and the Wi-Fi name are asked at every call;
// "cpu_special_instruction" and "vdi_disk_bus_type" are computed once per
// process and "d36" once it is known. Every getter may run on several
// threads at once and never throws.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace param {

using Getters = std::map<std::string, std::function<std::string()>>;

// Registers the 39 report-time keys in their order (a key given again
// replaces its getter); calls InitDraviWexoGuid between
// "security_software_type" and "is_system_tray_mode".
void InitVolatileParams(Getters& getters);
// "d36" (the first-generation device id, kept once obtained), "guid" (the
// analytics device id), "wexo40" and "wexo32" (empty).
void InitDraviWexoGuid(Getters& getters);

// The instruction-set flags of "cpu_special_instruction" from the
// processor's CPUID: 1 AVX, 10 AVX2, 100 AES, 1000 MOVBE. Not cached.
std::uint32_t CpuSpecialInstruction();

// The screen as the display reports it; absent when there is no screen.
struct ScreenMetrics {
  std::int32_t width_px = 0, height_px = 0;
  std::int32_t width_mm = 0, height_mm = 0;  // 0: not known
  std::int32_t logical_dpi_x = 96;
};
std::optional<ScreenMetrics> QueryScreen();
// "dpi": the stored text when not empty; else logical DPI / 96 with two
// decimals; "0.00" without a screen.
std::string DpiText(const std::string& stored, const std::optional<ScreenMetrics>& screen);
// "screen_inch": the diagonal in inches with one decimal; "-1" without a
// screen or without its physical size.
std::string ScreenInchText(const std::optional<ScreenMetrics>& screen);
// "resolution": width "x" height; "0x0" without a screen.
std::string ResolutionText(const std::optional<ScreenMetrics>& screen);

}  // namespace param
