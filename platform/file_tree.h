// Whole folder trees of the machine, through the file service.
#pragma once
#include <string_view>

// Creates the folder and whatever is missing above it; true when the folder
// exists afterwards.
bool CreateFolderTree(std::wstring_view folder);

// Removes the folder with everything in it, as the installer clears a
// component's folder: the folder is removed directly when it can be; when it
// is not empty its entries go first (links are removed, never followed) and
// the folder is removed again, up to 10 times while the error is "directory
// not empty" (145) or "access denied" (5). A missing folder counts as removed;
// false (last error set) when the folder stays.
bool RemoveFolderTree(std::wstring_view folder);

// Removes a file, a link or a folder tree at path; true when nothing is left.
bool RemovePathTree(std::wstring_view path);
