/*
 * Fills a SYSTEM_POWER_STATUS from the power-supply folders of /sys. ReadPowerSupplies reads every
 * supply in name order, takes the AC status from Mains or USB supplies and everything else from
 * the first present battery; GetSystemPowerStatus points it at /sys/class/power_supply.
 */
#include "os/probes/power_status.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "os/probes/machine_config.h"

namespace fs = std::filesystem;

namespace os {
namespace {

std::string Field(const fs::path& supply, const char* name) {
  std::string text = ReadSmallFile(supply / name);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::optional<double> Number(const fs::path& supply, const char* name) {
  const std::string text = Field(supply, name);
  if (text.empty()) return std::nullopt;
  try {
    return std::stod(text);
  } catch (...) {
    return std::nullopt;
  }
}

// Seconds that `amount` lasts at `rate` (both from the same family of files).
std::uint32_t Seconds(std::optional<double> amount, std::optional<double> rate) {
  // A missing or non-positive rate yields 0xFFFFFFFF; otherwise an amount of 30 at a rate of 10
  // lasts 3 hours, 10800 seconds. The cap stays one below 0xFFFFFFFF, so a computed time never
  // equals it.
  if (!amount || !rate || *rate <= 0) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(std::min(*amount / *rate * 3600.0, 4294967294.0));
}

}  // namespace

bool ReadPowerSupplies(const fs::path& folder, SYSTEM_POWER_STATUS* status) {
  if (status == nullptr) return false;
  *status = SYSTEM_POWER_STATUS{};
  std::vector<fs::path> supplies;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) supplies.push_back(it->path());
  std::sort(supplies.begin(), supplies.end());

  bool any_mains = false, mains_online = false;
  std::optional<fs::path> battery;
  for (const fs::path& supply : supplies) {
    const std::string type = Field(supply, "type");
    if (type == "Mains" || type == "USB") {
      any_mains = true;
      mains_online = mains_online || Field(supply, "online") == "1";
    } else if (type == "Battery" && Field(supply, "present") != "0" && !battery) {
      battery = supply;
    }
  }
  const std::string battery_state = battery ? Field(*battery, "status") : std::string();
  const bool discharging = battery_state == "Discharging";
  // Without any mains supply the battery decides: discharging means off line, anything else, no
  // battery included, means on line.
  status->ACLineStatus = any_mains ? (mains_online ? 1 : 0) : (discharging ? 0 : 1);
  if (!battery) {
    status->BatteryFlag = 128;
    return true;
  }
  const std::optional<double> capacity = Number(*battery, "capacity");
  if (capacity) {
    const double percent = std::clamp(*capacity, 0.0, 100.0);
    status->BatteryLifePercent = static_cast<std::uint8_t>(percent);
    // Bands by percent: 3 gives 4, 20 gives 2, 50 gives 0, 80 gives 1; charging then ORs in 8.
    status->BatteryFlag = percent < 5 ? 4 : percent < 33 ? 2 : percent > 66 ? 1 : 0;
  }
  if (battery_state == "Charging") status->BatteryFlag |= 8;
  // The energy files are used when energy_now exists, else the charge files, so amount and rate
  // always share one family of units.
  const bool energy = Number(*battery, "energy_now").has_value();
  const auto now = Number(*battery, energy ? "energy_now" : "charge_now");
  const auto full = Number(*battery, energy ? "energy_full" : "charge_full");
  const auto rate = Number(*battery, energy ? "power_now" : "current_now");
  // Remaining time is set only while discharging and otherwise keeps its reset value; full time
  // divides the full amount by the present rate.
  if (discharging) status->BatteryLifeTime = Seconds(now, rate);
  status->BatteryFullLifeTime = Seconds(full, rate);
  return true;
}

bool GetSystemPowerStatus(SYSTEM_POWER_STATUS* status) { return ReadPowerSupplies("/sys/class/power_supply", status); }

}  // namespace os
