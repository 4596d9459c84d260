#include "os/gui/module/module.h"

#include "os/gui/bridge/layered.h"
#include "os/gui/bridge/window_dc.h"
#include "os/gui/controls/builtin_classes.h"
#include "os/gui/raster/blit.h"

namespace os {
namespace {

const ModuleEntry kUser32[] = {
    {"UpdateLayeredWindow", AsProc(&UpdateLayeredWindow)},
    {"SetLayeredWindowAttributes", AsProc(&SetLayeredWindowAttributes)},
};
const ModuleEntry kMsimg32[] = {
    {"AlphaBlend", AsProc(&AlphaBlend)},
    {"GradientFill", AsProc(&GradientFill)},
};

void OnLoadUser32() {
  gui::InstallRasterBridge();
  gui::RegisterBuiltInClasses();
}

// Runs while the program starts; the kernel's table is ready by then (it is
// made on first use). The target links this file whole, since nothing calls
// into it by name. Window DCs work from then on, as in a Windows program,
// which has User32.dll loaded before its entry runs: a window made before
// anything loads the module still gets a DC from GetDC.
bool InstallAtStart() {
  gui::InstallRasterBridge();
  return true;
}
[[maybe_unused]] const bool kRegistered = RegisterBuiltInModule(L"user32", kUser32, &OnLoadUser32) &&
                                          RegisterBuiltInModule(L"msimg32", kMsimg32) && InstallAtStart();

}  // namespace
}  // namespace os
