/*
 * Edits four octets kept in octets_ and draws them itself, with no native window, mirroring them
 * as "a.b.c.d" text through UpdateIP after each change. DoEvent turns clicks, keys and the wheel
 * into an active field (active_) and calls the helpers. Typed digits gather in typed_, and
 * CharToInt rewrites the active octet from them; MoveTo commits and clears them before the field
 * changes. PaintText lays dots and numbers out by quarters of the text rectangle.
 */
#include "ui/ext/fields/ip_address_ex.h"

#include <cwchar>

#include "os/gui/text/text_out.h"
#include "os/gui/window/defs.h"
#include "ui/core/paint_manager.h"
#include "ui/render/render_engine.h"

namespace DuiLib {
namespace {

constexpr std::uint32_t kActiveBackground = 0xFF3399FF;
constexpr std::uint32_t kActiveText = 0xFFFFFFFF;

// The digit of a key: '0' to '9', or the numeric pad's digits; 0 for none.
wchar_t DigitOf(int vk) {
  if (vk >= '0' && vk <= '9') return static_cast<wchar_t>(vk);
  // VK_NUMPAD7 gives '7'.
  if (vk >= os::VK_NUMPAD0 && vk <= os::VK_NUMPAD9) return static_cast<wchar_t>(L'0' + (vk - os::VK_NUMPAD0));
  return 0;
}

}  // namespace

CIPAddressExUI::CIPAddressExUI() {
  SetReadOnly(true);
  UpdateIP();
}
CIPAddressExUI::~CIPAddressExUI() = default;

CControlUI* CIPAddressExUI::Create() { return new CIPAddressExUI; }

const wchar_t* CIPAddressExUI::GetClass() const { return L"IPAddressExUI"; }

void* CIPAddressExUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"IPAddress") == 0) return static_cast<CIPAddressExUI*>(this);
  return CEditUI::GetInterface(name);
}

void CIPAddressExUI::UpdateIP() {
  CUIString text;
  text.Format(L"%d.%d.%d.%d", octets_[0], octets_[1], octets_[2], octets_[3]);
  SetText(text.GetData());
}

void CIPAddressExUI::CharToInt() {
  int value = 0;
  for (wchar_t c : typed_.view()) {
    // Non-digits are skipped, and the digits build the value left to right, stopping at 255: "30"
    // gives 30 and "300" gives 255.
    if (c < L'0' || c > L'9') continue;
    value = value * 10 + (c - L'0');
    if (value > 255) {
      value = 255;
      break;
    }
  }
  if (active_ >= 1 && active_ <= 4) octets_[active_ - 1] = value < 1 ? 0 : value;
  UpdateIP();
}

void CIPAddressExUI::IncreaseNum() {
  if (active_ >= 1 && active_ <= 4 && octets_[active_ - 1] < 255) ++octets_[active_ - 1];
  UpdateIP();
}

void CIPAddressExUI::DecreaseNum() {
  if (active_ >= 1 && active_ <= 4 && octets_[active_ - 1] > 0) --octets_[active_ - 1];
  UpdateIP();
}

void CIPAddressExUI::InputDigit(wchar_t digit) {
  last_digit_ = digit;
  typed_ += digit;
  CharToInt();
  // The third digit moves on to the next octet, except in the fourth, where further digits keep
  // adding to typed_: "1234" there gives 255.
  if (typed_.GetLength() >= 3 && active_ < 4) {
    ++active_;
    typed_.Empty();
  }
}

void CIPAddressExUI::MoveTo(int field) {
  // Digits still typed are committed before the field changes, and the new field starts with none.
  if (!typed_.IsEmpty()) CharToInt();
  typed_.Empty();
  active_ = field;
  Invalidate();
}

void CIPAddressExUI::DoEvent(UiEvent& event) {
  const bool enabled = IsEnabled();
  switch (event.Type) {
    case UIEVENT_KILLFOCUS:
      if (enabled) {
        active_ = 0;
        Invalidate();
      }
      break;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_RBUTTONDOWN:
    case UIEVENT_DBLCLICK: {
      if (!enabled) return;
      typed_.Empty();
      const int q = (pos_.right - pos_.left) / 4;
      const int x = event.ptMouse.x - pos_.left;
      // The quarter under the mouse: with a width of 100, q is 25, so x = 25 picks 1, x = 30 picks
      // 2 and x = 80 picks 4; points left of the control pick 1.
      active_ = x <= q ? 1 : x <= 2 * q ? 2 : x <= 3 * q ? 3 : 4;
      UpdateIP();
      break;
    }
    case UIEVENT_SCROLLWHEEL: {
      if (!enabled) return;
      const int notch = static_cast<int>(event.wParam & 0xFFFF);
      // A low word of 1 steps the active octet down and 0 steps it up; any other value changes
      // nothing.
      if (notch == 1) {
        DecreaseNum();
      } else if (notch == 0) {
        IncreaseNum();
      }
      break;
    }
    case UIEVENT_KEYDOWN: {
      if (!enabled) return;
      const int vk = static_cast<int>(event.chKey);
      if (vk == os::VK_DELETE || vk == os::VK_BACK) {
        // Back and Delete zero the active octet and drop the typed digits before any digit test
        // below.
        if (active_ >= 1 && active_ <= 4) octets_[active_ - 1] = 0;
        typed_.Empty();
        UpdateIP();
      }
      if (active_ != 0) {
        if (const wchar_t digit = DigitOf(vk)) InputDigit(digit);
      }
      if (vk == os::VK_LEFT && active_ >= 2) {
        MoveTo(active_ - 1);
      } else if ((vk == os::VK_RIGHT || vk == os::VK_DECIMAL || vk == os::VK_OEM_PERIOD) && active_ <= 3) {
        MoveTo(active_ + 1);
      } else if (vk == os::VK_UP) {
        IncreaseNum();
      } else if (vk == os::VK_DOWN) {
        DecreaseNum();
      }
      break;
    }
    default:
      break;
  }
  // Every event then goes to CLabelUI::DoEvent, not to CEditUI's.
  CLabelUI::DoEvent(event);
}

void CIPAddressExUI::PaintText(os::HDC dc) {
  FillDefaultColours();
  if (GetText().IsEmpty() || !manager_) return;
  const os::RECT rc{pos_.left + text_padding_.left, pos_.top + text_padding_.top, pos_.right - text_padding_.right,
                    pos_.bottom - text_padding_.bottom};
  const std::uint32_t colour = IsEnabled() ? text_colour_ : disabled_text_colour_;
  const unsigned style = text_style_ | os::DT_SINGLELINE | os::DT_NOCLIP;
  // With a width of 200, q is 50 and e is 25: dots start 50, 100 and 150 past the left edge, and
  // numbers start at 25, 75, 125 and 175.
  const int q = (rc.right - rc.left) / 4;
  const int e = (rc.right - rc.left) / 8;
  for (int k = 1; k <= 3; ++k) {
    os::RECT dot{rc.left + k * q, rc.top, rc.right, rc.bottom};
    CRenderEngine::DrawText(dc, manager_, dot, L".", colour, font_, style);
  }
  if (active_ == 0 && octets_[0] == 0 && octets_[1] == 0 && octets_[2] == 0 && octets_[3] == 0) return;
  for (int k = 1; k <= 4; ++k) {
    CUIString number;
    number.Format(L"%d", octets_[k - 1]);
    os::RECT cell{rc.left + e + (k - 1) * q, rc.top, rc.right, rc.bottom};
    if (k == active_ && IsEnabled()) {
      os::RECT extent = cell;
      // DT_CALCRECT only measures the number into extent, so the highlight is filled to the text's
      // size before the number is drawn over it.
      CRenderEngine::DrawText(dc, manager_, extent, number.GetData(), kActiveText, font_, style | os::DT_CALCRECT);
      CRenderEngine::DrawColor(dc, extent, kActiveBackground);
      CRenderEngine::DrawText(dc, manager_, cell, number.GetData(), kActiveText, font_, style);
    } else {
      CRenderEngine::DrawText(dc, manager_, cell, number.GetData(), colour, font_, style);
    }
  }
}

}  // namespace DuiLib
