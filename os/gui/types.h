// Scalar, geometry and handle types shared by the window system, the raster
// and text layer and the back ends of the UI stand-in. Windows names and
// layouts, inside namespace os (the codec library exports Windows-named
// symbols, so none of ours may be a global with such a name).
//
// Handles are pointers to opaque structs of our own; each owner (window
// system, GDI object table) defines its struct and decides what a handle
// means. A null handle is never valid.
#pragma once
#include <cstdint>

#include "os/base/error.h"

namespace os {

using BOOL = std::int32_t;
inline constexpr BOOL FALSE = 0;
inline constexpr BOOL TRUE = 1;
using UINT = std::uint32_t;
using WORD = std::uint16_t;
using ATOM = std::uint16_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using COLORREF = std::uint32_t;  // 0x00BBGGRR

struct HWND__;
struct HDC__;
struct HGDIOBJ__;
struct HCURSOR__;
struct HICON__;
struct HMONITOR__;
struct HMENU__;

using HWND = HWND__*;
using HDC = HDC__*;
// Every GDI object (bitmap, font, pen, brush, region) is one handle type
// underneath, as SelectObject and DeleteObject take any of them; the named
// aliases document intent.
using HGDIOBJ = HGDIOBJ__*;
using HBITMAP = HGDIOBJ;
using HFONT = HGDIOBJ;
using HPEN = HGDIOBJ;
using HBRUSH = HGDIOBJ;
using HRGN = HGDIOBJ;
using HCURSOR = HCURSOR__*;
using HICON = HICON__*;
// Module handles are the same untyped pointer as os/kernel/module.h's HMODULE,
// so both headers can be included together.
using HINSTANCE = void*;
using HMODULE = void*;
using HMONITOR = HMONITOR__*;
using HMENU = HMENU__*;

struct POINT {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct SIZE {
  std::int32_t cx = 0;
  std::int32_t cy = 0;
};

struct RECT {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

constexpr COLORREF RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr std::uint8_t GetRValue(COLORREF c) { return static_cast<std::uint8_t>(c & 0xFF); }
constexpr std::uint8_t GetGValue(COLORREF c) { return static_cast<std::uint8_t>((c >> 8) & 0xFF); }
constexpr std::uint8_t GetBValue(COLORREF c) { return static_cast<std::uint8_t>((c >> 16) & 0xFF); }

constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
// Signed 16-bit coordinates packed in an LPARAM (mouse messages).
constexpr std::int32_t GET_X_LPARAM(LPARAM lp) {
  return static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(lp)));
}
constexpr std::int32_t GET_Y_LPARAM(LPARAM lp) {
  return static_cast<std::int16_t>(HIWORD(static_cast<std::uintptr_t>(lp)));
}
constexpr LPARAM MAKELPARAM(std::int32_t lo, std::int32_t hi) {
  return static_cast<LPARAM>(static_cast<std::int32_t>((static_cast<std::uint32_t>(hi & 0xFFFF) << 16) |
                                                       static_cast<std::uint32_t>(lo & 0xFFFF)));
}
constexpr WPARAM MAKEWPARAM(std::int32_t lo, std::int32_t hi) {
  return static_cast<WPARAM>((static_cast<std::uint32_t>(hi & 0xFFFF) << 16) | static_cast<std::uint32_t>(lo & 0xFFFF));
}

}  // namespace os
