// Whether something exists at a path, and making folders.
#pragma once
#include <string_view>

// True when a file, folder or link exists at the path.
bool PathExists(std::wstring_view path);
// Creates the folder with its missing parents when nothing exists there (or
// its state cannot be read); true when something exists there afterwards
// (even a file).
bool EnsureDirectory(std::wstring_view path);
