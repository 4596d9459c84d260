/*
 * Implements the IP address control as a parent window holding four numbers and a child window
 * that takes the focus and forwards keyboard input to it. The parent keeps its state in a window
 * property: the numbers, which one is being typed and how many digits went into it. OnChar and
 * MoveOn change that state, and painting joins the numbers with " . ", centred. The child passes
 * key and character messages up. It reports a lasting loss of focus to the control's owner as
 * EN_KILLFOCUS.
 */
#include "os/gui/controls/ip_address_window.h"

#include <memory>
#include <string>

#include "os/gui/controls/edit_defs.h"
#include "os/gui/controls/field_messages.h"
#include "os/gui/controls/ip_address_defs.h"
#include "os/gui/raster/dc.h"
#include "os/gui/raster/draw.h"
#include "os/gui/raster/objects.h"
#include "os/gui/text/text_out.h"
#include "os/gui/window/window_api.h"

namespace os::gui {
namespace {

constexpr wchar_t kStateProp[] = L"KelvarsIpAddressState";
// Private message the child posts to itself from WM_KILLFOCUS.
constexpr UINT kFieldLostFocus = WM_USER + 1;

struct IpState {
  int numbers[4] = {-1, -1, -1, -1};  // -1: blank
  int current = 0;
  int typed = 0;  // digits typed into the current number
  HWND field = nullptr;
  HFONT font = nullptr;
};

IpState* StateOf(HWND hwnd) {
  if (auto* st = static_cast<IpState*>(GetPropW(hwnd, kStateProp))) return st;
  if (!IsWindow(hwnd)) return nullptr;
  auto st = std::make_unique<IpState>();
  if (!SetPropW(hwnd, kStateProp, st.get())) return nullptr;
  return st.release();
}

void MoveOn(IpState& st, int by) {
  const int next = st.current + by;
  // Moving before the first or past the fourth number does nothing, and the typed count is kept.
  if (next < 0 || next > 3) return;
  st.current = next;
  st.typed = 0;
}

void OnChar(HWND hwnd, IpState& st, wchar_t ch) {
  if (ch >= L'0' && ch <= L'9') {
    int& n = st.numbers[st.current];
    // The first digit typed into a number, or into a blank one, starts it afresh, and later digits
    // append. Typing 3, 0, 0 gives 3, then 30, then 300 clipped to 255, and the third digit moves
    // on to the next number.
    n = (st.typed == 0 || n < 0 ? 0 : n) * 10 + (ch - L'0');
    if (n > 255) n = 255;
    if (++st.typed >= 3) MoveOn(st, 1);
  } else if (ch == L'.' || ch == L' ') {
    MoveOn(st, 1);
  } else if (ch == L'\b') {
    int& n = st.numbers[st.current];
    // Backspace drops the last decimal digit, and a one-digit number becomes blank, e.g. 255, 25,
    // 2, blank. The typed count is reset only when the number became blank.
    n = n < 10 ? -1 : n / 10;
    st.typed = n < 0 ? 0 : st.typed;
  }
  InvalidateRect(hwnd, nullptr, FALSE);
}

std::wstring Text(const IpState& st) {
  std::wstring text;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) text += L" . ";
    if (st.numbers[i] >= 0) text += std::to_wstring(st.numbers[i]);
  }
  return text;
}

void Paint(HWND hwnd, HDC dc, const IpState& st) {
  PaintFieldText(hwnd, dc, st.font, Text(st), DT_SINGLELINE | DT_NOPREFIX | DT_CENTER);
}

}  // namespace

LRESULT IpAddressFieldProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND ip = GetParent(hwnd);
  switch (msg) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
      // Input goes to the control, which does the editing; without a parent it is swallowed.
      if (ip) return SendMessageW(ip, msg, wParam, lParam);
      return 0;
    case WM_KILLFOCUS:
      // Reported once the focus has moved, so that the report can tell
      // where it went.
      PostMessageW(hwnd, kFieldLostFocus, 0, 0);
      return 0;
    case kFieldLostFocus:
      // If the focus came back to the child before the posted message ran, nothing is reported.
      if (GetFocus() == hwnd) return 0;
      // The owner receives the control's own ID and handle, as though the control itself lost the
      // focus.
      if (HWND owner = ip ? GetParent(ip) : nullptr) {
        const auto id = static_cast<WORD>(GetWindowLongW(ip, GWL_ID));
        SendMessageW(owner, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(ip));
      }
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

LRESULT IpAddressWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCDESTROY) {
    delete static_cast<IpState*>(RemovePropW(hwnd, kStateProp));
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  IpState* st = StateOf(hwnd);
  if (!st) return DefWindowProcW(hwnd, msg, wParam, lParam);
  if (const auto answer =
          FieldCommonMessage(hwnd, msg, wParam, lParam, st->font, [&](HDC dc) { Paint(hwnd, dc, *st); })) {
    return *answer;
  }
  switch (msg) {
    case WM_CREATE:
      // The child is created with no size and only holds the focus.
      st->field = CreateWindowExW(0, L"KelvarsIPAddressField", L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hwnd, nullptr,
                                  nullptr, nullptr);
      return 0;
    case WM_SETFOCUS:
      // Focus given to the control is passed on to the child, which forwards typing back here.
      if (st->field) SetFocus(st->field);
      return 0;
    case IPM_CLEARADDRESS:
      for (int& n : st->numbers) n = -1;
      st->current = st->typed = 0;
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case IPM_SETADDRESS: {
      const auto address = static_cast<DWORD>(lParam);
      // The highest byte fills the first number; for example, 0xC0A80001 gives 192, 168, 0 and 1.
      for (int i = 0; i < 4; ++i) st->numbers[i] = static_cast<int>(address >> (24 - 8 * i) & 0xFF);
      st->current = st->typed = 0;
      InvalidateRect(hwnd, nullptr, FALSE);
      return 1;
    }
    case IPM_GETADDRESS: {
      DWORD address = 0;
      int filled = 0;
      for (int i = 0; i < 4; ++i) {
        if (st->numbers[i] >= 0) ++filled;
        // Blank numbers count as 0 in the address. The return value is how many numbers are not
        // blank, from 0 to 4.
        address |= static_cast<DWORD>(st->numbers[i] < 0 ? 0 : st->numbers[i]) << (24 - 8 * i);
      }
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = address;
      return filled;
    }
    case WM_CHAR:
      OnChar(hwnd, *st, static_cast<wchar_t>(wParam));
      return 0;
    case WM_KEYDOWN:
      // Left and Right move between the numbers and restart digit entry in the new one.
      if (wParam == static_cast<WPARAM>(VK_LEFT)) MoveOn(*st, -1);
      if (wParam == static_cast<WPARAM>(VK_RIGHT)) MoveOn(*st, 1);
      return 0;
    case WM_KEYUP:
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace os::gui
