// The ids, flags and result codes of the embedding interfaces that the
// ActiveX host and the objects it hosts share, with the values the system
// publishes for them.
#pragma once
#include <cstdint>

#include "os/com/unknown.h"
#include "ui/core/ole_types.h"

namespace DuiLib::ole {

using os::Guid;
using os::HRESULT;
using os::IID_IUnknown;
using os::REFIID;
using os::ULONG;
using DISPID = std::int32_t;

// Builds an id whose first field is data1 and whose other fields are the fixed tail shared by the
// ids below. For example, OleIid(0x00000112) yields IID_IOleObject.
constexpr Guid OleIid(std::uint32_t data1) { return Guid{data1, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}; }

inline constexpr Guid IID_IEnumUnknown = OleIid(0x00000100);
inline constexpr Guid IID_IViewObject = OleIid(0x0000010D);
inline constexpr Guid IID_IOleObject = OleIid(0x00000112);
inline constexpr Guid IID_IOleInPlaceObject = OleIid(0x00000113);
inline constexpr Guid IID_IOleWindow = OleIid(0x00000114);
inline constexpr Guid IID_IOleInPlaceUIWindow = OleIid(0x00000115);
inline constexpr Guid IID_IOleInPlaceFrame = OleIid(0x00000116);
inline constexpr Guid IID_IOleInPlaceActiveObject = OleIid(0x00000117);
inline constexpr Guid IID_IOleClientSite = OleIid(0x00000118);
inline constexpr Guid IID_IOleInPlaceSite = OleIid(0x00000119);
inline constexpr Guid IID_IOleContainer = OleIid(0x0000011B);
inline constexpr Guid IID_IViewObject2 = OleIid(0x00000127);
// IID_IDispatch has the same tail as the embedding ids, so OleIid builds it too.
inline constexpr Guid IID_IDispatch = OleIid(0x00020400);
// Ids outside that family are spelled out in full, field by field.
inline constexpr Guid IID_IOleInPlaceSiteEx{
    0x9C2CAD80, 0x3424, 0x11CF, {0xB6, 0x70, 0x00, 0xAA, 0x00, 0x4C, 0xD6, 0xD8}};
inline constexpr Guid IID_IOleInPlaceSiteWindowless{
    0x922EADA0, 0x3424, 0x11CF, {0xB6, 0x70, 0x00, 0xAA, 0x00, 0x4C, 0xD6, 0xD8}};
inline constexpr Guid IID_IOleInPlaceObjectWindowless{
    0x1C2056CC, 0x5EF4, 0x101B, {0x8B, 0xC8, 0x00, 0xAA, 0x00, 0x3E, 0x3B, 0x29}};
inline constexpr Guid IID_IOleControl{0xB196B288, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr Guid IID_IOleControlSite{0xB196B289, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr Guid IID_IObjectWithSite{0xFC4801A3, 0x2BA9, 0x11CF, {0xA2, 0x29, 0x00, 0xAA, 0x00, 0x3D, 0x73, 0x52}};
inline constexpr Guid IID_IViewObjectEx{0x3AF24292, 0x0C96, 0x11CE, {0xA0, 0xCF, 0x00, 0xAA, 0x00, 0x60, 0x0A, 0xB8}};
inline constexpr Guid IID_IPersistStreamInit{
    0x7FD52380, 0x4E07, 0x101B, {0xAE, 0x2D, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13}};

// Misc status bits (GetMiscStatus), verbs and close options (the aspects
// are the drag-and-drop ones).
inline constexpr std::uint32_t OLEMISC_INVISIBLEATRUNTIME = 0x400;
// Each status value is a single bit, tested with a bitwise AND against the value GetMiscStatus
// reports.
inline constexpr std::uint32_t OLEMISC_NOUIACTIVATE = 0x4000;
inline constexpr std::uint32_t OLEMISC_SETCLIENTSITEFIRST = 0x20000;
// The activation verbs are negative numbers passed to IOleObject::DoVerb.
inline constexpr std::int32_t OLEIVERB_UIACTIVATE = -4;
inline constexpr std::int32_t OLEIVERB_INPLACEACTIVATE = -5;
// The save option for IOleObject::Close that closes without saving.
inline constexpr std::uint32_t OLECLOSE_NOSAVE = 1;
// In-place activation flags, DC flags and hit-test answers.
inline constexpr std::uint32_t ACTIVATE_WINDOWLESS = 1;
// A flag for IOleInPlaceSiteWindowless::GetDC. The two hit-test values are what
// IViewObjectEx::QueryHitPoint writes into its result.
inline constexpr std::uint32_t OLEDC_PAINTBKGND = 2;
inline constexpr std::uint32_t HITRESULT_OUTSIDE = 0;
inline constexpr std::uint32_t HITRESULT_HIT = 3;

// Each code has its high bit set. The cast from the unsigned literal therefore gives a negative
// HRESULT, which the failure checks treat as failed.
inline constexpr HRESULT E_PENDING = static_cast<HRESULT>(0x8000000Au);
inline constexpr HRESULT INPLACE_E_NOTOOLSPACE = static_cast<HRESULT>(0x800401A1u);
// DISP_E_MEMBERNOTFOUND is what an IDispatch::Invoke returns for an id it does not handle, as
// CWebBrowserUI::Invoke does in its default case.
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
// These two are the answers of IOleCommandTarget's QueryStatus and Exec for a command or group
// that is not handled.
inline constexpr HRESULT OLECMDERR_E_NOTSUPPORTED = static_cast<HRESULT>(0x80040100u);
inline constexpr HRESULT OLECMDERR_E_UNKNOWNGROUP = static_cast<HRESULT>(0x80040104u);

// A size in HIMETRIC units (0.01 mm).
struct SIZEL {
  // Both extents default to zero, which is an empty size.
  std::int32_t cx = 0;
  std::int32_t cy = 0;
};
// A rectangle with 32-bit edges. IViewObject::Draw takes it as its bounds.
struct RECTL {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

}  // namespace DuiLib::ole
