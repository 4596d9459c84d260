/*
 * Implements the progress bar control on top of the label. The setters store the range, the value
 * and the orientation, and repaint only when something changes. Before drawing, either paint
 * method first repairs the range in the fields. It then asks the geometry helpers for the filled
 * rectangle (colour fill) or the filled extent (fore image). When show text is on, each accepted
 * value change rewrites the label text as the percentage.
 */
#include "ui/controls/progress.h"

#include "os/gui/text/text_out.h"
#include "ui/base/attribute_values.h"
#include "ui/controls/progress_geometry.h"
#include "ui/core/paint_manager.h"
#include "ui/render/render_engine.h"

namespace DuiLib {

CProgressUI::CProgressUI() {
  // Percentage text is centred on one line. The height of 12 is stored unscaled, like every fixed
  // size.
  text_style_ = os::DT_CENTER | os::DT_SINGLELINE;
  SetFixedHeight(12);
}
CProgressUI::~CProgressUI() = default;

CControlUI* CProgressUI::Create() { return new CProgressUI; }

const wchar_t* CProgressUI::GetClass() const { return L"ProgressUI"; }

void* CProgressUI::GetInterface(const wchar_t* name) {
  // Answers only "Progress" itself and leaves every other name to the label's chain.
  if (IsAttributeName(name, L"Progress")) return this;
  return CLabelUI::GetInterface(name);
}

void CProgressUI::SetHorizontal(bool v) {
  if (horizontal_ == v) return;
  horizontal_ = v;
  Invalidate();
}

void CProgressUI::SetStretchForeImage(bool v) {
  if (stretch_fore_ == v) return;
  stretch_fore_ = v;
  Invalidate();
}

void CProgressUI::SetMinValue(int v) {
  min_ = v;
  Invalidate();
}

void CProgressUI::SetMaxValue(int v) {
  max_ = v;
  Invalidate();
}

void CProgressUI::SetValue(int v) {
  // The check uses the range as it stands now. With min 0 and max 100, SetValue(150) is dropped
  // and the old value stays.
  if (v == value_ || v < min_ || v > max_) return;
  value_ = v;
  Invalidate();
  UpdateText();
}

void CProgressUI::SetShowText(bool v) {
  if (show_text_ == v) return;
  show_text_ = v;
  // Turning the text off clears it. Turning it on leaves the text alone until the next UpdateText.
  if (!v) SetText(L"");
}

void CProgressUI::UpdateText() {
  if (!show_text_) return;
  // The helper repairs a broken range on its own copy, so the text matches what painting draws.
  SetText(ProgressPercentText({min_, max_, value_}).GetData());
}

void CProgressUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  auto is = [name](const wchar_t* n) { return IsAttributeName(name, n); };
  // "value" goes through SetValue, so it is checked against the min and max applied so far. With
  // the default max of 100, value '150' is ignored unless max was set first.
  if (is(L"hor"))
    SetHorizontal(IsTrueValue(value));
  else if (is(L"min"))
    SetMinValue(ParseIntValue(value));
  else if (is(L"max"))
    SetMaxValue(ParseIntValue(value));
  else if (is(L"value"))
    SetValue(ParseIntValue(value));
  else if (is(L"isstretchfore"))
    SetStretchForeImage(IsTrueValue(value));
  else if (is(L"showtext"))
    SetShowText(IsTrueValue(value));
  else
    CLabelUI::SetAttribute(name, value);
}

void CProgressUI::Normalize() {
  // The repaired max and value are written back, so after the first paint the getters report them.
  // Min is never changed.
  const ProgressRange r = NormalizeProgress({min_, max_, value_});
  max_ = r.max;
  value_ = r.value;
}

void CProgressUI::PaintForeColor(os::HDC dc) {
  // A colour of 0 means no fill colour, and nothing is drawn.
  if (fore_color_ == 0) return;
  Normalize();
  CRenderEngine::DrawColor(dc, ProgressFillRect(pos_, {min_, max_, value_}, horizontal_), GetAdjustColor(fore_color_));
}

void CProgressUI::PaintForeImage(os::HDC dc) {
  // Normalising first keeps max above min, so the extent's division by max - min never divides by
  // zero.
  Normalize();
  const int width = pos_.right - pos_.left;
  const int height = pos_.bottom - pos_.top;
  const ProgressExtent e = ProgressImageExtent(width, height, {min_, max_, value_}, horizontal_);
  if (fore_image_.IsEmpty()) return;
  // The extent is in device pixels. Dividing by the scale percent (100 without a manager) turns it
  // back into 100 % units, e.g. at 150 % a 75 px fill gives a = 50.
  const int scale = manager_ ? manager_->GetDPIObj()->GetScale() : 100;
  const int a = MulDiv(e.w, 100, scale);
  const int b = MulDiv(height - e.v, 100, scale);
  // For a vertical bar, y is the unfilled top part and b the filled part below it, so the image
  // occupies the bottom of the bar.
  const int y = MulDiv(e.v, 100, scale);
  // With stretch, only dest is given, so the whole image is fitted into the filled part. Otherwise
  // source equals dest, so the image is cut at the fill edge instead.
  if (stretch_fore_)
    fore_modifier_.Format(L"dest='%d,%d,%d,%d'", 0, y, a, y + b);
  else
    fore_modifier_.Format(L"dest='%d,%d,%d,%d' source='%d,%d,%d,%d'", 0, y, a, y + b, 0, y, a, y + b);
  DrawImage(dc, fore_image_.GetData(), fore_modifier_.GetData());
}

}  // namespace DuiLib
