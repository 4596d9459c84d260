/*
 * Keeps one key combination per field in window-property state, turns key presses into that value
 * and paints its name. The shared field helper answers font, erase and paint messages before this
 * class's own switch sees the rest. Key downs go through OnKeyDown, which reads the held modifiers
 * and changes the value through Set. Set is the one path here that both repaints and notifies the
 * parent, and it does so only when the value differs.
 */
#include "os/gui/controls/hotkey_window.h"

#include <memory>
#include <string>

#include "os/gui/controls/edit_defs.h"
#include "os/gui/controls/field_messages.h"
#include "os/gui/controls/hotkey_defs.h"
#include "os/gui/raster/dc.h"
#include "os/gui/raster/draw.h"
#include "os/gui/raster/objects.h"
#include "os/gui/text/text_out.h"
#include "os/gui/window/key_names.h"
#include "os/gui/window/window_api.h"

namespace os::gui {
namespace {

constexpr wchar_t kStateProp[] = L"KelvarsHotKeyState";

struct HotKeyState {
  BYTE code = 0;
  BYTE flags = 0;
  HFONT font = nullptr;
};

HotKeyState* StateOf(HWND hwnd) {
  if (auto* st = static_cast<HotKeyState*>(GetPropW(hwnd, kStateProp))) return st;
  if (!IsWindow(hwnd)) return nullptr;
  auto st = std::make_unique<HotKeyState>();
  if (!SetPropW(hwnd, kStateProp, st.get())) return nullptr;
  return st.release();
}

// GetKeyState reflects the modifiers as of the key message being handled.
BYTE HeldModifiers() {
  BYTE flags = 0;
  if (GetKeyState(VK_SHIFT) < 0) flags |= HOTKEYF_SHIFT;
  if (GetKeyState(VK_CONTROL) < 0) flags |= HOTKEYF_CONTROL;
  if (GetKeyState(VK_MENU) < 0) flags |= HOTKEYF_ALT;
  return flags;
}

std::wstring KeyName(UINT vk) {
  wchar_t buffer[64] = {};
  const UINT scan = MapVirtualKeyExW(vk, MAPVK_VK_TO_VSC, GetKeyboardLayout(0));
  // GetKeyNameTextW expects the scan code in bits 16 to 23 of its lParam, hence the shift.
  GetKeyNameTextW(static_cast<LONG>(scan << 16), buffer, 64);
  return buffer;
}

std::wstring Name(const HotKeyState& st) {
  // A cleared value shows no text. Modifiers are named in the order Ctrl, Shift, Alt before the
  // key; for example, CONTROL and ALT with a letter give the Ctrl name, " + ", the Alt name, " +
  // ", then the letter's name.
  if (st.code == 0 && st.flags == 0) return {};
  std::wstring text;
  if (st.flags & HOTKEYF_CONTROL) text += KeyName(VK_CONTROL) + L" + ";
  if (st.flags & HOTKEYF_SHIFT) text += KeyName(VK_SHIFT) + L" + ";
  if (st.flags & HOTKEYF_ALT) text += KeyName(VK_MENU) + L" + ";
  return text + KeyName(st.code);
}

void Notify(HWND hwnd) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  const auto id = static_cast<WORD>(GetWindowLongW(hwnd, GWL_ID));
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), reinterpret_cast<LPARAM>(hwnd));
}

void Set(HWND hwnd, HotKeyState& st, BYTE code, BYTE flags) {
  // Repeats of the same combination, such as auto-repeat, change nothing and send no EN_CHANGE.
  if (st.code == code && st.flags == flags) return;
  st.code = code;
  st.flags = flags;
  InvalidateRect(hwnd, nullptr, FALSE);
  Notify(hwnd);
}

bool OnKeyDown(HWND hwnd, HotKeyState& st, int vk) {
  // A modifier pressed alone is swallowed without changing the value.
  if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU) return true;
  const BYTE held = HeldModifiers();
  // Returning false lets Return, Tab and Escape reach DefWindowProcW. With any modifier held they
  // become the value like other keys, and so does Backspace.
  if (held == 0 && (vk == VK_RETURN || vk == VK_TAB || vk == VK_ESCAPE)) return false;
  if (held == 0 && vk == VK_BACK) {
    Set(hwnd, st, 0, 0);
  } else {
    Set(hwnd, st, static_cast<BYTE>(vk), held);
  }
  return true;
}

void Paint(HWND hwnd, HDC dc, const HotKeyState& st) {
  PaintFieldText(hwnd, dc, st.font, Name(st), DT_SINGLELINE | DT_NOPREFIX);
}

}  // namespace

LRESULT HotKeyWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCDESTROY) {
    delete static_cast<HotKeyState*>(RemovePropW(hwnd, kStateProp));
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  HotKeyState* st = StateOf(hwnd);
  if (!st) return DefWindowProcW(hwnd, msg, wParam, lParam);
  if (const auto answer =
          FieldCommonMessage(hwnd, msg, wParam, lParam, st->font, [&](HDC dc) { Paint(hwnd, dc, *st); })) {
    return *answer;
  }
  switch (msg) {
    case HKM_SETHOTKEY:
      // The low byte of wParam is the code and the next byte the flags. Unlike Set, this sends no
      // EN_CHANGE.
      st->code = static_cast<BYTE>(wParam & 0xFF);
      st->flags = static_cast<BYTE>(wParam >> 8 & 0xFF);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case HKM_GETHOTKEY:
      return static_cast<LRESULT>(st->code | st->flags << 8);
    case HKM_SETRULES:
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // Keys that OnKeyDown declines fall through to DefWindowProcW.
      if (OnKeyDown(hwnd, *st, static_cast<int>(wParam))) return 0;
      break;
    case WM_CHAR:
    case WM_SYSCHAR:
      // Characters made by the keys are dropped so that they reach no default handling.
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace os::gui
