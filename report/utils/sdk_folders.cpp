/*
 * Locates and creates the SDK's folders under the roaming application-data folder. Paths are
 * normalised to single backslashes, and each missing folder from the drive down is created in
 * turn. The two INI paths are each computed once by their own FixedPath and cached until a
 * process-state reset clears them.
 */
#include "report/utils/sdk_folders.h"

#include <mutex>
#include <optional>

#include "os/base/process_state.h"
#include "os/file/file.h"
#include "os/file/path.h"
#include "report/utils/pellixutils.h"

namespace {

bool IsDirectory(std::wstring_view path) {
  // A missing path gives INVALID_FILE_ATTRIBUTES, which counts as not a directory.
  const os::DWORD attributes = os::GetFileAttributesW(path);
  return attributes != os::INVALID_FILE_ATTRIBUTES && (attributes & os::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::wstring IniPath(std::string_view app_key, std::wstring_view relative_folder) {
  // An empty key gives an empty path, and no folders are made.
  const std::wstring key = SdkUtf8ToWide(app_key.data(), static_cast<int>(app_key.size()));
  if (key.empty()) return {};
  std::wstring path = os::wpath::Join(GetAppDataFolder(), relative_folder) + L"\\" + key + L".ini";
  CreateParentFolders(path);
  return path;
}

}  // namespace

std::wstring GetAppDataFolder() {
  const std::wstring folder = os::GetKnownFolder(os::KnownFolder::kRoamingAppData);
  if (!IsDirectory(folder)) CreateFolderChain(folder);
  return folder;
}

bool CreateFolderChain(std::wstring_view folder) {
  std::wstring path(folder);
  NormalizePath(path);
  const auto first = path.find(L'\\');
  // Rejects paths with no backslash ("C:") or one before position 2 ("\\server" normalises to
  // "\server", first = 0).
  if (first == std::wstring::npos || first < 2) return false;
  // The trailing backslash lets the loop visit the last folder too. "C:\a\b" is checked as "C:",
  // "C:\a" and "C:\a\b".
  EnsureTrailingBackslash(path);
  for (auto pos = path.find(L'\\'); pos != std::wstring::npos; pos = path.find(L'\\', pos + 1)) {
    const std::wstring part = path.substr(0, pos);
    if (IsDirectory(part)) continue;
    // Another process may make the same folder at the same moment.
    if (!os::CreateDirectoryW(part) && !IsDirectory(part)) return false;
  }
  return true;
}

bool CreateParentFolders(std::wstring_view file) {
  std::wstring path(file);
  NormalizePath(path);
  const auto slash = path.rfind(L'\\');
  // A path with no backslash passes an empty folder, which CreateFolderChain rejects.
  return CreateFolderChain(slash == std::wstring::npos ? std::wstring() : path.substr(0, slash));
}

void EnsureTrailingBackslash(std::wstring& path) {
  if (path.empty() || path.back() != L'\\') path += L'\\';
}

void NormalizePath(std::wstring& path) {
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  // Searching again from the same position folds longer runs: "a\\\b" goes to "a\\b" and then to
  // "a\b".
  for (auto pos = path.find(L"\\\\"); pos != std::wstring::npos; pos = path.find(L"\\\\", pos)) path.erase(pos, 1);
}

std::wstring GetExeFileName() { return os::wpath::FileName(os::GetModuleFileNameW()); }

namespace {

// The first call's answer, kept for the process (until a process-state
// reset).
class FixedPath {
 public:
  std::wstring Get(std::string_view app_key, const wchar_t* folder) {
    // call_once registers the reset once per FixedPath, even with concurrent first calls.
    std::call_once(reset_added_, [this] {
      os::AddProcessStateReset([this] {
        std::lock_guard lock(mutex_);
        path_.reset();
      });
    });
    std::lock_guard lock(mutex_);
    // Only an unset value is computed. Later calls ignore their app_key, and an empty result from
    // an empty key is kept too.
    if (!path_) path_ = IniPath(app_key, folder);
    return *path_;
  }

 private:
  std::once_flag reset_added_;
  std::mutex mutex_;
  std::optional<std::wstring> path_;
};

}  // namespace

std::wstring GetFirstIniPath(std::string_view app_key) {
  // Each function has its own FixedPath, so the two paths are fixed independently.
  static FixedPath path;
  return path.Get(app_key, L"Mirelta\\PellixConfig");
}

std::wstring GetSecondIniPath(std::string_view app_key) {
  static FixedPath path;
  return path.Get(app_key, L"Mirelta\\DeVoredu");
}
