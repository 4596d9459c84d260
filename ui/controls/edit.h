// The edit: a single-line text field. Without the keyboard focus it is a
// painted label (its state image, its text, password characters, or a grey
// tip text while empty). With the focus it opens a native edit window
// (CEditWnd) exactly over its text area; every change typed there is copied
// back and announced as "textchanged", Return sends "return", and when the
// native window loses the focus it closes and the edit paints its text
// again. There is at most one native window per edit.
//
// Threads: UI thread only, as every control; the native window belongs to
// the same thread.
#pragma once
#include <cstdint>

#include "ui/controls/label.h"

namespace DuiLib {

class CEditWnd;

class CEditUI : public CLabelUI {
 public:
  CEditUI();
  // Detaches an open native window first, so that it never reaches this
  // edit again; the window closes on its own afterwards.
  ~CEditUI() override;
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  std::uint32_t GetControlFlags() const override;

  // Stores the text as it is and copies it into an open native window.
  void SetText(const wchar_t* text) override;
  void SetPos(os::RECT rc, bool need_invalidate = true) override;
  void Move(os::SIZE offset, bool need_invalidate = true) override;
  void SetVisible(bool visible = true) override;
  void SetInternVisible(bool visible = true) override;
  void SetEnabled(bool enable = true) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  os::SIZE EstimateSize(os::SIZE available) override;
  void PaintStatusImage(os::HDC dc) override;
  void PaintText(os::HDC dc) override;

  unsigned GetMaxChar() const { return max_char_; }
  void SetMaxChar(unsigned max_char);
  bool IsReadOnly() const { return read_only_; }
  void SetReadOnly(bool read_only);
  bool IsPasswordMode() const { return password_; }
  void SetPasswordMode(bool password);
  wchar_t GetPasswordChar() const { return password_char_; }
  void SetPasswordChar(wchar_t ch);
  // ES_NUMBER in the extra window styles; read when the native window opens.
  void SetNumberOnly(bool number_only);
  bool IsNumberOnly() const;
  bool IsAutoSelAll() const { return auto_sel_all_; }
  void SetAutoSelAll(bool auto_sel_all) { auto_sel_all_ = auto_sel_all; }
  // The tip, or with resource text the resource manager's text for it.
  CUIString GetTipValue() const;
  void SetTipValue(const wchar_t* tip) { tip_value_ = tip; }
  std::uint32_t GetTipValueColor() const { return tip_value_colour_; }
  void SetTipValueColor(std::uint32_t colour) { tip_value_colour_ = colour; }
  std::uint32_t GetNativeEditBkColor() const { return native_bk_colour_; }
  void SetNativeEditBkColor(std::uint32_t colour) { native_bk_colour_ = colour; }
  std::uint32_t GetNativeEditTextColor() const { return native_text_colour_; }
  void SetNativeEditTextColor(std::uint32_t colour) { native_text_colour_ = colour; }
  std::uint32_t GetWindowStyles() const { return window_styles_; }

  const wchar_t* GetNormalImage() const { return normal_image_.GetData(); }
  void SetNormalImage(const wchar_t* image);
  const wchar_t* GetHotImage() const { return hot_image_.GetData(); }
  void SetHotImage(const wchar_t* image);
  const wchar_t* GetFocusedImage() const { return focused_image_.GetData(); }
  void SetFocusedImage(const wchar_t* image);
  const wchar_t* GetDisabledImage() const { return disabled_image_.GetData(); }
  void SetDisabledImage(const wchar_t* image);

  // The open native edit window, or null while closed.
  os::HWND GetNativeEditHWND() const;
  unsigned state() const { return state_; }

 private:
  friend class CEditWnd;

  // Creates and initialises the native window over the text area.
  void OpenNativeWindow();
  // Takes the focus away so that an open native window closes.
  void DropFocusIfOpen();

  CEditWnd* native_ = nullptr;  // owned by its window; cleared when the window ends
  unsigned max_char_ = 255;
  bool read_only_ = false;
  bool password_ = false;
  bool auto_sel_all_ = false;
  wchar_t password_char_ = L'*';
  unsigned state_ = 0;
  CUIString normal_image_;
  CUIString hot_image_;
  CUIString focused_image_;
  CUIString disabled_image_;
  CUIString tip_value_;
  std::uint32_t tip_value_colour_ = 0xFFBAC0C5;
  std::uint32_t native_bk_colour_ = 0xFFFFFFFF;
  std::uint32_t native_text_colour_ = 0;
  std::uint32_t window_styles_ = 0;
};

}  // namespace DuiLib
