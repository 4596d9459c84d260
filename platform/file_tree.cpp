/*
 * Creates and removes whole folder trees. CreateFolderTree climbs to the first existing ancestor
 * and creates each level downwards. Removal recurses: RemovePathTree sends folders to
 * RemoveFolderTree, which clears entries through RemoveEntries, which calls RemovePathTree on each
 * entry.
 */
#include "platform/file_tree.h"

#include <string>

#include "os/file/file.h"
#include "os/file/path.h"

namespace {

constexpr int kRemoveAttempts = 10;

// A reparse point is not a folder here, so a linked folder is deleted as an entry and its target
// is never entered.
bool IsFolder(os::DWORD attributes) {
  return attributes != os::INVALID_FILE_ATTRIBUTES && (attributes & os::FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & os::FILE_ATTRIBUTE_REPARSE_POINT);
}

bool IsMissing(os::DWORD error) { return error == os::ERROR_FILE_NOT_FOUND || error == os::ERROR_PATH_NOT_FOUND; }

// Removes every entry of the folder; failures are left for the folder's own
// removal to report.
void RemoveEntries(const std::wstring& folder) {
  os::WIN32_FIND_DATAW data;
  os::ScopedFindHandle find(os::FindFirstFileW(os::wpath::Join(folder, L"*"), &data));
  if (!find) return;
  do {
    // The self and parent entries are skipped so the walk never recurses into the same folder or
    // above it.
    if (data.cFileName == L"." || data.cFileName == L"..") continue;
    RemovePathTree(os::wpath::Join(folder, data.cFileName));
  } while (os::FindNextFileW(find.get(), &data));
}

}  // namespace

bool CreateFolderTree(std::wstring_view folder) {
  if (folder.empty()) return false;
  if (IsFolder(os::GetFileAttributesW(folder))) return true;
  std::wstring parent = os::wpath::Parent(folder);
  // Recursion stops at an empty parent or a parent equal to the folder (a root). Example: C:\a\b
  // with C:\a missing creates C:\a first, then C:\a\b.
  if (!parent.empty() && parent != folder && !CreateFolderTree(parent)) return false;
  // A failed create still succeeds when the folder exists by then.
  return os::CreateDirectoryW(folder) || IsFolder(os::GetFileAttributesW(folder));
}

bool RemoveFolderTree(std::wstring_view folder) {
  const std::wstring path(folder);
  if (os::RemoveDirectoryW(path)) return true;
  os::DWORD error = os::LastError();
  if (IsMissing(error)) return true;
  // Any error other than "not empty" ends at once, with the entries untouched.
  if (error != os::ERROR_DIR_NOT_EMPTY) return false;
  RemoveEntries(path);
  for (int attempt = 0; attempt < kRemoveAttempts; ++attempt) {
    if (os::RemoveDirectoryW(path)) return true;
    error = os::LastError();
    if (IsMissing(error)) return true;
    // The retries are immediate, without a pause.
    if (error != os::ERROR_DIR_NOT_EMPTY && error != os::ERROR_ACCESS_DENIED) return false;
  }
  return false;
}

bool RemovePathTree(std::wstring_view path) {
  os::DWORD attributes = os::GetFileAttributesW(path);
  // An unreadable path counts as removed only when it does not exist.
  if (attributes == os::INVALID_FILE_ATTRIBUTES) return IsMissing(os::LastError());
  if (IsFolder(attributes)) return RemoveFolderTree(path);
  // The read-only bit is cleared first because the delete fails while it is set.
  if (attributes & os::FILE_ATTRIBUTE_READONLY) os::SetFileAttributesW(path, attributes & ~os::FILE_ATTRIBUTE_READONLY);
  return os::DeleteFileW(path);
}
