// The machine's drive table and the volume and disk queries over it.
//
// Each drive letter has a host folder, a drive type, a file-system name, a
// read-only flag, the physical disk it lives on (device number), the bus that
// disk hangs on, the answers of the three solid-state queries (TRIM, seek
// penalty, nominal rotation rate; each may also fail) and its free space
// (the host file system's by default, or a configured number).
//
// By default C: is a fixed NTFS solid-state drive in <root>/drives/c whose
// free space is the host's, and Z: is the host's "/" (a remote drive).
// Other letters exist when <root>/drives/<x> exists (same defaults as C:) or
// when the table file <root>/drives.json names them. ConfigureDrive writes
// that file; tests use it to build the machine they need.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/base/error.h"
#include "os/base/handle.h"
#include "os/file/access.h"

namespace os {

// Drive types (GetDriveTypeW).
inline constexpr DWORD DRIVE_UNKNOWN = 0;
inline constexpr DWORD DRIVE_NO_ROOT_DIR = 1;
inline constexpr DWORD DRIVE_REMOVABLE = 2;
inline constexpr DWORD DRIVE_FIXED = 3;
inline constexpr DWORD DRIVE_REMOTE = 4;
inline constexpr DWORD DRIVE_CDROM = 5;
inline constexpr DWORD DRIVE_RAMDISK = 6;

// Storage bus types (STORAGE_BUS_TYPE).
inline constexpr DWORD BusTypeUnknown = 0;
inline constexpr DWORD BusTypeScsi = 1;
inline constexpr DWORD BusTypeAtapi = 2;
inline constexpr DWORD BusTypeAta = 3;
inline constexpr DWORD BusTypeUsb = 7;
inline constexpr DWORD BusTypeRAID = 8;
inline constexpr DWORD BusTypeSas = 10;
inline constexpr DWORD BusTypeSata = 11;
inline constexpr DWORD BusTypeSd = 12;
inline constexpr DWORD BusTypeVirtual = 14;
inline constexpr DWORD BusTypeNvme = 17;

// File-system flags (GetVolumeInformationW).
inline constexpr DWORD FILE_CASE_SENSITIVE_SEARCH = 0x1;
inline constexpr DWORD FILE_CASE_PRESERVED_NAMES = 0x2;
inline constexpr DWORD FILE_UNICODE_ON_DISK = 0x4;
inline constexpr DWORD FILE_READ_ONLY_VOLUME = 0x80000;

inline constexpr DWORD FILE_DEVICE_DISK = 0x7;

// One drive of the table, every field filled.
struct DriveSpec {
  wchar_t letter = L'C';
  // Empty: <root>/drives/<lower-case letter>. A relative path is taken
  // below the machine root.
  std::filesystem::path host;
  DWORD type = DRIVE_FIXED;
  std::wstring file_system = L"NTFS";
  bool read_only = false;
  // The physical disk (PhysicalDrive<n>); empty: the device-number query fails.
  std::optional<DWORD> device_number;
  DWORD bus_type = BusTypeNvme;
  // The solid-state queries; empty: the query fails.
  std::optional<bool> trim_enabled = true;
  std::optional<bool> seek_penalty = false;
  // Nominal media rotation rate of the ATA IDENTIFY data: 1 = non-rotating,
  // 0 = not reported, 0x401..0xFFFE = revolutions per minute.
  std::optional<std::uint16_t> rotation_rate = std::uint16_t{1};
  // Empty: the host file system's numbers.
  std::optional<std::uint64_t> free_bytes;
  std::optional<std::uint64_t> total_bytes;
  std::uint32_t serial_number = 0;
};

// The defaults of a letter: a fixed NTFS solid-state drive of its own disk
// (device number 0 for C:, 1 for D:, ...; 24 and 25 for A: and B:).
DriveSpec DefaultDrive(wchar_t letter);
// The drive as the machine has it now; empty when the letter is no drive.
std::optional<DriveSpec> GetDrive(wchar_t letter);
// Writes the drive into <root>/drives.json (replacing an entry of its letter)
// and creates its host folder. False when the table cannot be written.
bool ConfigureDrive(const DriveSpec& drive);
// Removes the entry of a letter from drives.json (C: returns to its
// defaults; another letter stays only while <root>/drives/<x> exists).
bool RemoveDriveConfig(wchar_t letter);

struct DriveTable {
  // The host folder of a drive, or empty when the machine has no such drive.
  // C:'s default folder is created on first use.
  static std::filesystem::path HostDir(wchar_t letter);
  // Like HostDir, but without creating anything; Z: is not included.
  static std::filesystem::path HostDirIfConfigured(wchar_t letter);
  // Like HostDir, Z: included, but without creating anything: C:'s default
  // folder may not exist yet.
  static std::filesystem::path HostDirAsIs(wchar_t letter);
};

// Keeps the drive table as the calling thread last read it, for as long as
// the hold lives: path mappings on this thread then use it without looking
// at drives.json again, which every mapping does otherwise. For an operation
// that maps many paths and should see one drive map throughout (an archive
// extraction maps each item's path). The process's own changes
// (ConfigureDrive, RemoveDriveConfig, from any thread) are seen at once all
// the same, and so is a change of the machine root; a change made to
// drives.json by another process or by hand is seen by a held thread once
// its last hold ends. Other threads are not held. Holds nest.
class DriveTableHold {
 public:
  DriveTableHold();
  ~DriveTableHold();
  DriveTableHold(const DriveTableHold&) = delete;
  DriveTableHold& operator=(const DriveTableHold&) = delete;
};

// Bit n set for every existing drive 'A' + n.
DWORD GetLogicalDrives();
// The type of the drive of a root ("C:", "C:\", "c:\"); DRIVE_NO_ROOT_DIR
// for a letter that is no drive or a text that is no root.
DWORD GetDriveTypeW(std::wstring_view root);
// Volume facts of a root ("C:\" or "C:"); any output may be null. False with
// ERROR_PATH_NOT_FOUND for a missing drive, ERROR_INVALID_NAME for a bad root.
bool GetVolumeInformationW(std::wstring_view root, std::wstring* volume_name, DWORD* serial_number,
                           DWORD* max_component_length, DWORD* file_system_flags, std::wstring* file_system_name);
// Free space of the drive that holds a folder ("C:", "C:\", "C:\a\b").
// The folder must exist. Any output may be null.
bool GetDiskFreeSpaceExW(std::wstring_view directory, std::uint64_t* free_bytes_available, std::uint64_t* total_bytes,
                         std::uint64_t* total_free_bytes);

// Opens a volume ("\\.\C:", "\\?\C:") or a physical disk
// ("\\.\PhysicalDrive0", "\\?\PhysicalDrive0") for device queries, as
// CreateFileW does for such names. access 0 opens for queries only;
// GENERIC_WRITE needs elevation (ERROR_ACCESS_DENIED otherwise) and a
// writable drive. A missing volume or disk gives ERROR_FILE_NOT_FOUND, any
// other name ERROR_INVALID_NAME. Close the handle with CloseHandle.
HANDLE OpenDeviceW(std::wstring_view path, DWORD access, DWORD share_mode);

struct STORAGE_DEVICE_NUMBER {
  DWORD DeviceType = 0;
  DWORD DeviceNumber = 0;
  DWORD PartitionNumber = 0;  // 1-based on a volume, 0 on a whole disk
};
struct DISK_EXTENT {
  DWORD DiskNumber = 0;
  std::uint64_t StartingOffset = 0;
  std::uint64_t ExtentLength = 0;
};

// The device queries (IOCTL_STORAGE_GET_DEVICE_NUMBER,
// IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, IOCTL_STORAGE_QUERY_PROPERTY with
// StorageDeviceProperty / StorageDeviceTrimProperty /
// StorageDeviceSeekPenaltyProperty, and the IDENTIFY DEVICE pass-through).
// Each works on a handle of OpenDeviceW, whatever its access; on a disk
// handle the answers are those of the disk's lowest drive letter. False with
// ERROR_INVALID_HANDLE for another handle, ERROR_INVALID_FUNCTION where the
// table says the query fails, ERROR_FILE_NOT_FOUND when the drive or disk
// is gone.
bool QueryStorageDeviceNumber(HANDLE device, STORAGE_DEVICE_NUMBER* out);
bool QueryVolumeDiskExtents(HANDLE volume, std::vector<DISK_EXTENT>* out);
bool QueryStorageBusType(HANDLE device, DWORD* bus_type);
bool QueryTrimEnabled(HANDLE device, bool* trim_enabled);
bool QueryIncursSeekPenalty(HANDLE device, bool* incurs_seek_penalty);
bool QueryNominalRotationRate(HANDLE device, std::uint16_t* rotation_rate);

}  // namespace os
