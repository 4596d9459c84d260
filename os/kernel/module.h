// Libraries loaded at run time (LoadLibraryExW, GetProcAddress, FreeLibrary).
//
// A library runs with the installer's rights, so only a file that nobody else
// could have planted is loaded:
//  - the path is an absolute Windows path (no search through a loader path:
//    a bare or relative name is ERROR_MOD_NOT_FOUND);
//  - the file itself is not a symbolic link, is a regular file, is owned by
//    the calling user or by root, and is not writable by others
//    (ERROR_ACCESS_DENIED otherwise);
//  - the file that was checked is the one loaded (through its open
//    descriptor, so it cannot be swapped in between).
// The library's own symbols come first (RTLD_DEEPBIND where the sanitizer
// runtime allows it), so Windows-named exports of a library never bind to
// anything of the process, nor ours to its.
// Thread-safe.
#pragma once
#include <string_view>

#include "os/base/error.h"
#include "os/base/scoped.h"

namespace os {

struct ModuleObject;
using HMODULE = ModuleObject*;

// flags are accepted for the caller's sake; every load follows the rules
// above. Null with the last error set on failure.
HMODULE LoadLibraryExW(std::wstring_view path, void* reserved, DWORD flags) noexcept;
// The address of an export, or null with ERROR_PROC_NOT_FOUND.
void* GetProcAddress(HMODULE module, const char* name) noexcept;
bool FreeLibrary(HMODULE module) noexcept;

using ScopedModule = Scoped<HMODULE, FreeLibrary>;

}  // namespace os
