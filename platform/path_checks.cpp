/*
 * Tests existence through file attributes and creates missing folder trees; an empty path never
 * exists.
 */
#include "platform/path_checks.h"

#include "os/file/file.h"
#include "platform/file_tree.h"

bool PathExists(std::wstring_view path) {
  return !path.empty() && os::GetFileAttributesW(path) != os::INVALID_FILE_ATTRIBUTES;
}

bool EnsureDirectory(std::wstring_view path) { return PathExists(path) || CreateFolderTree(path); }
