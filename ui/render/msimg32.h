// The AlphaBlend and GradientFill entries of "msimg32.dll", looked up once
// per process (the first use wins; thread-safe static initialisation). A
// missing AlphaBlend is replaced by the software blend; a missing
// GradientFill stays null.
#pragma once
#include "os/gui/raster/gdi_types.h"

namespace DuiLib {

using AlphaBlendFn = os::BOOL (*)(os::HDC, int, int, int, int, os::HDC, int, int, int, int, os::BLENDFUNCTION);
using GradientFillFn = os::BOOL (*)(os::HDC, const os::TRIVERTEX*, os::ULONG, const void*, os::ULONG, os::ULONG);

struct Msimg32 {
  AlphaBlendFn alpha_blend = nullptr;
  GradientFillFn gradient_fill = nullptr;
};

const Msimg32& Msimg32Entries();

}  // namespace DuiLib
