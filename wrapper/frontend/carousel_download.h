// The carousel pictures of the installer window, downloaded from the
// addresses of the install parameters into one folder of the installer's
// resources ("carousel_<i>.png"), each tried with libcurl and then once
// with WinHTTP. An entry is ready when its file exists afterwards.
//
// Threads: runs on a detached thread of its own; it writes only GlobalConfig's
// carousel entries (a Shared value the UI thread reads).
#pragma once
#include <string>

// The installer's resources folder ("install-resources").
std::wstring InstallerResourcesDir();
// Empties (or makes) the folder, then fetches every entry into it.
void DownloadCarouselImages(const std::wstring& folder);
