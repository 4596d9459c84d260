// Disk probes: fixed drives grouped by physical disk, the solid-state test,
// USB / file-system / writability tests of a volume, the largest solid-state
// volume and the largest free fixed drive, the disk-image drive's type and
// bus.
#pragma once
#include <fmt/xchar.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The fixed drives of the machine grouped by physical disk.
struct FixedDriveGroups {
  struct Disk {
    std::uint64_t device_number = 0;
    std::vector<wchar_t> letters;  // upper case, ascending
  };
  // One entry per disk, in the order in which the ascending letter scan met
  // the disks first (so the disk of the lowest letter comes first). Ties
  // between disks are decided by this order.
  std::vector<Disk> groups;
  // Letters of every disk that tested solid-state; FindLargestSsdVolume
  // appends to it.
  std::vector<wchar_t> ssd_letters;

  struct LargestSsdVolume {
    wchar_t letter = 0;
    std::uint64_t free_gib = 0;  // whole GiB
  };
  // The solid-state volume with the most whole GiB free (more than 0); with
  // only_non_usb_ntfs, a disk's best volume must be neither on USB nor other
  // than NTFS/ReFS, or the disk contributes nothing. Appends the letters of
  // each solid-state disk to ssd_letters.
  std::optional<LargestSsdVolume> FindLargestSsdVolume(bool only_non_usb_ntfs);

  // The letters of a disk; null when unknown.
  const std::vector<wchar_t>* LettersOf(std::uint64_t device_number) const;
};

// Fixed drives whose volume answers the device-number query, grouped by
// disk. The volumes are opened for queries only, so no elevation is needed.
FixedDriveGroups GroupFixedDrivesByDevice();

// What the three solid-state queries make of a physical disk.
enum class SolidStateVerdict {
  kSolidState,  // no seek penalty, non-rotating media, or TRIM on; nothing says rotating
  kRotating,    // a seek penalty or a rotation rate is reported
  kUnknown,     // the disk cannot be opened, or no query gives evidence
};
SolidStateVerdict TestSolidStateDisk(std::uint64_t device_number);

// True when the volume of an upper- or lower-case letter sits on a USB bus.
bool IsUsbVolume(wchar_t letter);
// True when a file can be created and written in the drive's root. The
// probe file is created new (an existing file is never opened) and removed.
bool IsDriveRootWritable(wchar_t letter);
std::optional<std::wstring> GetVolumeFileSystemName(wchar_t letter);
// NTFS or ReFS, any case; the letter must be upper case.
bool IsNtfsOrRefsVolume(wchar_t letter);

struct LargestFreeFixedDrive {
  std::uint64_t free_bytes = 0;
  wchar_t letter = L'C';
};
// The fixed, NTFS/ReFS, non-USB, writable drive C: to Z: with the most free
// bytes (the later letter on a tie); {0, 'C'} when none qualifies.
LargestFreeFixedDrive FindLargestFreeFixedDrive();

// "VDIImageDiscType": 1 when the disk images (image_dir) lie on a
// solid-state drive. The probe computes it and writes it as REG_QWORD under
// HKEY_LOCAL_MACHINE\<product_key>. Without arguments: the Android
// subsystem's component folder and the product key of MultiInst.
void ProbeVdiImageDiscType(const std::wstring& image_dir, const std::wstring& product_key);
void ProbeVdiImageDiscType();
// The cached value, else (starting the probe thread once per process) what
// the registry holds now: 0 while nothing is stored.
std::int32_t GetVdiImageDiscType(const std::wstring& image_dir, const std::wstring& product_key);
std::int32_t GetVdiImageDiscType();

// The bus type (STORAGE_BUS_TYPE) of the drive holding image_dir (without
// argument: the disk-image folder of MultiInst), kept process-wide; 0 when
// it cannot be asked.
void QueryImageDriveBusType(const std::wstring& image_dir);
void QueryImageDriveBusType();
std::uint32_t ImageDriveBusType();

// Formats into a 260-character buffer; the characters written, or -1 (and
// an empty buffer) when the text does not fit or the format fails.
template <class... Args>
int FormatPathW(wchar_t (&buffer)[260], fmt::wformat_string<Args...> format, Args&&... args) {
  try {
    std::wstring text = fmt::format(format, std::forward<Args>(args)...);
    if (text.size() > 259) {
      buffer[0] = 0;
      return -1;
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return static_cast<int>(text.size());
  } catch (...) {
    buffer[0] = 0;
    return -1;
  }
}
