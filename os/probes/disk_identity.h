// The identity of the machine's physical disks (what an IDENTIFY or a
// storage-device query reports on Windows): serial number, model and
// firmware revision, by drive number ("\\.\PhysicalDrive<n>").
//
// Drives are the host's whole disks (/sys/block, without loop, ram, zram,
// device-mapper, md, optical and network block devices) in name order. The
// texts come from /sys: "serial" (virtio, NVMe), the unit serial page
// "vpd_pg80" (SCSI and SATA), "model", "rev" or "firmware_rev". The machine
// configuration may list the disks instead (tests, and hosts whose /sys says
// nothing):
//   "physical_disks": [{"serial": "S3Z9NB0K", "model": "Some SSD", "revision": "1B6Q"}]
#pragma once
#include <optional>
#include <string>

namespace os {

struct PhysicalDiskIdentity {
  std::string serial;
  std::string model;
  std::string revision;
};

// Nothing when the drive does not exist or reports neither serial nor model.
std::optional<PhysicalDiskIdentity> QueryPhysicalDiskIdentity(int drive_number);

}  // namespace os
