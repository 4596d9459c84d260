// The button: a label that tracks hot, pushed, focused and disabled states,
// draws an image, fore image, background and border colour, text colour and
// font per state, can cut its state images out of one strip, and sends
// "click" when activated (a button-down and a button-up inside it, or Space
// or Return while it has the focus); a click can also select a page of a
// tab layout.
#pragma once
#include <cstdint>

#include "ui/controls/label.h"

namespace DuiLib {

class CButtonUI : public CLabelUI {
 public:
  CButtonUI();
  ~CButtonUI() override;
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  std::uint32_t GetControlFlags() const override;
  bool Activate() override;
  void SetEnabled(bool enable) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void PaintBkColor(os::HDC dc) override;
  void PaintStatusImage(os::HDC dc) override;
  void PaintForeImage(os::HDC dc) override;
  void PaintText(os::HDC dc) override;
  void PaintBorder(os::HDC dc) override;

  virtual const wchar_t* GetNormalImage() { return normal_image_.GetData(); }
  virtual void SetNormalImage(const wchar_t* image);
  virtual const wchar_t* GetHotImage() { return hot_image_.GetData(); }
  virtual void SetHotImage(const wchar_t* image);
  virtual const wchar_t* GetPushedImage() { return pushed_image_.GetData(); }
  virtual void SetPushedImage(const wchar_t* image);
  virtual const wchar_t* GetFocusedImage() { return focused_image_.GetData(); }
  virtual void SetFocusedImage(const wchar_t* image);
  virtual const wchar_t* GetDisabledImage() { return disabled_image_.GetData(); }
  virtual void SetDisabledImage(const wchar_t* image);
  virtual const wchar_t* GetHotForeImage() { return hot_fore_image_.GetData(); }
  virtual void SetHotForeImage(const wchar_t* image);
  virtual const wchar_t* GetPushedForeImage() { return pushed_fore_image_.GetData(); }
  virtual void SetPushedForeImage(const wchar_t* image);
  virtual const wchar_t* GetStateImage() { return state_image_.GetData(); }
  // Empties the normal image, so that the strip is cut again at the next paint.
  virtual void SetStateImage(const wchar_t* image);

  void SetStateCount(int count);
  int GetStateCount() const { return state_count_; }
  void SetHotFont(int id);
  void SetPushedFont(int id);
  void SetFocusedFont(int id);
  void SetHotBkColor(std::uint32_t colour);
  void SetPushedBkColor(std::uint32_t colour);
  void SetDisabledBkColor(std::uint32_t colour);
  void SetHotTextColor(std::uint32_t colour) { hot_text_colour_ = colour; }
  void SetPushedTextColor(std::uint32_t colour) { pushed_text_colour_ = colour; }
  void SetFocusedTextColor(std::uint32_t colour) { focused_text_colour_ = colour; }
  void SetHotBorderColor(std::uint32_t colour);
  void SetPushedBorderColor(std::uint32_t colour);
  void SetDisabledBorderColor(std::uint32_t colour);
  // Negative indexes are ignored.
  void SetBindTabLayoutIndex(int index);
  // Null is ignored.
  void SetBindTabLayoutName(const wchar_t* name);
  int GetBindTabLayoutIndex() const { return bind_tab_index_; }
  const wchar_t* GetBindTabLayoutName() const { return bind_tab_name_.GetData(); }

  unsigned state() const { return state_; }

 protected:
  // Focused and disabled from the control; with the window disabled only
  // the disabled bit stays.
  void RefreshState();
  // The colour of the first state that applies (disabled, pushed, hot), 0 for none.
  std::uint32_t StateColour(std::uint32_t disabled, std::uint32_t pushed, std::uint32_t hot) const;
  void SendRich(const wchar_t* type);
  // Stores a look (image, colour, font, count) and repaints.
  template <typename Field, typename Value>
  void StoreLook(Field& field, Value value) {
    field = value;
    Invalidate();
  }

  unsigned state_ = 0;
  int hot_font_ = -1;
  int pushed_font_ = -1;
  int focused_font_ = -1;
  std::uint32_t hot_bk_colour_ = 0;
  std::uint32_t pushed_bk_colour_ = 0;
  std::uint32_t disabled_bk_colour_ = 0;
  std::uint32_t hot_text_colour_ = 0;
  std::uint32_t pushed_text_colour_ = 0;
  std::uint32_t focused_text_colour_ = 0;
  std::uint32_t hot_border_colour_ = 0;
  std::uint32_t pushed_border_colour_ = 0;
  std::uint32_t disabled_border_colour_ = 0;
  CUIString normal_image_;
  CUIString hot_image_;
  CUIString hot_fore_image_;
  CUIString pushed_image_;
  CUIString pushed_fore_image_;
  CUIString focused_image_;
  CUIString disabled_image_;
  int state_count_ = 0;
  CUIString state_image_;
  int bind_tab_index_ = -1;
  CUIString bind_tab_name_;
};

}  // namespace DuiLib
