// The option: a button with a selected state, its own images, colours and
// font for it, and exclusive groups kept by the window's paint manager.
// Activating an option in a group selects it (and deselects the others of
// other group types); without a group it toggles. "click" comes before
// "selectchanged".
#pragma once
#include <cstdint>

#include "ui/controls/button.h"

namespace DuiLib {

class COptionUI : public CButtonUI {
 public:
  COptionUI();
  ~COptionUI() override;
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  bool Activate() override;
  void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void PaintBkColor(os::HDC dc) override;
  void PaintStatusImage(os::HDC dc) override;
  void PaintForeImage(os::HDC dc) override;
  void PaintText(os::HDC dc) override;

  virtual const wchar_t* GetSelectedStateImage() { return selected_state_image_.GetData(); }
  virtual void SetSelectedStateImage(const wchar_t* image);
  // Selects or deselects; with a manager, selecting in a group deselects
  // the other members (of another group type, when this option has one),
  // and with notify "selectchanged" is sent.
  virtual void Selected(bool selected, bool notify = true);

  bool IsSelected() const { return selected_; }
  // Leaves the old group in the manager and joins the new one; null or ""
  // leaves the group.
  void SetGroup(const wchar_t* name);
  const wchar_t* GetGroup() const { return group_.GetData(); }
  void SetGroupType(const wchar_t* type);
  const wchar_t* GetGroupType() const { return group_type_.GetData(); }
  void SetSelectedImage(const wchar_t* image);
  void SetSelectedHotImage(const wchar_t* image);
  void SetSelectedPushedImage(const wchar_t* image);
  void SetSelectedForeImage(const wchar_t* image);
  void SetSelectedStateCount(int count);
  void SetSelectedBkColor(std::uint32_t colour) { selected_bk_colour_ = colour; }
  void SetSelectedTextColor(std::uint32_t colour) { selected_text_colour_ = colour; }
  void SetSelectedFont(int id);
  int GetSelectedFont() const { return selected_font_; }

 protected:
  // Sets the flag and the state bit; true when it changed.
  bool StoreSelected(bool selected);
  void SendSelectChanged(os::WPARAM wparam);
  // Deselects the other members of the group (with every_type, all of
  // them; else those of another group type, or all when this option has
  // none). The group's array is read again on each step: a member's
  // handler may change the group.
  void DeselectOthers(bool every_type, bool notify);

  bool selected_ = false;
  CUIString group_;
  CUIString group_type_;
  int selected_font_ = -1;
  std::uint32_t selected_bk_colour_ = 0;
  std::uint32_t selected_text_colour_ = 0;
  CUIString selected_image_;
  CUIString selected_hot_image_;
  CUIString selected_pushed_image_;
  CUIString selected_fore_image_;
  int selected_state_count_ = 0;
  CUIString selected_state_image_;
};

// A check box: an option that, with auto check on, toggles itself on
// button-down and sends "selectchanged" (wParam the new state) and
// "checkclick".
class CCheckBoxUI : public COptionUI {
 public:
  CCheckBoxUI();
  ~CCheckBoxUI() override;
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  void Selected(bool selected, bool notify = true) override;

  void SetCheck(bool check) { Selected(check, true); }
  bool GetCheck() const { return IsSelected(); }
  void SetAutoCheck(bool v) { auto_check_ = v; }
  bool IsAutoCheck() const { return auto_check_; }

 private:
  bool auto_check_ = false;
};

}  // namespace DuiLib
