// A skinned field in which the user presses a key combination. While it
// has the focus a native hot-key window (CHotKeyWnd) covers its text area
// and takes the keys; the control keeps the virtual-key code and the
// modifier flags (HOTKEYF_SHIFT 1, HOTKEYF_CONTROL 2, HOTKEYF_ALT 4), shows
// their names such as "Ctrl + Shift + F5", and sends "textchanged" for each
// change ("return" for Return, which changes nothing). A cleared key shows
// the one-character text U+65E0 ("none") and drops the modifiers.
//
// The control is visible only while every container above it is: a field
// in a hidden container takes no focus and closes its native window. When
// the native window cannot be created the control stays without one and
// shows its text.
//
// Threads: UI thread only.
#pragma once
#include <cstdint>

#include "ui/controls/label.h"

namespace DuiLib {

class CHotKeyWnd;

class CHotKeyUI : public CLabelUI {
 public:
  CHotKeyUI();
  ~CHotKeyUI() override;
  // Registered in the control factory under "CHotKeyUI".
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  std::uint32_t GetControlFlags() const override;
  void SetText(const wchar_t* text) override;
  void SetVisible(bool visible = true) override;
  void SetInternVisible(bool visible = true) override;
  void SetEnabled(bool enable = true) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  os::SIZE EstimateSize(os::SIZE available) override;
  void PaintStatusImage(os::HDC dc) override;
  void PaintText(os::HDC dc) override;

  void SetNormalImage(const wchar_t* image);
  void SetHotImage(const wchar_t* image);
  void SetFocusedImage(const wchar_t* image);
  void SetDisabledImage(const wchar_t* image);
  void SetNativeBkColor(std::uint32_t colour) { native_bk_colour_ = colour; }
  std::uint32_t GetNativeBkColor() const { return native_bk_colour_; }
  // The value: code and modifier flags; setting it also sets an open
  // native window's.
  std::uint16_t GetVirtualKeyCode() const { return virtual_key_; }
  std::uint16_t GetModifierFlags() const { return modifiers_; }
  void SetHotKey(std::uint16_t virtual_key, std::uint16_t modifiers);
  // The native window while one is open, else null.
  os::HWND GetNativeWindow() const;
  unsigned GetButtonState() const { return button_state_; }

 private:
  friend class CHotKeyWnd;
  void OpenNative();
  void DropFocusIfHidden();

  CHotKeyWnd* native_ = nullptr;  // owned by its window; cleared when the window ends
  unsigned button_state_ = 0;
  CUIString normal_image_;
  CUIString hot_image_;
  CUIString focused_image_;
  CUIString disabled_image_;
  std::uint32_t native_bk_colour_ = 0xFFFFFFFF;
  std::uint16_t virtual_key_ = 0;
  std::uint16_t modifiers_ = 0;
};

}  // namespace DuiLib
