// Windows-form paths inside the program, and the mapper between them and the
// host file system.
//
// Drive X: maps to <machine root>/drives/x unless the drive table gives it
// another host folder; Z: maps to the host's "/". Every file operation and
// every path handed to a library goes through ToHostPath.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace os {

namespace wpath {
// True for '\\' and '/'.
bool IsSep(wchar_t c);
// "C:" of "C:\x", "\\server\share" of a UNC path, else empty.
std::wstring RootName(std::wstring_view p);
// True for "C:\..." and "\\server\share\...".
bool IsAbsolute(std::wstring_view p);
// Joins with one backslash between; an absolute b replaces a.
std::wstring Join(std::wstring_view a, std::wstring_view b);
// The path without its last element ("C:\a\b" -> "C:\a", "C:\a" -> "C:\",
// "C:\" -> "C:\"); trailing separators are dropped first.
std::wstring Parent(std::wstring_view p);
// The last element ("C:\a\b.txt" -> "b.txt"); empty for "C:\a\".
std::wstring FileName(std::wstring_view p);
// The extension of the file name with its dot ("b.tar.gz" -> ".gz").
std::wstring Extension(std::wstring_view p);
// The file name without its extension.
std::wstring Stem(std::wstring_view p);
// Lexical normalisation: '/' becomes '\', repeated separators fold, "." drops,
// ".." removes the previous element (never above the root); a trailing
// separator is kept.
std::wstring Normalize(std::wstring_view p);
// Case-insensitive comparison of two normalised paths.
bool Equal(std::wstring_view a, std::wstring_view b);
// Ensures exactly one trailing backslash.
std::wstring WithTrailingSep(std::wstring_view p);
}  // namespace wpath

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

enum class KnownFolder {
  kProgramFiles,
  kProgramFilesX86,
  kProgramData,
  kRoamingAppData,
  kLocalAppData,
  kTemp,
  kDesktop,
  kCommonDesktop,
  kStartMenuPrograms,
  kCommonStartMenuPrograms,
  kStartMenu,
  kWindows,
  kSystem,
  kUserProfile,
  kPublic,
};

// The user name of the emulated session (USERNAME, then USER, else "User").
std::wstring UserName();
// A known folder of the current user, without a trailing backslash.
std::wstring GetKnownFolder(KnownFolder folder);
// The temporary folder, with a trailing backslash (as GetTempPath gives it).
// It exists on return: a fresh machine root gets it on the first call, so
// every caller may write into it at once.
std::wstring GetTempPathW();
// The running program's own file in Windows form.
std::wstring GetModuleFileNameW();

}  // namespace os
