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

// A loaded library. Not the program's own HMODULE of os/kernel/resources.h
// (a plain pointer, as the UI's system DLL entries of os/gui/module use): a
// type of its own keeps the two kinds of module apart.
struct ModuleObject;
using LibraryModule = ModuleObject*;

// flags are accepted for the caller's sake; every load follows the rules
// above. Null with the last error set on failure.
LibraryModule LoadLibraryExW(std::wstring_view path, void* reserved, DWORD flags) noexcept;
// The address of an export, or null with ERROR_PROC_NOT_FOUND.
void* GetProcAddress(LibraryModule module, const char* name) noexcept;
bool FreeLibrary(LibraryModule module) noexcept;

using ScopedModule = Scoped<LibraryModule, FreeLibrary>;

}  // namespace os
