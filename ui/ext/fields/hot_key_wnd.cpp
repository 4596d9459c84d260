/*
 * Implements the native hot-key window of a CHotKeyUI, and the helpers that turn a key code and
 * modifier flags into readable names. Init creates the window at CalPos as a child of the field's
 * paint window and loads the field's value. Each EN_CHANGE, reflected back as OCM_COMMAND, goes
 * through OnEditChanged into the field and out as a "textchanged" notification. Loss of focus
 * posts WM_CLOSE, and OnFinalMessage unlinks the field and deletes the object. The window paints
 * itself from the field's value and colours.
 */
#include "ui/ext/fields/hot_key_wnd.h"

#include <algorithm>

#include "os/gui/controls/edit_defs.h"
#include "os/gui/controls/hotkey_defs.h"
#include "os/gui/raster/dc.h"
#include "os/gui/raster/draw.h"
#include "os/gui/raster/objects.h"
#include "os/gui/text/text_out.h"
#include "os/gui/window/key_names.h"
#include "os/gui/window/window_api.h"
#include "ui/core/paint_manager.h"

namespace DuiLib {
namespace {

constexpr os::DWORD kStyle = os::WS_CHILD | 0x80;
constexpr wchar_t kNone[] = L"\u65E0";

// Swaps the red and blue bytes and drops alpha, so ARGB 0xFF112233 becomes COLORREF 0x332211.
os::COLORREF ToColorRef(std::uint32_t argb) { return ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16); }

}  // namespace

CUIString CHotKeyWnd::GetKeyName(unsigned virtual_key) {
  // The name comes from the scan code in the current thread's keyboard layout, so it follows that
  // layout's language.
  unsigned scan = os::MapVirtualKeyExW(virtual_key, os::MAPVK_VK_TO_VSC, os::GetKeyboardLayout(0));
  switch (static_cast<int>(virtual_key)) {
    case os::VK_PRIOR:
    case os::VK_NEXT:
    case os::VK_END:
    case os::VK_HOME:
    case os::VK_LEFT:
    case os::VK_UP:
    case os::VK_RIGHT:
    case os::VK_DOWN:
    case os::VK_INSERT:
    case os::VK_DELETE:
      // These keys share scan codes with the numeric keypad. After the shift by 16 below, 0x100
      // becomes the extended-key bit, so the name is that of the navigation key and not the keypad
      // key.
      scan |= 0x100;
      break;
    default:
      break;
  }
  wchar_t name[260] = {};
  // The scan code goes in bits 16 and up of the key's lParam form. A name longer than the buffer
  // is cut to fit, and on failure the buffer stays empty.
  os::GetKeyNameTextW(static_cast<os::LONG>(scan << 16), name, 260);
  return CUIString(name);
}

CUIString CHotKeyWnd::GetHotKeyName(std::uint16_t virtual_key, std::uint16_t modifiers) {
  CUIString text;
  // Only no key and no modifiers together give an empty string; a key alone is just its own name.
  if (virtual_key == 0 && modifiers == 0) return text;
  // The order is always Ctrl, Shift, Alt, whatever the bit order. For example, flags 3 give the
  // Ctrl name, " + ", the Shift name, " + ", then the key's name.
  if (modifiers & os::HOTKEYF_CONTROL) {
    text += GetKeyName(os::VK_CONTROL);
    text += L" + ";
  }
  if (modifiers & os::HOTKEYF_SHIFT) {
    text += GetKeyName(os::VK_SHIFT);
    text += L" + ";
  }
  if (modifiers & os::HOTKEYF_ALT) {
    text += GetKeyName(os::VK_MENU);
    text += L" + ";
  }
  text += GetKeyName(virtual_key);
  return text;
}

os::RECT CHotKeyWnd::CalPos() const {
  if (!owner_) return {};
  const os::RECT pos = owner_->GetPos();
  const os::RECT pad = owner_->GetTextPadding();
  os::RECT rc{pos.left + pad.left, pos.top + pad.top, pos.right - pad.right, pos.bottom - pad.bottom};
  CPaintManagerUI* manager = owner_->GetManager();
  const FontInfo* font = manager ? manager->GetFontInfo(owner_->GetFont()) : nullptr;
  const int h = font ? static_cast<int>(font->tm.tmHeight) : 0;
  // Only a font shorter than the area shrinks it. For example, an area 30 high with a 16-pixel
  // font moves the top down by 7 and keeps 16. A taller font, or no font, keeps the whole area.
  if (h > 0 && h < rc.bottom - rc.top) {
    rc.top += (rc.bottom - rc.top - h) / 2;
    rc.bottom = rc.top + h;
  }
  return rc;
}

void CHotKeyWnd::Init(CHotKeyUI* owner) {
  owner_ = owner;
  if (!owner_) return;
  CPaintManagerUI* manager = owner_->GetManager();
  const os::RECT rc = CalPos();
  if (manager && manager->GetPaintWindow()) Create(manager->GetPaintWindow(), nullptr, kStyle, 0, rc);
  if (!hwnd_) {
    // No window, so no final message: the owner edits nothing.
    owner_->native_ = nullptr;
    delete this;
    return;
  }
  SendMessage(os::WM_SETFONT, reinterpret_cast<os::WPARAM>(manager->GetFont(owner_->GetFont())), 1);
  // Same packing as SetHotKey: modifiers in the high byte, key in the low byte.
  SendMessage(os::HKM_SETHOTKEY, static_cast<os::WPARAM>((owner_->modifiers_ << 8 | owner_->virtual_key_) & 0xFFFF));
  // The label's SetText is called directly, so the text is not written back into this window.
  owner_->CLabelUI::SetText(GetHotKeyName(owner_->virtual_key_, owner_->modifiers_).GetData());
  os::EnableWindow(hwnd_, owner_->IsEnabled());
  os::ShowWindow(hwnd_, os::SW_SHOWNOACTIVATE);
  os::SetFocus(hwnd_);
  // Until here, OnEditChanged ignores the change notifications caused by loading the value above.
  initialised_ = true;
}

void CHotKeyWnd::Detach() {
  owner_ = nullptr;
  if (!hwnd_) return;
  os::ShowWindow(hwnd_, os::SW_HIDE);
  PostMessage(os::WM_CLOSE);
}

void CHotKeyWnd::OnFinalMessage(os::HWND /*hwnd*/) {
  if (owner_) {
    owner_->Invalidate();
    owner_->native_ = nullptr;
    owner_ = nullptr;
  }
  delete this;
}

void CHotKeyWnd::OnEditChanged() {
  if (!initialised_ || !owner_) return;
  // The key comes in the low byte and the modifiers in the next byte. For example, 0x0641 gives
  // key 0x41 with flags 6.
  const auto value = static_cast<std::uint16_t>(SendMessage(os::HKM_GETHOTKEY));
  owner_->virtual_key_ = value & 0xFF;
  owner_->modifiers_ = value >> 8 & 0xFF;
  // Key 0 means cleared: the text becomes kNone and any modifiers still held are dropped.
  if (owner_->virtual_key_ != 0) {
    owner_->CLabelUI::SetText(GetHotKeyName(owner_->virtual_key_, owner_->modifiers_).GetData());
  } else {
    owner_->CLabelUI::SetText(kNone);
    owner_->modifiers_ = 0;
  }
  owner_->Invalidate();
  if (CPaintManagerUI* manager = owner_->GetManager()) manager->SendNotify(owner_, L"textchanged");
}

void CHotKeyWnd::Paint() {
  os::PAINTSTRUCT ps;
  os::HDC dc = os::BeginPaint(hwnd_, &ps);
  if (dc && owner_) {
    os::RECT rc{};
    os::GetClientRect(hwnd_, &rc);
    os::SetBkMode(dc, os::TRANSPARENT);
    os::SetTextColor(dc, ToColorRef(owner_->GetTextColor()));
    os::HBRUSH brush = os::CreateSolidBrush(ToColorRef(owner_->GetNativeBkColor()));
    os::FillRect(dc, &rc, brush);
    os::DeleteObject(brush);
    const auto font = reinterpret_cast<os::HFONT>(SendMessage(os::WM_GETFONT));
    os::HGDIOBJ old = font ? os::SelectObject(dc, font) : nullptr;
    // The names are built from the field's stored value, not from the control's own text.
    const CUIString text = GetHotKeyName(owner_->virtual_key_, owner_->modifiers_);
    os::DrawTextW(dc, text.GetData(), -1, &rc, os::DT_SINGLELINE | os::DT_NOPREFIX | os::DT_END_ELLIPSIS);
    if (old) os::SelectObject(dc, old);
  }
  // EndPaint runs only while the window still exists.
  if (os::IsWindow(hwnd_)) os::EndPaint(hwnd_, &ps);
}

os::LRESULT CHotKeyWnd::HandleMessage(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) {
  switch (msg) {
    case os::WM_KILLFOCUS: {
      // The base handles the focus loss first. The close is posted, so the window ends after this
      // message has returned, not inside it.
      const os::LRESULT result = CWindowWnd::HandleMessage(msg, wParam, lParam);
      PostMessage(os::WM_CLOSE);
      return result;
    }
    case os::WM_PAINT:
      Paint();
      return 0;
    case os::WM_KEYDOWN:
      // Return is swallowed and announced to the field; the value stays as it was.
      if (wParam == static_cast<os::WPARAM>(os::VK_RETURN)) {
        if (owner_ && owner_->GetManager()) owner_->GetManager()->SendNotify(owner_, L"return");
        return 0;
      }
      break;
    case OCM_COMMAND: {
      const os::WORD code = os::HIWORD(wParam);
      if (code == os::EN_CHANGE) {
        OnEditChanged();
      } else if (code == os::EN_UPDATE) {
        // Repaints without erasing, since Paint fills the whole background itself.
        os::InvalidateRect(hwnd_, nullptr, 0);
      }
      return 0;
    }
    // Both messages return 0 without default handling. For WM_NCCALCSIZE this leaves the whole
    // window as client area.
    case os::WM_NCCALCSIZE:
    case os::WM_NCACTIVATE:
      return 0;
    default:
      break;
  }
  return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

}  // namespace DuiLib
