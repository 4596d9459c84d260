/*
 * Turns the system's raw power status into the analytics power record. GetPowerStatus queries the
 * system and hands the fields to ApplyPowerStatus, which does all the mapping, so that tests can
 * drive it with table rows.
 */
#include "common/graphic_info/power_status.h"

#include "os/probes/power_status.h"

namespace {

constexpr std::uint32_t kUnknownTime = 0xFFFFFFFFu;

double SecondsOf(std::uint32_t value) { return value == kUnknownTime ? -1.0 : static_cast<double>(value); }

}  // namespace

void ApplyPowerStatus(const RawPowerStatus& raw, PowerStatusInfo* info) {
  // 255 is taken as an unknown level and reads as full; a value of 42 gives 0.42.
  info->battery_fraction = raw.battery_life_percent == 255 ? 1.0 : raw.battery_life_percent / 100.0;
  info->battery_saver = raw.system_status_flag != 0;
  info->ac_line_status = raw.ac_line_status;
  info->has_battery = (raw.battery_flag & 128) == 0;
  info->on_ac_power = raw.ac_line_status != 0;
  // An AC status of 255 is not 0, so it counts as being on AC power.
  if (raw.ac_line_status == 0) {
    info->seconds_left = SecondsOf(raw.battery_life_time);
  } else if (info->battery_fraction != 1.0) {
    info->seconds_left = SecondsOf(raw.battery_full_life_time);
  } else {
    info->seconds_left = 0.0;
  }
}

void GetPowerStatus(PowerStatusInfo* info) {
  os::SYSTEM_POWER_STATUS status;
  if (!os::GetSystemPowerStatus(&status)) {
    // On failure, ac_line_status and has_battery keep whatever the caller's record already held.
    info->on_ac_power = true;
    info->battery_saver = false;
    info->battery_fraction = 1.0;
    info->seconds_left = 0.0;
    return;
  }
  ApplyPowerStatus({status.ACLineStatus, status.BatteryFlag, status.BatteryLifePercent, status.SystemStatusFlag,
                    status.BatteryLifeTime, status.BatteryFullLifeTime},
                   info);
}
