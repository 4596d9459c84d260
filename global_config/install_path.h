// The proposed install root, data root and download folder, from the
// machine's drives: the install root on a solid-state drive with more than
// 20 GiB free when there is one, else on the fixed drive with the most free
// space; the data root and the download folder always on the drive with the
// most free space.
#pragma once
#include <string>
#include <vector>

struct InstallPathChoice {
  wchar_t ssd_drive_letter = 0;     // the solid-state drive chosen, 0 when none
  std::vector<wchar_t> ssd_drives;  // solid-state, non-USB, NTFS/ReFS letters
  std::wstring install_root;        // "X:\Program Files\Mirelta\Kelvars"
  std::wstring data_root;           // "Y:\DorudizAvav"
  std::wstring download_directory;  // "Y:\DorudizAvav\Component"
};

InstallPathChoice ChooseInstallPaths();
