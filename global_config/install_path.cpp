/*
 * Proposes the install, data and download folders from the fixed drives that the disk probes
 * report. The result is a plain value that the caller copies into the configuration.
 */
#include "global_config/install_path.h"

#include <fmt/xchar.h>

#include "os/base/text.h"
#include "os/file/path.h"
#include "platform/disk_probes.h"
#include "platform/logger.h"

namespace {
constexpr wchar_t kMakerFolder[] = L"Mirelta";
constexpr wchar_t kProductFolder[] = L"Kelvars";
constexpr wchar_t kDataFolder[] = L"DorudizAvav";
constexpr wchar_t kDownloadFolder[] = L"Component";
constexpr std::uint64_t kMinSsdFreeGib = 20;  // more than this is needed
}  // namespace

InstallPathChoice ChooseInstallPaths() {
  InstallPathChoice choice;
  FixedDriveGroups groups = GroupFixedDrivesByDevice();
  auto ssd = groups.FindLargestSsdVolume(true);
  for (wchar_t letter : groups.ssd_letters)
    if (!IsUsbVolume(letter) && IsNtfsOrRefsVolume(letter)) choice.ssd_drives.push_back(letter);
  LargestFreeFixedDrive largest = FindLargestFreeFixedDrive();
  wchar_t install_letter = largest.letter;
  // The free space must be strictly above 20 GiB. Example: a solid-state C: with 50 GiB free and a
  // D: with the most free space put the install root on C: and the data and download folders on
  // D:. With exactly 20 GiB free on C:, all three go to D:.
  if (ssd && ssd->free_gib > kMinSsdFreeGib) {
    install_letter = ssd->letter;
    choice.ssd_drive_letter = ssd->letter;
  }
  choice.install_root = fmt::format(L"{}:\\Program Files\\{}\\{}", install_letter, kMakerFolder, kProductFolder);
  choice.data_root = fmt::format(L"{}:\\{}", largest.letter, kDataFolder);
  choice.download_directory = os::wpath::Join(choice.data_root, kDownloadFolder);
  KLOG("install root {}, data root {}, solid-state drive {}", os::WideToUtf8(choice.install_root),
       os::WideToUtf8(choice.data_root), choice.ssd_drive_letter ? static_cast<char>(choice.ssd_drive_letter) : '-');
  return choice;
}
