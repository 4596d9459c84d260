// The machine's power state for the analytics parameters.
#pragma once
#include <cstdint>

struct PowerStatusInfo {
  bool on_ac_power = true;
  bool battery_saver = false;
  double battery_fraction = 1.0;
  double seconds_left = 0.0;  // -1 when not known
  std::uint32_t ac_line_status = 255;
  std::uint32_t power_strategy = 0;  // never written here
  bool has_battery = false;
};

// Fills the record from the system's power status (os::GetSystemPowerStatus).
void GetPowerStatus(PowerStatusInfo* info);

// The translation itself, on a raw status (tests give it table rows).
struct RawPowerStatus {
  std::uint8_t ac_line_status;
  std::uint8_t battery_flag;
  std::uint8_t battery_life_percent;
  std::uint8_t system_status_flag;
  std::uint32_t battery_life_time;
  std::uint32_t battery_full_life_time;
};
void ApplyPowerStatus(const RawPowerStatus& raw, PowerStatusInfo* info);
