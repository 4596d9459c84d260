/*
 * Looks up AlphaBlend and GradientFill in msimg32.dll once, then hands out the same table on every
 * later call.
 */
#include "ui/core/msimg32.h"

#include "os/gui/module/module.h"
#include "ui/core/render_engine.h"

namespace DuiLib {
namespace {

// FARPROC to the entry's own type, through the generic function pointer.
template <typename Fn>
Fn EntryAs(os::FARPROC proc) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

}  // namespace

const Msimg32& Msimg32Entries() {
  // The table is filled on the first call only, and the library stays loaded.
  static const Msimg32 entries = [] {
    Msimg32 e;
    const os::HMODULE module = os::LoadLibraryW(L"msimg32.dll");
    e.alpha_blend = EntryAs<AlphaBlendFn>(os::GetProcAddress(module, "AlphaBlend"));
    // AlphaBlend always has a target, but gradient_fill may stay null, so callers must test it.
    if (!e.alpha_blend) e.alpha_blend = &AlphaBlendFallback;
    e.gradient_fill = EntryAs<GradientFillFn>(os::GetProcAddress(module, "GradientFill"));
    return e;
  }();
  return entries;
}

}  // namespace DuiLib
