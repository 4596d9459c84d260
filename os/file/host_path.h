// The mapper between the machine's Windows paths and the host file system.
//
// Drive X: maps to <machine root>/drives/x unless the drive table gives it
// another host folder; Z: maps to the host's "/". Every file operation of the
// layer and every path it hands to a library goes through ToHostPath.
//
// Host paths stay inside the stand-in layer: the program reaches files only
// through the layer's calls by Windows path. This header is for os/ itself,
// the tests, the tools and the benchmarks; scripts/check-layering.sh refuses
// it (and the names below) anywhere else.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace os {

// The host folder of a drive letter (upper or lower case); empty when the
// letter is not a drive of the machine.
std::filesystem::path DriveHostDir(wchar_t letter);

// Maps a Windows path to its host path. Each element is matched without case
// against what exists on disk, so "c:\PROGRAM FILES" finds "Program Files".
// A relative path keeps its elements with '/' separators. Returns an empty
// path when the drive is unknown.
std::filesystem::path ToHostPath(std::wstring_view windows_path);
// The Windows form of a host path: below a drive's host folder it gets that
// drive's letter, anything else is on Z:.
std::wstring FromHostPath(const std::filesystem::path& host_path);

}  // namespace os
