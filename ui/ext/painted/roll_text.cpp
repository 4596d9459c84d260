/*
 * Rolls a label's text. BeginRoll sets the tick and end timers, each tick calls Advance to move
 * scroll_pos_ by the step, and PaintText places the text from scroll_pos_ and the measured length.
 * SetText, SetPos and BeginRoll clear text_length_. The next paint then measures instead of
 * drawing, and ticks before it move nothing.
 */
#include "ui/ext/painted/roll_text.h"

#include "os/gui/text/text_out.h"
#include "ui/base/attribute_values.h"
#include "ui/core/paint_manager.h"
#include "ui/render/render_engine.h"

namespace DuiLib {

CRollTextUI::CRollTextUI() = default;

CRollTextUI::~CRollTextUI() {
  if (manager_) {
    manager_->KillTimer(this, kRollTimer);
    manager_->KillTimer(this, kRollEndTimer);
  }
}

CControlUI* CRollTextUI::Create() { return new CRollTextUI; }

const wchar_t* CRollTextUI::GetClass() const { return L"RollTextUI"; }

void* CRollTextUI::GetInterface(const wchar_t* name) {
  if (IsAttributeName(name, L"RollText")) return static_cast<CRollTextUI*>(this);
  return CLabelUI::GetInterface(name);
}

void CRollTextUI::SetText(const wchar_t* text) {
  CLabelUI::SetText(text);
  text_length_ = 0;
}

void CRollTextUI::SetPos(os::RECT rc, bool /*need_invalidate*/) {
  CLabelUI::SetPos(rc, true);
  text_length_ = 0;
}

void CRollTextUI::BeginRoll(int direction, int interval_ms, int duration_ms) {
  // Clears the timers of any earlier roll before setting new ones.
  EndRoll();
  direction_ = direction >= kLeft && direction <= kDown ? direction : kLeft;
  scroll_pos_ = 0;
  text_length_ = 0;
  // Without a positive interval no tick is set and the text stays where it is.
  if (interval_ms > 0) SetTimer(kRollTimer, static_cast<os::UINT>(interval_ms));
  if (duration_ms > 0) SetTimer(kRollEndTimer, static_cast<os::UINT>(duration_ms));
  Invalidate();
}

void CRollTextUI::EndRoll() {
  KillTimer(kRollTimer);
  KillTimer(kRollEndTimer);
}

void CRollTextUI::Advance() {
  if (text_length_ <= 0) return;
  const os::RECT area = TextRect();
  const long long extent = Horizontal() ? area.right - area.left : area.bottom - area.top;
  const long long next = static_cast<long long>(scroll_pos_) + step_;
  // With an area 100 wide, text 300 long and step 5, the position climbs to 400, and 405 goes back
  // to 0; a negative result also starts over.
  scroll_pos_ = next > extent + text_length_ || next < 0 ? 0 : static_cast<int>(next);
}

void CRollTextUI::DoEvent(UiEvent& event) {
  if (event.Type == UIEVENT_TIMER && event.wParam == kRollEndTimer) {
    // Only the end timer goes here; the tick timer goes on.
    KillTimer(kRollEndTimer);
    if (manager_) manager_->SendNotify(this, L"textrollend");
  } else if (event.Type == UIEVENT_TIMER && event.wParam == kRollTimer) {
    Advance();
    Invalidate();
    return;
  }
  CLabelUI::DoEvent(event);
}

void CRollTextUI::PaintText(os::HDC dc) {
  FillDefaultColours();
  const std::uint32_t colour = IsEnabled() ? text_colour_ : disabled_text_colour_;
  const CUIString text = GetText();
  if (text.IsEmpty()) return;
  os::RECT rc = TextRect();
  unsigned style = os::DT_EDITCONTROL | os::DT_WORDBREAK;
  const bool measure = text_length_ == 0;
  if (measure) {
    style |= os::DT_CALCRECT;
    if (Horizontal()) {
      // Lengthening the rect by 10000 along the roll gives the measure room far beyond the area in
      // that direction.
      rc.right += 10000;
    } else {
      rc.bottom += 10000;
    }
  } else if (Horizontal()) {
    const int w = rc.right - rc.left;
    // Leftwards, position 0 puts the text's start at the right edge, and 400 with width 100 and
    // length 300 puts its end at the left edge.
    rc.left += direction_ == kLeft ? w - scroll_pos_ : scroll_pos_ - w;
    rc.right = rc.left + text_length_;
  } else {
    const int h = rc.bottom - rc.top;
    rc.top += direction_ == kUp ? h - scroll_pos_ : scroll_pos_ - h;
    rc.bottom = rc.top + text_length_;
  }
  // The text travels beyond the control's edges: only its own area shows it.
  CRenderClip clip;
  CRenderClip::GenerateClip(dc, GetPaintRect(), clip);
  DrawLabelText(dc, rc, text.GetData(), colour, font_, style);
  // The length along the roll axis, taken from the rect that DT_CALCRECT filled in.
  if (measure) text_length_ = Horizontal() ? rc.right - rc.left : rc.bottom - rc.top;
}

}  // namespace DuiLib
