/*
 * Draws a spinner of spokes. Init builds the angle and colour tables and starts the spin timer,
 * and each tick moves the starting index on and repaints. PaintBkImage draws one alpha line per
 * table entry from the inner to the outer radius. Spoke attributes take effect only at the next
 * Init, since the tables are built there.
 */
#include "ui/ext/painted/loading.h"

#include <algorithm>
#include <climits>
#include <cwchar>

#include "os/gui/raster/alpha_ops.h"
#include "ui/base/attribute_values.h"
#include "ui/core/paint_manager.h"
#include "ui/ext/painted/spinner_tables.h"

namespace DuiLib {
namespace {

// Decimal, "0x" hexadecimal or leading-zero octal, as the C library reads
// them; out of range is clamped.
int ParseAnyBase(const wchar_t* value) {
  if (!value) return 0;
  // Base 0 lets the prefix choose: "0x10" is 16, "010" is 8, "10" is 10; text that is not a number
  // gives 0.
  const long v = std::wcstol(value, nullptr, 0);
  return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

}  // namespace

CLoadingUI::CLoadingUI() = default;
CLoadingUI::~CLoadingUI() { StopTimer(); }

CControlUI* CLoadingUI::Create() { return new CLoadingUI; }

const wchar_t* CLoadingUI::GetClass() const { return L"Loading"; }

void* CLoadingUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"Loading") == 0) return static_cast<CLoadingUI*>(this);
  return CControlUI::GetInterface(name);
}

void CLoadingUI::StartTimer() {
  // The timer is set only when coming from the stopped state, so a second call does not set it
  // again.
  if (period_ > 0 && manager_ && stopped_) manager_->SetTimer(this, kSpinTimer, static_cast<os::UINT>(period_));
  stopped_ = false;
}

void CLoadingUI::StopTimer() {
  stopped_ = true;
  if (manager_) manager_->KillTimer(this, kSpinTimer);
}

void CLoadingUI::Init() {
  CControlUI::Init();
  // Below 0 is 0 and above kMaxSpokes is kMaxSpokes.
  const int spokes = std::clamp(spokes_, 0, kMaxSpokes);
  angles_ = SpinnerAngles(spokes);
  colours_ = SpinnerColours(colour_, true, spokes);
  index_ = 0;
  StartTimer();
}

void CLoadingUI::DoEvent(UiEvent& event) {
  if (event.Type == UIEVENT_TIMER && event.wParam == kSpinTimer) {
    // With empty tables the index stays put, so the modulo never divides by 0.
    if (!angles_.empty()) index_ = (index_ + 1) % static_cast<int>(angles_.size());
    Invalidate();
    return;
  }
  CControlUI::DoEvent(event);
}

void CLoadingUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  auto is = [name](const wchar_t* n) { return IsAttributeName(name, n); };
  if (is(L"style")) {
    style_ = ParseIntValue(value);
  } else if (is(L"time")) {
    period_ = ParseIntValue(value);
  } else if (is(L"spoke")) {
    spokes_ = ParseAnyBase(value);
  } else if (is(L"thickness")) {
    thickness_ = ParseAnyBase(value);
  } else if (is(L"outradius")) {
    outer_radius_ = ParseAnyBase(value);
  } else if (is(L"innerradius")) {
    inner_radius_ = ParseAnyBase(value);
  } else if (is(L"color")) {
    colour_ = ParseColourValue(value, true);
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

void CLoadingUI::PaintBkImage(os::HDC dc) {
  const std::size_t n = angles_.size();
  // Nothing is drawn without tables or when their sizes differ, so the loop below never reads past
  // either.
  if (n == 0 || colours_.size() != n) return;
  const SpinnerPoint centre{static_cast<float>(pos_.right - pos_.left) * 0.5f,
                            static_cast<float>(pos_.bottom - pos_.top) * 0.5f};
  for (std::size_t i = 0; i < n; ++i) {
    // Colour i goes to the spoke i after the index: with 10 spokes and index 3, colour 0 lands on
    // angle 3 and colour 9 on angle 2.
    const double angle = angles_[(static_cast<std::size_t>(index_) + i) % n];
    const SpinnerPoint from = SpinnerCoordinate(centre, static_cast<float>(inner_radius_), angle);
    const SpinnerPoint to = SpinnerCoordinate(centre, static_cast<float>(outer_radius_), angle);
    os::gdi::LineAlpha(dc, pos_.left + from.x, pos_.top + from.y, pos_.left + to.x, pos_.top + to.y, thickness_,
                       colours_[i], true);
  }
}

}  // namespace DuiLib
