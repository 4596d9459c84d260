// The scroll bar: a background, two optional arrow buttons, a thumb whose
// length shows the visible share of the content and a rail image on the
// thumb. It keeps a range and a position (0 <= position <= range). A bar
// with an owner container asks the owner to scroll; without one it only
// moves its own position. Pressing an arrow or the rail steps at once and,
// after five ticks of the 50 ms timer, once per tick; a thumb drag is
// applied at each tick from the distance dragged so far.
//
// Ownership: the owner container creates and deletes its bars; the bar
// never owns its owner.
//
// Threads: UI thread only, as every control; the repeat and the drag run
// on the window timer.
#pragma once
#include <cstdint>

#include "ui/core/control.h"

namespace DuiLib {

class CContainerUI;

class CScrollBarUI : public CControlUI {
 public:
  // The timer of the auto-repeat and the drag, and its period.
  static constexpr os::UINT kTimerId = 10;
  static constexpr os::UINT kTimerPeriod = 50;
  // Ticks after a press before a held arrow or rail repeats.
  static constexpr int kRepeatDelay = 5;

  CScrollBarUI();
  ~CScrollBarUI() override;
  // Registered in the control factory under "CScrollBarUI".
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  // "ScrollBar" gives this bar.
  void* GetInterface(const wchar_t* name) override;
  // Lays the arrows and the thumb out again.
  void SetPos(os::RECT rc, bool need_invalidate = true) override;
  // Stores the own flag only: the owner lays its bars out itself.
  void SetVisible(bool visible = true) override;
  void SetEnabled(bool enable = true) override;
  void SetFocus() override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  bool DoPaint(os::HDC dc, const os::RECT& paint, CControlUI* stop) override;

  CContainerUI* GetOwner() const { return owner_; }
  void SetOwner(CContainerUI* owner) { owner_ = owner; }
  bool IsHorizontal() const { return horizontal_; }
  // A bar turned without a thickness gets the default one of 16.
  void SetHorizontal(bool horizontal = true);
  int GetScrollRange() const { return static_cast<int>(range_); }
  // Negative is 0; pulls the position down to the new range.
  void SetScrollRange(int range);
  int GetScrollPos() const { return static_cast<int>(position_); }
  // Clamped to 0 .. range; sends nothing.
  void SetScrollPos(int position);
  int GetLineSize() const { return line_size_; }
  // Values below 1 are refused: the owner divides by the line size.
  void SetLineSize(int size);
  bool IsShowScrollBar() const { return show_; }
  void SetShowScrollBar(bool show);
  bool IsShowButton1() const { return button1_.show; }
  void SetShowButton1(bool show);
  bool IsShowButton2() const { return button2_.show; }
  void SetShowButton2(bool show);

  void SetBkNormalImage(const wchar_t* image);
  void SetBkHotImage(const wchar_t* image);
  void SetBkPushedImage(const wchar_t* image);
  void SetBkDisabledImage(const wchar_t* image);
  void SetButton1NormalImage(const wchar_t* image);
  void SetButton1HotImage(const wchar_t* image);
  void SetButton1PushedImage(const wchar_t* image);
  void SetButton1DisabledImage(const wchar_t* image);
  void SetButton2NormalImage(const wchar_t* image);
  void SetButton2HotImage(const wchar_t* image);
  void SetButton2PushedImage(const wchar_t* image);
  void SetButton2DisabledImage(const wchar_t* image);
  void SetThumbNormalImage(const wchar_t* image);
  void SetThumbHotImage(const wchar_t* image);
  void SetThumbPushedImage(const wchar_t* image);
  void SetThumbDisabledImage(const wchar_t* image);
  void SetRailNormalImage(const wchar_t* image);
  void SetRailHotImage(const wchar_t* image);
  void SetRailPushedImage(const wchar_t* image);
  void SetRailDisabledImage(const wchar_t* image);

  // Where the parts are, after the last SetPos.
  const os::RECT& GetButton1Rect() const { return button1_.rect; }
  const os::RECT& GetButton2Rect() const { return button2_.rect; }
  const os::RECT& GetThumbRect() const { return thumb_.rect; }
  unsigned GetThumbState() const { return thumb_.state; }
  unsigned GetButton1State() const { return button1_.state; }
  unsigned GetButton2State() const { return button2_.state; }

 private:
  // The four images of a part, chosen by its state.
  struct StateImages {
    CUIString normal, hot, pushed, disabled;
    const CUIString& ForState(unsigned state) const;
  };
  struct Part {
    bool show = true;
    os::RECT rect{};
    unsigned state = 0;
    StateImages images;
  };

  void StoreImage(CUIString& field, const wchar_t* image);
  // One arrow step back (-1) or forward (+1), through the owner when there is one.
  void LineStep(int direction);
  // One page step back or forward.
  void PageStep(int direction);
  // A page step towards the point when it lies before or after the thumb.
  void PageTowards(os::POINT pt);
  void SendScroll();
  void OnTimer();
  // Draws the part's image for its state with the dest of its rectangle,
  // else the outline; false when neither was drawn.
  void PaintPart(os::HDC dc, Part& part, bool outline);
  CUIString DestModifier(const os::RECT& rc) const;
  int Along(os::POINT pt) const { return horizontal_ ? pt.x : pt.y; }

  bool show_ = true;
  bool horizontal_ = false;
  std::int64_t range_ = 0;
  std::int64_t position_ = 0;
  int line_size_ = 8;
  CContainerUI* owner_ = nullptr;  // not owned
  os::POINT press_point_{};
  int drag_start_position_ = 0;
  int drag_delta_ = 0;
  int repeat_count_ = 0;
  StateImages bk_;
  Part button1_;
  Part button2_;
  Part thumb_;
  StateImages rail_;
};

}  // namespace DuiLib
