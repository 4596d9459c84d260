// The base of every element of a skinned window: geometry (position,
// fixed, minimum and maximum size, outer margin, floating placement), look
// (background colours and gradient, images, border), text, tooltip,
// cursor, shortcut, state flags, five event sources and the attributes no
// class knows. It applies the attribute vocabulary shared by all controls,
// routes events, answers hit tests and paints itself in seven fixed steps.
//
// Sizes are stored unscaled and read DPI-scaled through the manager's
// scaler (unscaled without a manager); pos and the paint rect are device
// pixels. A control is owned by its parent container or, for the root, by
// the window; it never owns its manager or parent.
//
// Threads: every member runs on the thread that owns the window; there are
// no locks.
#pragma once
#include <cstdint>

#include "os/gui/raster/gdi_types.h"
#include "ui/base/delegate.h"
#include "ui/base/ui_string.h"
#include "ui/base/ui_string_ptr_map.h"
#include "ui/core/ui_event.h"

namespace DuiLib {

class CPaintManagerUI;

// Fractions of the parent's size that place a floating control.
struct TPercentInfo {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

// Float-align bits; neither of 1 and 2 means left, neither of 4 and 8 top.
inline constexpr std::uint32_t DT_FLOAT_CENTER = 0x1;
inline constexpr std::uint32_t DT_FLOAT_RIGHT = 0x2;
inline constexpr std::uint32_t DT_FLOAT_VCENTER = 0x4;
inline constexpr std::uint32_t DT_FLOAT_BOTTOM = 0x8;

// State bits of buttons, options, edits and scroll-bar parts.
inline constexpr unsigned UISTATE_FOCUSED = 0x01;
inline constexpr unsigned UISTATE_SELECTED = 0x02;
inline constexpr unsigned UISTATE_DISABLED = 0x04;
inline constexpr unsigned UISTATE_HOT = 0x08;
inline constexpr unsigned UISTATE_PUSHED = 0x10;
inline constexpr unsigned UISTATE_CAPTURED = 0x40;

// A style may name another style; deeper chains than this are cut (a style
// naming itself would otherwise recurse without end).
inline constexpr int kMaxStyleDepth = 8;

class CControlUI {
 public:
  CControlUI();
  virtual ~CControlUI();
  CControlUI(const CControlUI&) = delete;
  CControlUI& operator=(const CControlUI&) = delete;

  // Registered in the control factory under "CControlUI".
  static CControlUI* Create();

  virtual CUIString GetName() const;
  virtual void SetName(const wchar_t* name);
  virtual const wchar_t* GetClass() const;
  // This control when name is "Control" (without case); derived classes
  // test their own name first, then ask their base.
  virtual void* GetInterface(const wchar_t* name);
  // UIFLAG_ bits; none in the base.
  virtual std::uint32_t GetControlFlags() const;
  virtual bool Activate();
  virtual CPaintManagerUI* GetManager() const;
  // Stores both; with init and a parent, Init follows.
  virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true);
  virtual CControlUI* GetParent() const;

  virtual CUIString GetText() const;
  virtual void SetText(const wchar_t* text);
  virtual bool IsResourceText() const;
  virtual void SetResourceText(bool resource);
  virtual bool IsDragEnabled() const;
  virtual void SetDragEnable(bool enable);
  virtual bool IsDropEnabled() const;
  virtual void SetDropEnable(bool enable);
  virtual bool IsRichEvent() const;
  virtual void SetRichEvent(bool enable);

  // pos moved by minus the parent's top-left; zero without a parent.
  virtual os::RECT GetRelativePos() const;
  virtual os::RECT GetClientPos() const;
  virtual const os::RECT& GetPos() const;
  virtual void SetPos(os::RECT rc, bool need_invalidate = true);
  virtual void Move(os::SIZE offset, bool need_invalidate = true);
  virtual int GetWidth() const;
  virtual int GetHeight() const;
  virtual int GetX() const;
  virtual int GetY() const;
  virtual os::RECT GetPadding() const;
  virtual void SetPadding(os::RECT padding);
  virtual os::SIZE GetFixedXY() const;
  virtual void SetFixedXY(os::SIZE xy);
  virtual os::SIZE GetFixedSize() const;
  virtual int GetFixedWidth() const;
  virtual void SetFixedWidth(int cx);
  virtual int GetFixedHeight() const;
  virtual void SetFixedHeight(int cy);
  virtual int GetMinWidth() const;
  virtual void SetMinWidth(int cx);
  virtual int GetMaxWidth() const;
  virtual void SetMaxWidth(int cx);
  virtual int GetMinHeight() const;
  virtual void SetMinHeight(int cy);
  virtual int GetMaxHeight() const;
  virtual void SetMaxHeight(int cy);
  virtual TPercentInfo GetFloatPercent() const;
  virtual void SetFloatPercent(TPercentInfo percent);
  virtual void SetFloatAlign(std::uint32_t align);
  virtual std::uint32_t GetFloatAlign() const;

  virtual CUIString GetToolTip() const;
  virtual void SetToolTip(const wchar_t* text);
  virtual void SetToolTipWidth(int width);
  virtual int GetToolTipWidth() const;
  virtual os::WORD GetCursor() const;
  virtual void SetCursor(os::WORD cursor);
  virtual wchar_t GetShortcut() const;
  virtual void SetShortcut(wchar_t ch);
  virtual bool IsContextMenuUsed() const;
  virtual void SetContextMenuUsed(bool used);
  virtual const CUIString& GetUserData() const;
  virtual void SetUserData(const wchar_t* text);
  virtual std::uintptr_t GetTag() const;
  virtual void SetTag(std::uintptr_t tag);

  virtual bool IsVisible() const;
  virtual void SetVisible(bool visible = true);
  // Set by containers for their children; asks for no layout.
  virtual void SetInternVisible(bool visible = true);
  virtual bool IsEnabled() const;
  virtual void SetEnabled(bool enable = true);
  virtual bool IsMouseEnabled() const;
  virtual void SetMouseEnabled(bool enable = true);
  virtual bool IsKeyboardEnabled() const;
  virtual void SetKeyboardEnabled(bool enable = true);
  virtual bool IsFocused() const;
  virtual void SetFocus();
  virtual bool IsFloat() const;
  virtual void SetFloat(bool is_float = true);

  // UIFIND_ flags; containers extend the walk to their children.
  virtual CControlUI* FindControl(FINDCONTROLPROC proc, void* data, std::uint32_t flags);

  virtual void Init();
  virtual void DoInit();
  // OnEvent first; DoEvent unless a delegate refused.
  virtual void Event(UiEvent& event);
  virtual void DoEvent(UiEvent& event);
  virtual void SetAttribute(const wchar_t* name, const wchar_t* value);
  virtual os::SIZE EstimateSize(os::SIZE available);

  // False when this is the stop control (the pass ends there).
  virtual bool Paint(os::HDC dc, const os::RECT& paint, CControlUI* stop);
  virtual bool DoPaint(os::HDC dc, const os::RECT& paint, CControlUI* stop);
  virtual void PaintBkColor(os::HDC dc);
  virtual void PaintBkImage(os::HDC dc);
  virtual void PaintStatusImage(os::HDC dc);
  virtual void PaintForeColor(os::HDC dc);
  virtual void PaintForeImage(os::HDC dc);
  virtual void PaintText(os::HDC dc);
  virtual void PaintBorder(os::HDC dc);
  virtual void DoPostPaint(os::HDC dc, const os::RECT& paint);

  void Invalidate();
  void NeedUpdate();
  void NeedParentUpdate();
  bool IsUpdateNeeded() const { return update_needed_; }
  CUIString GetVirtualWnd() const;
  void SetVirtualWnd(const wchar_t* name);
  // "name=\"value\" name2=\"value2\"", or the name of a style the manager
  // knows; stops at the first malformed item.
  void ApplyAttributeList(const wchar_t* list);
  void AddCustomAttribute(const wchar_t* name, const wchar_t* value);
  // The stored value or null.
  const CUIString* GetCustomAttribute(const wchar_t* name) const;
  void RemoveAllCustomAttributes();
  std::uint32_t GetAdjustColor(std::uint32_t colour) const;
  bool DrawImage(os::HDC dc, const wchar_t* image, const wchar_t* modifier = nullptr);
  bool SetTimer(os::UINT id, os::UINT elapse);
  void KillTimer(os::UINT id);

  const CUIString& GetBkImage() const { return bk_image_; }
  void SetBkImage(const wchar_t* image);
  const CUIString& GetForeImage() const { return fore_image_; }
  void SetForeImage(const wchar_t* image);
  const CUIString& GetGradient() const { return gradient_; }
  void SetGradient(const wchar_t* gradient);
  std::uint32_t GetBkColor() const { return bk_color_; }
  void SetBkColor(std::uint32_t colour);
  std::uint32_t GetBkColor2() const { return bk_color2_; }
  void SetBkColor2(std::uint32_t colour);
  std::uint32_t GetBkColor3() const { return bk_color3_; }
  void SetBkColor3(std::uint32_t colour);
  std::uint32_t GetForeColor() const { return fore_color_; }
  void SetForeColor(std::uint32_t colour);
  std::uint32_t GetBorderColor() const { return border_color_; }
  void SetBorderColor(std::uint32_t colour);
  std::uint32_t GetFocusBorderColor() const { return focus_border_color_; }
  void SetFocusBorderColor(std::uint32_t colour);
  bool IsColorHSL() const { return color_hsl_; }
  void SetColorHSL(bool hsl);
  int GetBorderSize() const;
  void SetBorderSize(int size);
  os::RECT GetBorderRectSize() const;
  void SetBorderSize(os::RECT sizes);
  void SetLeftBorderSize(int size);
  void SetTopBorderSize(int size);
  void SetRightBorderSize(int size);
  void SetBottomBorderSize(int size);
  int GetBorderStyle() const { return border_style_; }
  void SetBorderStyle(int style);
  os::SIZE GetBorderRound() const;
  void SetBorderRound(os::SIZE round);

  // Delegates get the control (OnInit, OnDestroy, OnSize), the UiEvent
  // (OnEvent) or the UiNotifyMessage (OnNotify) as their parameter.
  CEventSource OnInit;
  CEventSource OnDestroy;
  CEventSource OnSize;
  CEventSource OnEvent;
  CEventSource OnNotify;

 protected:
  int Scale(int value) const;
  os::RECT ScaleRect(os::RECT rect) const;
  os::SIZE ScaleSize(os::SIZE size) const;
  // The part of pos being repainted in the current pass.
  const os::RECT& GetPaintRect() const { return paint_rect_; }
  // One line per side of pos whose width in sides is above 0 (left, top,
  // right - 1, bottom - 1), in the adjusted colour, with the border style.
  void PaintBorderLines(os::HDC dc, const os::RECT& sides, std::uint32_t colour);
  // Applies the manager's style of that name (at most kMaxStyleDepth styles
  // deep); false when the manager does not know it or the chain is too deep.
  bool ApplyStyle(const wchar_t* style_name);

  CPaintManagerUI* manager_ = nullptr;
  CControlUI* parent_ = nullptr;
  CUIString virtual_wnd_;
  CUIString name_;
  bool update_needed_ = true;
  bool menu_used_ = false;
  os::RECT pos_{};
  os::RECT padding_{};
  os::SIZE fixed_xy_{};
  os::SIZE fixed_size_{};
  os::SIZE min_size_{};
  os::SIZE max_size_{9999, 9999};
  bool visible_ = true;
  bool intern_visible_ = true;
  bool enabled_ = true;
  bool mouse_enabled_ = true;
  bool keyboard_enabled_ = true;
  bool focused_ = false;
  bool float_ = false;
  TPercentInfo float_percent_{};
  std::uint32_t float_align_ = 0;
  bool in_size_event_ = false;
  bool rich_event_ = false;
  bool drag_enabled_ = false;
  bool drop_enabled_ = false;
  bool resource_text_ = false;
  CUIString text_;
  CUIString tooltip_;
  wchar_t shortcut_ = 0;
  CUIString user_data_;
  std::uintptr_t tag_ = 0;
  CUIString gradient_;
  std::uint32_t bk_color_ = 0;
  std::uint32_t bk_color2_ = 0;
  std::uint32_t bk_color3_ = 0;
  std::uint32_t fore_color_ = 0;
  CUIString bk_image_;
  CUIString fore_image_;
  std::uint32_t border_color_ = 0;
  std::uint32_t focus_border_color_ = 0;
  bool color_hsl_ = false;
  int border_size_ = 0;
  int border_style_ = 0;
  int tooltip_width_ = 300;
  os::WORD cursor_ = 0;
  os::SIZE border_round_{};
  os::RECT paint_rect_{};
  os::RECT border_rect_size_{};
  CUIStringPtrMap custom_attributes_{83};

 private:
  int style_depth_ = 0;  // styles being applied, innermost counted
};

}  // namespace DuiLib
