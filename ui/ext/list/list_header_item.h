// One column of a list header: a caption, state images (normal, hot,
// pushed, focused) and a separator strip at its right edge (a negative
// "sepwidth" puts it at the left edge) that the user drags to resize the
// column, never below its minimum width (16 unless the skin says
// otherwise). A press outside the strip sends "headerclick".
//
// Threads: UI thread only.
#pragma once
#include <cstdint>

#include "ui/layout/horizontal_layout.h"

namespace DuiLib {

class CListHeaderItemUI : public CHorizontalLayoutUI {
 public:
  CListHeaderItemUI();
  // Registered in the control factory under "CListHeaderItemUI".
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  // "ListHeaderItem", else the container's names (not the layout's).
  void* GetInterface(const wchar_t* name) override;
  // UIFLAG_SETCURSOR while enabled with a separator.
  std::uint32_t GetControlFlags() const override;
  void SetEnabled(bool enable = true) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  // Without a fixed height: (fixed width, default font height + 14).
  os::SIZE EstimateSize(os::SIZE available) override;
  void PaintStatusImage(os::HDC dc) override;
  void PaintText(os::HDC dc) override;

  bool IsDragable() const { return dragable_; }
  void SetDragable(bool dragable);
  int GetSepWidth() const { return sep_width_; }
  void SetSepWidth(int width) { sep_width_ = width; }
  int GetScale() const { return scale_; }
  void SetScale(int scale) { scale_ = scale; }
  unsigned GetTextStyle() const { return text_style_; }
  std::uint32_t GetTextColor() const { return text_colour_; }
  int GetFont() const { return font_; }
  os::RECT GetTextPadding() const { return text_padding_; }
  void SetTextPadding(os::RECT padding);
  bool IsShowHtml() const { return show_html_; }
  void SetShowHtml(bool show);

  // The separator strip; the drag zone is that strip widened by 4 pixels
  // into the item.
  os::RECT GetThumbRect() const;

 protected:
  // The notification of a press outside the separator.
  virtual const wchar_t* ClickNotification() const { return L"headerclick"; }
  os::RECT DragZone() const;
  void NotifyHeader();

  os::POINT last_mouse_{};
  bool dragable_ = true;
  std::uint32_t button_state_ = 0;
  int sep_width_ = 4;
  std::uint32_t text_colour_ = 0;
  int font_ = -1;
  unsigned text_style_ = 0x25;  // DT_CENTER | DT_VCENTER | DT_SINGLELINE
  bool show_html_ = false;
  os::RECT text_padding_{2, 0, 2, 0};
  CUIString normal_image_;
  CUIString hot_image_;
  CUIString pushed_image_;
  CUIString focused_image_;
  CUIString sep_image_;
  CUIString sep_modifier_;
  int scale_ = 0;
};

}  // namespace DuiLib
