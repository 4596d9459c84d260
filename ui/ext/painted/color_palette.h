// An HSB colour picker: a field of hue (across) by brightness (down) over a
// bar of saturation (across), with a thumb image on each. Pressing or
// dragging in the field sets hue and brightness, in the bar saturation;
// releasing sends "colorchanged" with the chosen colour (0xFFRRGGBB) as
// wParam. H runs 0..360, S and B 0..200.
//
// The pictures of field and bar are drawn into one 400 x 360 bitmap of
// 32-bit pixels, whatever the screen's depth: rows 1 to 200 hold the field
// (columns 0 to 359), rows 210 on the bar (columns 0 to 199, at most 150
// rows); painting stretches both into the control.
//
// Threads: UI thread only.
#pragma once
#include <cstdint>

#include "ui/core/control.h"

namespace DuiLib {

class CColorPaletteUI : public CControlUI {
 public:
  static constexpr int kBitmapWidth = 400;
  static constexpr int kBitmapHeight = 360;
  static constexpr int kBarTop = 210;
  static constexpr int kMaxBarHeight = 150;

  CColorPaletteUI();
  ~CColorPaletteUI() override;
  // Registered in the control factory under "CColorPaletteUI".
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  void SetPos(os::RECT rc, bool need_invalidate = true) override;
  void DoInit() override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void PaintBkColor(os::HDC dc) override;
  virtual void PaintPallet(os::HDC dc);

  std::uint32_t GetSelectColor() const;
  void SetPalletHeight(int height) { field_height_ = height; }
  int GetPalletHeight() const { return field_height_; }
  // Above 150 is 150.
  void SetBarHeight(int height);
  int GetBarHeight() const { return bar_height_; }
  void SetThumbImage(const wchar_t* image);
  int GetHue() const { return hue_; }
  int GetSaturation() const { return saturation_; }
  int GetBrightness() const { return brightness_; }
  os::POINT GetFieldPoint() const { return field_point_; }
  // A pixel of the picture bitmap (0 before DoInit or outside it).
  std::uint32_t PictureAt(int x, int y) const;

 private:
  bool CreatePicture();
  void UpdatePalletData();
  void UpdateBarData();
  void SetPixel(int x, int y, std::uint32_t colour);
  // Hue, brightness and the field point from a point in the field.
  void TakeFieldPoint(os::POINT p);

  os::HDC memory_dc_ = nullptr;
  os::HBITMAP bitmap_ = nullptr;
  os::HGDIOBJ old_bitmap_ = nullptr;
  std::uint32_t* bits_ = nullptr;  // top row first, kBitmapWidth per row
  unsigned button_state_ = 0;
  bool dragging_bar_ = false;
  bool dragging_field_ = false;
  int hue_ = 180;
  int saturation_ = 200;
  int brightness_ = 100;
  int field_height_ = 200;
  int bar_height_ = 10;
  os::POINT field_point_{};
  CUIString thumb_image_;
};

}  // namespace DuiLib
