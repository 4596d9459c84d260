/*
 * Finds the fixed drives, groups their letters by physical disk, and rates each disk as rotating,
 * solid-state or unknown. From that it picks the solid-state volume with the most free space and
 * the writable non-USB NTFS/ReFS drive with the most free space. It also decides whether the
 * Android subsystem's image folder sits on a solid-state disk. A detached thread writes that
 * answer as a registry QWORD, and GetVdiImageDiscType reads it back into a per-process cache. The
 * cache also holds the image drive's bus type, and a process-state reset returns it to its unread
 * state.
 */
#include "platform/disk_probes.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "os/base/process_state.h"
#include "os/base/system.h"
#include "os/base/text.h"
#include "os/file/drives.h"
#include "os/file/file.h"
#include "os/file/path.h"
#include "platform/logger.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"

namespace {

// This name is tried first; later attempts use random hex names in the same pattern.
constexpr wchar_t kProbeFileName[] = L"kelvars_temp.txt";

// ASCII only: a–z become A–Z, and every other character is returned unchanged.
wchar_t UpperLetter(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c; }

}  // namespace

const std::vector<wchar_t>* FixedDriveGroups::LettersOf(std::uint64_t device_number) const {
  for (const auto& g : groups)
    if (g.device_number == device_number) return &g.letters;
  return nullptr;
}

// Groups appear in order of first appearance, with letters ascending inside each. Example: C: and
// D: on disk 0 and E: on disk 1 give {0: C, D} and {1: E}. A drive whose volume cannot be opened
// or gives no device number is skipped.
FixedDriveGroups GroupFixedDrivesByDevice() {
  FixedDriveGroups result;
  os::DWORD mask = os::GetLogicalDrives();
  if (mask == 0) return result;
  for (int bit = 0; bit < 32; ++bit) {
    if (!(mask & (1u << bit))) continue;
    wchar_t letter = static_cast<wchar_t>(L'A' + bit);
    if (os::GetDriveTypeW(std::wstring{letter, L':'}) != os::DRIVE_FIXED) continue;
    wchar_t path[260];
    if (FormatPathW(path, L"\\\\.\\{}:", letter) < 0) continue;
    // Asking the device number needs no access right; opening for writing
    // would need elevation and leave every drive out without it.
    os::ScopedHandle volume(os::OpenDeviceW(path, 0, os::FILE_SHARE_READ | os::FILE_SHARE_WRITE));
    if (!volume) {
      KLOG("volume {}: cannot be opened, error {}", static_cast<char>(letter), os::LastError());
      continue;
    }
    os::STORAGE_DEVICE_NUMBER number;
    if (!os::QueryStorageDeviceNumber(volume.get(), &number)) {
      KLOG("volume {}: no device number, error {}", static_cast<char>(letter), os::LastError());
      continue;
    }
    std::uint64_t device = number.DeviceNumber;
    auto it = std::find_if(result.groups.begin(), result.groups.end(),
                           [&](const FixedDriveGroups::Disk& d) { return d.device_number == device; });
    if (it == result.groups.end()) {
      result.groups.push_back({device, {}});
      it = std::prev(result.groups.end());
    }
    it->letters.push_back(letter);
  }
  return result;
}

// A device number above 32 bits gives kUnknown before anything is opened.
SolidStateVerdict TestSolidStateDisk(std::uint64_t device_number) {
  wchar_t path[260];
  if (device_number > 0xFFFFFFFFu || FormatPathW(path, L"\\\\?\\PhysicalDrive{}", device_number) < 0)
    return SolidStateVerdict::kUnknown;
  os::ScopedHandle disk(os::OpenDeviceW(path, 0, os::FILE_SHARE_READ | os::FILE_SHARE_WRITE));
  if (!disk) return SolidStateVerdict::kUnknown;
  // A seek penalty or a reported rotation rate says rotating; no seek
  // penalty, non-rotating media or TRIM on says solid-state. TRIM off says
  // nothing (it can be switched off on a solid-state disk), and a disk that
  // answers nothing is unknown: neither may pass for solid-state.
  bool rotating = false, solid = false;
  bool trim = false;
  if (os::QueryTrimEnabled(disk.get(), &trim) && trim) solid = true;
  bool penalty = false;
  if (os::QueryIncursSeekPenalty(disk.get(), &penalty)) (penalty ? rotating : solid) = true;
  std::uint16_t rate = 0;
  if (os::QueryNominalRotationRate(disk.get(), &rate)) {
    if (rate >= 2)
      rotating = true;
    else if (rate == 1)
      solid = true;
  }
  // A rotating sign outweighs any solid-state sign. Example: TRIM on with a seek penalty gives
  // kRotating, while TRIM on with no other answer gives kSolidState.
  if (rotating) return SolidStateVerdict::kRotating;
  return solid ? SolidStateVerdict::kSolidState : SolidStateVerdict::kUnknown;
}

// Only disks judged kSolidState count, and their letters are appended to ssd_letters, which
// accumulates across calls. Per disk, the letter with the most whole free GiB is the candidate,
// the first one winning a tie. A disk replaces the best so far only with strictly more.
std::optional<FixedDriveGroups::LargestSsdVolume> FixedDriveGroups::FindLargestSsdVolume(bool only_non_usb_ntfs) {
  std::optional<LargestSsdVolume> best;
  std::uint64_t best_gib = 0;
  for (const Disk& disk : groups) {
    SolidStateVerdict verdict = TestSolidStateDisk(disk.device_number);
    if (verdict != SolidStateVerdict::kSolidState) {
      if (verdict == SolidStateVerdict::kUnknown)
        KLOG("disk {}: solid-state queries give no answer, not counted as solid-state", disk.device_number);
      continue;
    }
    ssd_letters.insert(ssd_letters.end(), disk.letters.begin(), disk.letters.end());
    wchar_t candidate = 0;
    std::uint64_t candidate_gib = 0;
    for (wchar_t letter : disk.letters) {
      std::uint64_t free_bytes = 0;
      if (!os::GetDiskFreeSpaceExW(std::wstring{letter, L':'}, &free_bytes, nullptr, nullptr)) continue;
      // Rounded down to whole GiB: 1.9 GiB free counts as 1, and anything under 1 GiB counts as 0
      // and never becomes a candidate.
      std::uint64_t gib = free_bytes >> 30;
      if (gib > candidate_gib) {
        candidate = letter;
        candidate_gib = gib;
      }
    }
    if (!candidate || candidate_gib <= best_gib) continue;
    // Only the disk's candidate letter is tested. If it is USB or has another file system, the
    // disk is passed over even when its other letters would qualify.
    if (only_non_usb_ntfs && (IsUsbVolume(candidate) || !IsNtfsOrRefsVolume(candidate))) continue;
    best = LargestSsdVolume{candidate, candidate_gib};
    best_gib = candidate_gib;
  }
  return best;
}

// Any failure to format, open or query counts as not USB.
bool IsUsbVolume(wchar_t letter) {
  wchar_t path[260];
  if (FormatPathW(path, L"\\\\?\\{}:", letter) < 0) return false;
  os::ScopedHandle volume(os::OpenDeviceW(path, os::GENERIC_READ, os::FILE_SHARE_READ | os::FILE_SHARE_WRITE));
  if (!volume) return false;
  os::DWORD bus = 0;
  return os::QueryStorageBusType(volume.get(), &bus) && bus == os::BusTypeUsb;
}

// A failed volume query or a read-only flag gives false before anything is written. Up to eight
// names are tried, and only an existing file moves on to the next. Any other create error, or
// eight existing names, gives false.
bool IsDriveRootWritable(wchar_t letter) {
  std::wstring root{letter, L':', L'\\'};
  os::DWORD flags = 0;
  if (!os::GetVolumeInformationW(root, nullptr, nullptr, nullptr, &flags, nullptr)) return false;
  if (flags & os::FILE_READ_ONLY_VOLUME) return false;
  // Create a file that did not exist (CREATE_NEW never opens an existing
  // one), so a user's file of the same name is left alone; then remove it.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::wstring name = kProbeFileName;
    if (attempt > 0) {
      std::uint32_t r = 0;
      os::RandomBytes(&r, sizeof r);
      name = fmt::format(L"kelvars_temp_{:08x}.txt", r);
    }
    const std::wstring file = root + name;
    os::ScopedHandle probe(os::CreateFileW(file, os::GENERIC_WRITE, 0, nullptr, os::CREATE_NEW, 0));
    if (!probe) {
      if (os::LastError() == os::ERROR_FILE_EXISTS) continue;
      return false;
    }
    os::DWORD done = 0;
    const bool written = os::WriteFile(probe.get(), "0", 1, &done) && done == 1;
    // The handle is closed before the delete because it was opened with no sharing. The result
    // reflects the write alone, so a probe file that cannot be removed is only logged.
    probe.reset();
    if (!os::DeleteFileW(file))
      KLOG("cannot remove the probe file {}: error {}", os::WideToUtf8(file), os::LastError());
    return written;
  }
  return false;
}

std::optional<std::wstring> GetVolumeFileSystemName(wchar_t letter) {
  std::wstring name;
  os::DWORD serial = 0, component = 0, flags = 0;
  if (!os::GetVolumeInformationW(std::wstring{letter, L':', L'\\'}, nullptr, &serial, &component, &flags, &name))
    return std::nullopt;
  return name;
}

// Only uppercase letters pass the range check, so 'c' gives false. The file-system name compares
// without case.
bool IsNtfsOrRefsVolume(wchar_t letter) {
  if (letter < L'A' || letter > L'Z') return false;
  auto name = GetVolumeFileSystemName(letter);
  return name && (os::EqualsNoCase(*name, L"NTFS") || os::EqualsNoCase(*name, L"REFS"));
}

// Only C: to Z: are examined. The writability probe runs last, so the probe file is made only on
// drives that passed every other test. With >=, a tie goes to the later letter.
LargestFreeFixedDrive FindLargestFreeFixedDrive() {
  LargestFreeFixedDrive best;
  os::DWORD mask = os::GetLogicalDrives();
  for (wchar_t letter = L'C'; letter <= L'Z'; ++letter) {
    if (!(mask & (1u << (letter - L'A')))) continue;
    std::wstring root{letter, L':', L'\\'};
    if (os::GetDriveTypeW(root) != os::DRIVE_FIXED) continue;
    if (!IsNtfsOrRefsVolume(letter)) continue;
    if (IsUsbVolume(letter)) continue;
    if (!IsDriveRootWritable(letter)) continue;
    std::uint64_t free_bytes = 0;
    if (!os::GetDiskFreeSpaceExW(root, &free_bytes, nullptr, nullptr)) continue;
    if (free_bytes >= best.free_bytes) best = {free_bytes, letter};
  }
  return best;
}

namespace {

constexpr wchar_t kVdiValueName[] = L"VDIImageDiscType";

// What the probes learn once per process: the disc type (-1 until read),
// whether its probe thread has been started, the image drive's bus type.
struct ProbeCache {
  // -1 until a registry value has been read; after that, the value read.
  std::atomic<std::int64_t> vdi{-1};
  // Exchanged to true by the caller that starts the probe thread, so only one thread starts until
  // a reset.
  std::atomic<bool> vdi_probe_started{false};
  std::atomic<std::uint32_t> bus{0};
};

// The cache and the one-time reset registration are created on first use. The reset restores -1,
// false and 0, so the next GetVdiImageDiscType starts a new probe.
ProbeCache& Cache() {
  static ProbeCache cache;
  static const bool reset_added = [] {
    os::AddProcessStateReset([] {
      cache.vdi.store(-1);
      cache.vdi_probe_started.store(false);
      cache.bus.store(0);
    });
    return true;
  }();
  (void)reset_added;
  return cache;
}
std::atomic<std::int64_t>& VdiCache() { return Cache().vdi; }
std::atomic<std::uint32_t>& ImageBus() { return Cache().bus; }

}  // namespace

// Writes 1 when the image folder's drive letter, compared without case, is on a solid-state disk,
// and 0 otherwise, including when the folder has no root. FindLargestSsdVolume is called only to
// fill ssd_letters; its result is unused.
void ProbeVdiImageDiscType(const std::wstring& image_dir, const std::wstring& product_key) {
  FixedDriveGroups groups = GroupFixedDrivesByDevice();
  groups.FindLargestSsdVolume(false);
  std::wstring root = os::wpath::RootName(image_dir);
  std::uint64_t value = 0;
  if (!root.empty()) {
    wchar_t drive = UpperLetter(root[0]);
    for (wchar_t l : groups.ssd_letters)
      if (UpperLetter(l) == drive) value = 1;
  }
  if (!RegWriteQword(os::HKEY_LOCAL_MACHINE, product_key, kVdiValueName, value))
    KLOG("cannot write {}: error {}", os::WideToUtf8(kVdiValueName), os::LastError());
}

// The detached thread gets copies of both strings, and the registry is read without waiting for
// it. Example: on a first run no value exists, so this returns 0 and caches nothing. Once the
// probe has written 1, the next call reads 1 and caches it. A value left from an earlier run is
// cached at once, and later probe writes go unseen until a reset.
std::int32_t GetVdiImageDiscType(const std::wstring& image_dir, const std::wstring& product_key) {
  std::int64_t cached = VdiCache().load();
  if (cached != -1) return static_cast<std::int32_t>(cached);
  if (!Cache().vdi_probe_started.exchange(true)) {
    try {
      std::thread([image_dir, product_key] {
        try {
          ProbeVdiImageDiscType(image_dir, product_key);
        } catch (const std::exception& e) {
          KLOG("disk-image probe failed: {}", e.what());
        }
      }).detach();
    } catch (const std::exception& e) {
      KLOG("cannot start the disk-image probe: {}", e.what());
    }
  }
  if (!HklmQwordValueExists(product_key, kVdiValueName)) return 0;
  std::uint64_t value = RegReadQword(os::HKEY_LOCAL_MACHINE, product_key, kVdiValueName, 0);
  // Only the low 32 bits are kept, read as a signed value.
  auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  VdiCache().store(low);
  return low;
}

// The bus type stays 0 when the folder has no root, the volume cannot be opened or the query
// fails.
void QueryImageDriveBusType(const std::wstring& image_dir) {
  std::wstring root = os::wpath::RootName(image_dir);
  std::uint32_t bus = 0;
  wchar_t path[260];
  if (!root.empty() && FormatPathW(path, L"\\\\.\\{}:", root[0]) >= 0) {
    // A query needs no access right (and no elevation).
    os::ScopedHandle volume(os::OpenDeviceW(path, 0, os::FILE_SHARE_READ | os::FILE_SHARE_WRITE));
    os::DWORD b = 0;
    if (volume.get() && os::QueryStorageBusType(volume.get(), &b)) bus = b;
  }
  ImageBus().store(bus);
}

namespace {
// The disk images live in the Android subsystem's component folder; the
// answer goes under the product key.
std::wstring ImageDir() { return MultiInst::Instance().GetComponentInstallDir(ComponentType::kAndroidSubsystem); }
std::wstring ProductKey() { return MultiInst::Instance().GetRegistryKey(ComponentType::kOther); }
}  // namespace

// These overloads take the folder and the key from MultiInst on every call.
void ProbeVdiImageDiscType() { ProbeVdiImageDiscType(ImageDir(), ProductKey()); }
std::int32_t GetVdiImageDiscType() { return GetVdiImageDiscType(ImageDir(), ProductKey()); }
void QueryImageDriveBusType() { QueryImageDriveBusType(ImageDir()); }

// Returns what QueryImageDriveBusType stored, or 0 before it has run or after a reset.
std::uint32_t ImageDriveBusType() { return ImageBus().load(); }
