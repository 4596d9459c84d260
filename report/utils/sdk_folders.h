// Folders and files of the analytics SDK: the roaming application-data
// folder, folder chains made on demand, and the two per-application INI
// files. Paths are Windows paths.
#pragma once
#include <string>
#include <string_view>

// The user's roaming application-data folder, created when missing.
std::wstring GetAppDataFolder();
// Creates every missing folder of a drive path ("C:\a\b" or "C:\a\b\");
// false for a path whose first backslash stands before position 2, or
// when a folder cannot be made.
bool CreateFolderChain(std::wstring_view folder);
// CreateFolderChain for the folder of a file path.
bool CreateParentFolders(std::wstring_view file);
// "a\" stays, "a" becomes "a\", "" becomes "\".
void EnsureTrailingBackslash(std::wstring& path);
// '/' becomes '\' and runs of backslashes fold to one ("C:/a//b" -> "C:\a\b").
void NormalizePath(std::wstring& path);
// The running program's file name without its folder; empty when unknown.
std::wstring GetExeFileName();

// "<roaming AppData>\Mirelta\PellixConfig\<app key>.ini" and
// "<roaming AppData>\Mirelta\DeVoredu\<app key>.ini", their folders created.
// Each is fixed by its first call for the rest of the process: empty when
// that call had an empty app key (a report before the SDK was configured).
std::wstring GetFirstIniPath(std::string_view app_key);
std::wstring GetSecondIniPath(std::string_view app_key);
