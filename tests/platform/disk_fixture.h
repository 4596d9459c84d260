// Drive tables for tests: a fresh machine root per test and short ways to
// describe solid-state and rotating drives.
#pragma once
#include <cstdint>
#include <optional>

#include "os/base/system.h"
#include "os/file/drives.h"
#include "tests/support/test_machine.h"

namespace disk_test {

inline constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// A fixed NTFS solid-state drive on a disk of its own.
inline os::DriveSpec Ssd(wchar_t letter, std::uint64_t free_bytes) {
  os::DriveSpec d = os::DefaultDrive(letter);
  d.free_bytes = free_bytes;
  d.total_bytes = free_bytes + 10 * kGiB;
  return d;
}

// A fixed NTFS rotating drive (seek penalty, 7200 rpm, no TRIM).
inline os::DriveSpec Hdd(wchar_t letter, std::uint64_t free_bytes) {
  os::DriveSpec d = Ssd(letter, free_bytes);
  d.bus_type = os::BusTypeSata;
  d.trim_enabled = false;
  d.seek_penalty = true;
  d.rotation_rate = std::uint16_t{7200};
  return d;
}

// A fresh machine root whose drives are exactly the ones configured.
class DriveMachine {
 public:
  DriveMachine() { os::SetElevatedOverride(true); }
  ~DriveMachine() { os::SetElevatedOverride(std::nullopt); }
  const std::filesystem::path& root() const { return root_.path(); }

 private:
  testing_support::TempMachineRoot root_;
};

}  // namespace disk_test
