// The system DLLs the UI library looks up at run time: LoadLibraryW and
// GetProcAddress of "User32.dll" (UpdateLayeredWindow,
// SetLayeredWindowAttributes) and "msimg32.dll" (AlphaBlend, GradientFill).
// Names compare without case, with or without ".dll" and a folder. Loading
// "User32.dll" also installs the raster bridge of the window system and
// registers the built-in window classes ("Edit").
//
// The entry points are our own functions: cast the FARPROC to the
// function's type, as on Windows. A test switch hides entries so that the
// fallback paths of callers (software blend, banded gradient, no layered
// windows) can be driven.
#pragma once
#include <cstdint>

#include "os/gui/raster/gdi_types.h"

namespace os {

using FARPROC = std::intptr_t (*)();

// Null with ERROR_MOD_NOT_FOUND for any other module.
HMODULE LoadLibraryW(const wchar_t* name);
BOOL FreeLibrary(HMODULE module);
// Null with ERROR_PROC_NOT_FOUND for an unknown or hidden entry.
FARPROC GetProcAddress(HMODULE module, const char* name);

// An entry as its own function type, through the generic function pointer
// (a direct cast between unrelated function types draws a warning).
template <typename Fn>
Fn ProcAs(FARPROC proc) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

namespace gui {
// Test switch: GetProcAddress answers null for the entry while hidden.
void SetModuleEntryHidden(const char* name, bool hidden);
}  // namespace gui

}  // namespace os
