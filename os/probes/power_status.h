// The machine's power state (GetSystemPowerStatus), from the power supplies
// the kernel lists under /sys/class/power_supply:
//  - ACLineStatus: 1 when a "Mains" (or "USB") supply is online, 0 when
//    there are such supplies and none is online; without any, 0 when a
//    battery discharges, else 1 (a desktop runs on mains);
//  - BatteryFlag: 128 without a battery ("Battery" supply whose "present"
//    is not 0); else 1 high (capacity above 66), 2 low (below 33),
//    4 critical (below 5), plus 8 while charging;
//  - BatteryLifePercent: the first battery's "capacity", 255 without one;
//  - BatteryLifeTime, BatteryFullLifeTime: seconds from the energy (or
//    charge) now and full over the power (or current) now, 0xFFFFFFFF when
//    not known; the first only while discharging;
//  - SystemStatusFlag (battery saver): Linux has no system-wide switch: 0.
#pragma once
#include <cstdint>
#include <filesystem>

namespace os {

struct SYSTEM_POWER_STATUS {
  std::uint8_t ACLineStatus = 255;
  std::uint8_t BatteryFlag = 255;
  std::uint8_t BatteryLifePercent = 255;
  std::uint8_t SystemStatusFlag = 0;
  std::uint32_t BatteryLifeTime = 0xFFFFFFFFu;
  std::uint32_t BatteryFullLifeTime = 0xFFFFFFFFu;
};

bool GetSystemPowerStatus(SYSTEM_POWER_STATUS* status);
// The reading itself, on a folder laid out as /sys/class/power_supply.
bool ReadPowerSupplies(const std::filesystem::path& folder, SYSTEM_POWER_STATUS* status);

}  // namespace os
