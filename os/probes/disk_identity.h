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
//
// What a program gets by the Windows device queries is built from that
// identity: the storage device descriptor of each drive; the ATA IDENTIFY
// data (the SMART driver's and the SCSI miniport's pass-through) is not
// given, as Linux gives it to no unprivileged program.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace os {

struct PhysicalDiskIdentity {
  std::string serial;
  std::string model;
  std::string revision;
};

// Nothing when the drive does not exist or reports neither serial nor model.
std::optional<PhysicalDiskIdentity> QueryPhysicalDiskIdentity(int drive_number);

// The 512 bytes of ATA IDENTIFY DEVICE data of a drive: nothing, for every
// drive (see above).
std::optional<std::vector<std::uint8_t>> QueryDiskIdentifyData(int drive_number);

// The storage device descriptor of a drive, as the device-property query
// (IOCTL_STORAGE_QUERY_PROPERTY, StorageDeviceProperty, standard query)
// fills it: the 40-byte head (Version 40, Size the whole length, DeviceType
// 0, no vendor id, BusType 0), then the texts, each ending with a zero byte,
// found by their offsets (0 for a text the drive does not report):
//   ProductIdOffset (16)        the model
//   ProductRevisionOffset (20)  the firmware revision
//   SerialNumberOffset (24)     the serial as an ATA drive keeps it (the
//                               characters of each pair exchanged, a blank
//                               added to an odd count), written as two
//                               lower-case hexadecimal digits per character,
//                               as storage drivers report ATA serials
// Offsets and sizes are 32-bit little-endian. Nothing when the drive does
// not exist or reports neither serial nor model.
std::optional<std::vector<std::uint8_t>> QueryStorageDeviceDescriptor(int drive_number);

}  // namespace os
