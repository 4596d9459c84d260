// The process's module table. Every LoadLibraryW, LoadLibraryExW,
// GetProcAddress, FreeLibrary and GetModuleHandleW goes through it. A module
// handle (HMODULE) is one of three kinds of entry:
//  - the running program (GetModuleHandleW(nullptr)): it carries the
//    resources of os/kernel/resources.h and exports no entry points;
//  - a built-in module: a named table of our own entry points that stands in
//    for a system DLL (the UI's "User32.dll" and "msimg32.dll", registered
//    by os/gui/module). Names compare without case, with or without ".dll"
//    and a folder. Built-ins are never unloaded; FreeLibrary of one succeeds
//    and changes nothing;
//  - a shared library loaded from a file (the codec library).
//
// A shared library runs with the installer's rights, so only a file that
// nobody else could have planted is loaded:
//  - the path is an absolute Windows path (no search through a loader path:
//    a bare or relative name that is no built-in is ERROR_MOD_NOT_FOUND);
//  - the file itself is not a symbolic link, is a regular file, is owned by
//    the calling user or by root, and is not writable by others
//    (ERROR_ACCESS_DENIED otherwise);
//  - the file that was checked is the one loaded (through its open
//    descriptor, so it cannot be swapped in between).
// The library's own symbols come first (RTLD_DEEPBIND where the sanitizer
// runtime allows it), so Windows-named exports of a library never bind to
// anything of the process, nor ours to its. Every successful load gives a
// handle of its own, released by one FreeLibrary.
//
// Handles that the table did not give out are ERROR_INVALID_HANDLE.
// Thread-safe.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "os/base/error.h"
#include "os/base/scoped.h"

namespace os {

using HMODULE = void*;
using FARPROC = std::intptr_t (*)();

// An entry point as its own function type, through the generic function
// pointer (a direct cast between unrelated function types draws a warning).
template <typename Fn>
Fn ProcAs(FARPROC proc) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

// An entry point as the generic function pointer.
template <typename F>
FARPROC AsProc(F* f) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(f));
}

// Both take a built-in module by its name first; any other name is a shared
// library by the rules above (flags are accepted for the caller's sake).
// Null with the last error set on failure.
HMODULE LoadLibraryW(const wchar_t* name) noexcept;
HMODULE LoadLibraryExW(std::wstring_view name, void* reserved, DWORD flags) noexcept;
// The address of an entry point, or null with ERROR_PROC_NOT_FOUND
// (ERROR_INVALID_HANDLE for a handle that is not in the table).
FARPROC GetProcAddress(HMODULE module, const char* name) noexcept;
bool FreeLibrary(HMODULE module) noexcept;
// The running program for a null or empty name or the program's own file
// name; a built-in module once it has been loaded; a loaded shared library
// by its Windows path or file name. Null with ERROR_MOD_NOT_FOUND otherwise.
HMODULE GetModuleHandleW(const wchar_t* module_name) noexcept;

using ScopedModule = Scoped<HMODULE, FreeLibrary>;

// Helpers of the layer (no Windows counterpart).

struct ModuleEntry {
  const char* name;
  FARPROC proc;
};
// Adds a built-in module: its name (as LoadLibraryW takes it), its entry
// points (kept by reference: a table that lives as long as the program) and
// what runs on each load of it (may be null). False when a built-in of that
// name exists already.
bool RegisterBuiltInModule(std::wstring_view name, std::span<const ModuleEntry> entries, void (*on_load)() = nullptr);
// Test switch: GetProcAddress answers null (ERROR_PROC_NOT_FOUND) for the
// built-in entry of that name while hidden, so that the fallback paths of
// callers can be driven.
void SetModuleEntryHidden(const char* name, bool hidden);

}  // namespace os
