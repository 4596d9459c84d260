/*
 * A hue, saturation and lightness colour picker drawn from one off-screen 32-bit bitmap with two
 * regions. The field rows hold hue across and lightness down at the current saturation. The bar
 * rows, from kBarTop, hold saturation across at the current hue and lightness. A press or drag in
 * the top field_height_ pixels sets hue and brightness and redraws the bar. One in the bottom
 * bar_height_ pixels sets saturation and redraws the field. Releasing the button sends
 * colorchanged.
 */
#include "ui/ext/painted/color_palette.h"

#include <algorithm>
#include <cstring>

#include "os/gui/raster/blit.h"
#include "os/gui/raster/dc.h"
#include "os/gui/raster/objects.h"
#include "ui/base/attribute_values.h"
#include "ui/core/paint_manager.h"
#include "ui/ext/painted/palette_colour.h"
#include "ui/render/render_engine.h"

namespace DuiLib {
namespace {

constexpr int kFieldWidth = 360;
constexpr int kFieldRows = 200;
constexpr int kBarWidth = 200;
constexpr int kThumbSize = 8;

// A colour that comes out exactly black is stored as red 1, green 0, blue 0.
std::uint32_t NotBlack(std::uint32_t colour) { return (colour & 0xFFFFFF) == 0 ? 0xFF010000u : colour; }

bool Named(const wchar_t* name, const wchar_t* expected) { return name && std::wcscmp(name, expected) == 0; }

}  // namespace

CColorPaletteUI::CColorPaletteUI() = default;

CColorPaletteUI::~CColorPaletteUI() {
  if (memory_dc_) {
    // The old bitmap is selected back before the DC is deleted, and the DIB goes only after that,
    // since GDI objects must not be deleted while selected.
    if (old_bitmap_) os::SelectObject(memory_dc_, old_bitmap_);
    os::DeleteDC(memory_dc_);
  }
  if (bitmap_) os::DeleteObject(bitmap_);
}

CControlUI* CColorPaletteUI::Create() { return new CColorPaletteUI; }

const wchar_t* CColorPaletteUI::GetClass() const { return L"ColorPaletteUI"; }

void* CColorPaletteUI::GetInterface(const wchar_t* name) {
  if (Named(name, L"ColorPalette")) return static_cast<CColorPaletteUI*>(this);
  return CControlUI::GetInterface(name);
}

std::uint32_t CColorPaletteUI::GetSelectColor() const {
  // hue_ runs 0 to 360, while saturation_ and brightness_ run 0 to 200; each is scaled to a
  // fraction.
  return PaletteHslToRgb(static_cast<float>(hue_) / 360, static_cast<float>(saturation_) / 200,
                         static_cast<float>(brightness_) / 200);
}

void CColorPaletteUI::SetBarHeight(int height) { bar_height_ = std::min(height, kMaxBarHeight); }

void CColorPaletteUI::SetThumbImage(const wchar_t* image) {
  // An unchanged image skips the repaint.
  if (thumb_image_ == image) return;
  thumb_image_ = image;
  NeedUpdate();
}

void CColorPaletteUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  if (Named(name, L"palletheight")) {
    SetPalletHeight(ParseIntValue(value));
  } else if (Named(name, L"barheight")) {
    SetBarHeight(ParseIntValue(value));
  } else if (Named(name, L"thumbimage")) {
    SetThumbImage(value);
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

bool CColorPaletteUI::CreatePicture() {
  if (bitmap_) return true;
  os::BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(os::BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = kBitmapWidth;
  // A negative height makes the DIB top-down, so row 0 of bits_ is the top row.
  bmi.bmiHeader.biHeight = -kBitmapHeight;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = os::BI_RGB;
  void* bits = nullptr;
  bitmap_ = os::CreateDIBSection(nullptr, &bmi, os::DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap_) return false;
  bits_ = static_cast<std::uint32_t*>(bits);
  memory_dc_ = os::CreateCompatibleDC(manager_ ? manager_->GetPaintDC() : nullptr);
  old_bitmap_ = os::SelectObject(memory_dc_, bitmap_);
  return true;
}

void CColorPaletteUI::DoInit() { CreatePicture(); }

void CColorPaletteUI::SetPixel(int x, int y, std::uint32_t colour) {
  if (!bits_ || x < 0 || x >= kBitmapWidth || y < 0 || y >= kBitmapHeight) return;
  // Out-of-range coordinates and a missing bitmap are ignored.
  bits_[static_cast<std::size_t>(y) * kBitmapWidth + static_cast<std::size_t>(x)] = NotBlack(colour);
}

std::uint32_t CColorPaletteUI::PictureAt(int x, int y) const {
  if (!bits_ || x < 0 || x >= kBitmapWidth || y < 0 || y >= kBitmapHeight) return 0;
  return bits_[static_cast<std::size_t>(y) * kBitmapWidth + static_cast<std::size_t>(x)];
}

void CColorPaletteUI::UpdatePalletData() {
  if (!CreatePicture()) return;
  const float s = static_cast<float>(saturation_) / 200;
  // Row 0 is not written. Rows 1 to 200 hold the field, lightness falling from 199/200 at row 1 to
  // 0 at row 200, which matches the source rectangle PaintPallet reads from row 1.
  for (int row = kFieldRows; row >= 1; --row) {
    const float l = static_cast<float>(kFieldRows - row) / 200;
    for (int i = 0; i < kFieldWidth; ++i) SetPixel(i, row, PaletteHslToRgb(static_cast<float>(i) / 360, s, l));
  }
}

void CColorPaletteUI::UpdateBarData() {
  if (!CreatePicture()) return;
  const float h = static_cast<float>(hue_) / 360;
  const float l = static_cast<float>(brightness_) / 200;
  for (int i = 0; i < bar_height_; ++i) {
    for (int j = 0; j < kBarWidth; ++j) SetPixel(j, kBarTop + i, PaletteHslToRgb(h, static_cast<float>(j) / 200, l));
  }
}

void CColorPaletteUI::SetPos(os::RECT rc, bool need_invalidate) {
  CControlUI::SetPos(rc, need_invalidate);
  const long long width = pos_.right - pos_.left;
  // The field thumb is placed from hue_ and brightness_. Width 180 and hue 180 give left + 90;
  // brightness 200 gives the top.
  field_point_ = {static_cast<int>(pos_.left + width * hue_ / 360),
                  static_cast<int>(pos_.top + static_cast<long long>(200 - brightness_) * field_height_ / 200)};
  UpdatePalletData();
  UpdateBarData();
}

void CColorPaletteUI::TakeFieldPoint(os::POINT p) {
  const long long width = pos_.right - pos_.left;
  // Example: left 10, width 180, field height 100, pointer (100, top + 25): hue = (90*360)/180 =
  // 180, v = 50, brightness = 150. Both values are clamped, as is the thumb point.
  const int h = static_cast<int>(std::clamp<long long>((p.x - pos_.left) * 360LL / width, 0, 360));
  const int v = static_cast<int>(std::clamp<long long>((p.y - pos_.top) * 200LL / field_height_, 0, 200));
  field_point_ = {
      std::clamp<int>(p.x, pos_.left, pos_.right),
      static_cast<int>(std::clamp<long long>(p.y, pos_.top, pos_.top + static_cast<long long>(field_height_)))};
  hue_ = h;
  brightness_ = 200 - v;
}

void CColorPaletteUI::DoEvent(UiEvent& event) {
  CControlUI::DoEvent(event);
  const os::POINT p = event.ptMouse;
  const long long width = pos_.right - pos_.left;
  // A zero-width control takes no events, which also keeps the divisions below defined.
  if (width <= 0) return;
  const bool in_columns = p.x >= pos_.left && p.x < pos_.right;
  // in_field also implies a positive field_height_, so TakeFieldPoint can divide by it.
  const bool in_field = in_columns && p.y >= pos_.top && p.y < pos_.top + static_cast<long long>(field_height_);
  const bool in_bar = in_columns && p.y >= pos_.bottom - bar_height_ && p.y < pos_.bottom;
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
      if (in_field) {
        TakeFieldPoint(p);
        button_state_ |= UISTATE_PUSHED;
        dragging_field_ = true;
        UpdateBarData();
      }
      if (in_bar) {
        dragging_bar_ = true;
        button_state_ |= UISTATE_PUSHED;
        // in_bar keeps x inside the control, so saturation stays between 0 and 199 without
        // clamping.
        saturation_ = static_cast<int>((p.x - pos_.left) * 200LL / width);
        UpdatePalletData();
      }
      Invalidate();
      return;
    case UIEVENT_BUTTONUP:
      // Any button release, even one that did not start on the palette, reports the current colour
      // when the control is enabled.
      if (IsEnabled() && manager_) manager_->SendNotify(this, L"colorchanged", GetSelectColor());
      button_state_ &= ~UISTATE_PUSHED;
      dragging_field_ = dragging_bar_ = false;
      Invalidate();
      return;
    case UIEVENT_MOUSEMOVE:
      if (!(button_state_ & UISTATE_PUSHED)) {
        dragging_field_ = dragging_bar_ = false;
      } else if (dragging_field_) {
        // A field drag pauses, with no repaint, while the pointer is outside the field.
        if (!in_field) return;
        TakeFieldPoint(p);
        UpdateBarData();
      } else if (dragging_bar_) {
        // During a bar drag the pointer may leave the control, so saturation is clamped to 0..200.
        saturation_ = static_cast<int>(std::clamp<long long>((p.x - pos_.left) * 200LL / width, 0, 200));
        UpdatePalletData();
      }
      Invalidate();
      return;
    default:
      return;
  }
}

void CColorPaletteUI::PaintBkColor(os::HDC dc) { PaintPallet(dc); }

void CColorPaletteUI::PaintPallet(os::HDC dc) {
  if (!CreatePicture()) return;
  const int saved = os::SaveDC(dc);
  os::SetStretchBltMode(dc, os::HALFTONE);
  const int width = pos_.right - pos_.left;
  if (field_height_ > 0) {
    // The field source is kFieldWidth by kFieldRows from row 1, stretched with halftone over the
    // top field_height_ pixels.
    os::StretchBlt(dc, pos_.left, pos_.top, width, field_height_, memory_dc_, 0, 1, kFieldWidth, kFieldRows,
                   os::SRCCOPY);
  }
  if (bar_height_ > 0) {
    os::StretchBlt(dc, pos_.left, pos_.bottom - bar_height_, width, bar_height_, memory_dc_, 0, kBarTop, kBarWidth,
                   bar_height_, os::SRCCOPY);
  }
  if (!thumb_image_.IsEmpty() && manager_) {
    const int half = kThumbSize / 2;
    // The bar thumb sits at the saturation fraction of the width, in the bar's vertical middle.
    const os::POINT bar_point{static_cast<int>(pos_.left + static_cast<long long>(width) * saturation_ / 200),
                              pos_.bottom - bar_height_ / 2};
    for (const os::POINT c : {field_point_, bar_point}) {
      const os::RECT thumb{c.x - half, c.y - half, c.x + half, c.y + half};
      CRenderEngine::DrawImageString(dc, manager_, thumb, GetPaintRect(), thumb_image_.GetData());
    }
  }
  os::RestoreDC(dc, saved);
}

}  // namespace DuiLib
