/*
 * Resolves the two msimg32 entry points once, in a function-local static filled by a lambda, and
 * hands every caller that same record. AlphaBlend falls back to the software blend.
 */
#include "ui/render/msimg32.h"

#include "os/gui/module/module.h"
#include "ui/render/render_engine.h"

namespace DuiLib {

const Msimg32& Msimg32Entries() {
  static const Msimg32 entries = [] {
    Msimg32 e;
    const os::HMODULE module = os::LoadLibraryW(L"msimg32.dll");
    e.alpha_blend = os::ProcAs<AlphaBlendFn>(os::GetProcAddress(module, "AlphaBlend"));
    if (!e.alpha_blend) e.alpha_blend = &AlphaBlendFallback;
    e.gradient_fill = os::ProcAs<GradientFillFn>(os::GetProcAddress(module, "GradientFill"));
    return e;
  }();
  return entries;
}

}  // namespace DuiLib
