// Windows-form paths inside the program: the path rules, the known folders,
// the temporary and current folders and the program's own file. The mapper
// between these paths and the host file system is in os/file/host_path.h.
#pragma once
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
// The process's current folder in Windows form ("C:\" for a drive root);
// empty when the process has none it can name.
std::wstring GetCurrentDirectoryW();

}  // namespace os
