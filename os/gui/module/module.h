// The system DLLs the UI library looks up at run time, as built-in modules of
// the kernel's module table (os/kernel/module.h): "User32.dll"
// (UpdateLayeredWindow, SetLayeredWindowAttributes) and "msimg32.dll"
// (AlphaBlend, GradientFill), found with LoadLibraryW and GetProcAddress.
// Loading "User32.dll" also registers the built-in window classes ("Edit").
//
// Every program that links this library has both modules registered, and
// the raster bridge of the window system installed (window DCs), before
// main runs. The entry points are our own functions: cast the FARPROC to the
// function's type (ProcAs), as on Windows. A test switch hides entries so
// that the fallback paths of callers (software blend, banded gradient, no
// layered windows) can be driven.
#pragma once
#include "os/gui/raster/gdi_types.h"
#include "os/kernel/module.h"

namespace os::gui {
// Test switch: GetProcAddress answers null for the entry while hidden.
using os::SetModuleEntryHidden;
}  // namespace os::gui
