/*
 * Implements popup menus as entries of a process-wide table keyed by handle value, each holding a
 * vector of items. TrackPopupMenu measures the items with the default GUI font and places a window
 * of a lazily registered class inside the work area. It hangs a stack-held Shown record on that
 * window as a property and runs its own GetMessage loop: key and mouse messages move the hot item
 * and make the choice, and everything else is dispatched. The window is destroyed before
 * TrackPopupMenu returns, so the property never outlives the record; the choice is then posted to
 * the owner or returned, as the flags say.
 */
#include "os/gui/menu/popup_menu.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "os/gui/raster/dc.h"
#include "os/gui/raster/draw.h"
#include "os/gui/raster/objects.h"
#include "os/gui/text/text_out.h"
#include "os/gui/window/system_classes.h"
#include "os/gui/window/window_api.h"

namespace os {
namespace {

constexpr wchar_t kMenuClass[] = L"#32768";
constexpr wchar_t kStateProp[] = L"KelvarsMenuState";
// Layout in pixels: the heights of item and separator rows, and the text insets from the left and
// right edges.
constexpr int kItemHeight = 22;
constexpr int kSeparatorHeight = 9;
constexpr int kTextLeft = 28;
constexpr int kTextRight = 24;
constexpr COLORREF kBack = RGB(0xF2, 0xF2, 0xF2);
constexpr COLORREF kFrame = RGB(0xA0, 0xA0, 0xA0);
constexpr COLORREF kText = RGB(0x00, 0x00, 0x00);
constexpr COLORREF kGrayText = RGB(0x6D, 0x6D, 0x6D);
constexpr COLORREF kHot = RGB(0x91, 0xC9, 0xF7);

// flags holds the MF_ bits given to AppendMenuW; id is the command reported when the item is
// chosen.
struct Item {
  UINT flags = 0;
  std::uintptr_t id = 0;
  std::wstring text;
};

struct Menu {
  std::vector<Item> items;
};

// A function-local static, so the table exists on first use; it is not locked.
std::map<std::uintptr_t, std::unique_ptr<Menu>>& Menus() {
  static std::map<std::uintptr_t, std::unique_ptr<Menu>> menus;
  return menus;
}

// Unknown or destroyed handles give null, which each public function treats as failure.
Menu* MenuOf(HMENU handle) {
  auto it = Menus().find(reinterpret_cast<std::uintptr_t>(handle));
  return it == Menus().end() ? nullptr : it->second.get();
}

bool Choosable(const Item& item) { return !(item.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)); }

// What the menu window shows.
struct Shown {
  HMENU handle = nullptr;
  Menu* menu = nullptr;
  // The index of the highlighted item, -1 for none; set_hot repaints only when it changes.
  int hot = -1;
  int width = 0;
};

// Rows start at y 1, below the frame pixel, and are summed one by one. For an item, a separator
// and an item, index 2 starts at 1 + 22 + 9 = 32.
int ItemTop(const Menu& menu, int index) {
  int y = 1;
  for (int i = 0; i < index; ++i) y += (menu.items[i].flags & MF_SEPARATOR) ? kSeparatorHeight : kItemHeight;
  return y;
}

// Returns the row holding y, separators included, or -1 above or below all rows.
int ItemAt(const Menu& menu, int y) {
  for (int i = 0; i < static_cast<int>(menu.items.size()); ++i) {
    const int top = ItemTop(menu, i);
    const int h = (menu.items[i].flags & MF_SEPARATOR) ? kSeparatorHeight : kItemHeight;
    if (y >= top && y < top + h) return i;
  }
  return -1;
}

void Fill(HDC dc, RECT r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void Paint(HWND hwnd, const Shown& st) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  RECT client{};
  GetClientRect(hwnd, &client);
  Fill(dc, client, kFrame);
  Fill(dc, {1, 1, client.right - 1, client.bottom - 1}, kBack);
  HGDIOBJ old_font = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  for (int i = 0; i < static_cast<int>(st.menu->items.size()); ++i) {
    const Item& item = st.menu->items[i];
    const int top = ItemTop(*st.menu, i);
    if (item.flags & MF_SEPARATOR) {
      Fill(dc, {kTextLeft - 4, top + kSeparatorHeight / 2, client.right - 4, top + kSeparatorHeight / 2 + 1}, kFrame);
      continue;
    }
    if (i == st.hot && Choosable(item)) Fill(dc, {2, top, client.right - 2, top + kItemHeight}, kHot);
    SetTextColor(dc, (item.flags & MF_GRAYED) ? kGrayText : kText);
    RECT text{kTextLeft, top, client.right - kTextRight, top + kItemHeight};
    DrawTextW(dc, item.text.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  }
  SelectObject(dc, old_font);
  EndPaint(hwnd, &ps);
}

LRESULT MenuWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The property is absent until TrackPopupMenu sets it, so an earlier WM_PAINT goes to
  // DefWindowProcW.
  auto* st = static_cast<Shown*>(GetPropW(hwnd, kStateProp));
  switch (msg) {
    case WM_PAINT:
      if (st) {
        Paint(hwnd, *st);
        return 0;
      }
      break;
    case WM_MOUSEACTIVATE:
      return 3;  // MA_NOACTIVATE
    case MN_GETHMENU:
      return st ? reinterpret_cast<LRESULT>(st->handle) : 0;
    case WM_NCDESTROY:
      // Removing the property here leaves no pointer to the stack-held Shown once the window is
      // gone.
      RemovePropW(hwnd, kStateProp);
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Registered on first use (and again after the window system was reset).
void RegisterMenuClass() {
  WNDCLASSEXW existing;
  // Checking first makes repeated calls cheap and keeps the class from being registered twice.
  if (GetClassInfoExW(nullptr, kMenuClass, &existing)) return;
  WNDCLASSEXW wc;
  wc.lpfnWndProc = MenuWindowProc;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kMenuClass;
  gui::RegisterSystemClass(wc);
}

// Measures each text with DT_CALCRECT on a memory DC in the font Paint uses. The width adds both
// text insets; the height is where the rows end plus the bottom frame pixel.
SIZE MeasureMenu(const Menu& menu) {
  int width = 0;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  for (const Item& item : menu.items) {
    if (item.flags & MF_SEPARATOR) continue;
    RECT r{0, 0, 0, 0};
    DrawTextW(dc, item.text.c_str(), -1, &r, DT_SINGLELINE | DT_CALCRECT);
    width = std::max(width, static_cast<int>(r.right));
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  return {kTextLeft + width + kTextRight, ItemTop(menu, static_cast<int>(menu.items.size())) + 1};
}

// Message-range tests; TrackPopupMenu handles every message in these ranges itself and never
// dispatches it.
bool IsMouse(UINT msg) { return msg >= WM_MOUSEMOVE && msg <= 0x020D; }
bool IsKey(UINT msg) { return msg >= WM_KEYDOWN && msg <= 0x0109; }

// Steps from from by step with wraparound, trying each item once, and gives -1 when nothing is
// choosable. With 5 items, from 0 and step -1, the first candidate is ((0 - 1) % 5 + 5) % 5 = 4.
int NextChoosable(const Menu& menu, int from, int step) {
  const int n = static_cast<int>(menu.items.size());
  for (int k = 1; k <= n; ++k) {
    const int i = ((from + step * k) % n + n) % n;
    if (Choosable(menu.items[i])) return i;
  }
  return -1;
}

}  // namespace

// Handles are counter values growing by 4, so they are non-null and never reused; the counter is
// not synchronised.
HMENU CreatePopupMenu() {
  static std::uintptr_t next = 0x4D000;
  next += 4;
  Menus()[next] = std::make_unique<Menu>();
  return reinterpret_cast<HMENU>(next);
}

BOOL DestroyMenu(HMENU menu) { return Menus().erase(reinterpret_cast<std::uintptr_t>(menu)) ? TRUE : FALSE; }

BOOL AppendMenuW(HMENU handle, UINT flags, std::uintptr_t id, const wchar_t* text) {
  Menu* menu = MenuOf(handle);
  if (!menu) return FALSE;
  // Separators and a null text store an empty string.
  menu->items.push_back({flags, id, (flags & MF_SEPARATOR) || !text ? std::wstring() : std::wstring(text)});
  return TRUE;
}

int GetMenuItemCount(HMENU handle) {
  const Menu* menu = MenuOf(handle);
  return menu ? static_cast<int>(menu->items.size()) : -1;
}

UINT GetMenuState(HMENU handle, UINT item, UINT flags) {
  const Menu* menu = MenuOf(handle);
  if (!menu) return static_cast<UINT>(-1);
  // By position, separators count; by command, they are skipped and the first item with that id
  // answers.
  if (flags & MF_BYPOSITION) return item < menu->items.size() ? menu->items[item].flags : static_cast<UINT>(-1);
  for (const Item& i : menu->items)
    if (!(i.flags & MF_SEPARATOR) && i.id == item) return i.flags;
  return static_cast<UINT>(-1);
}

// The reserved and rectangle arguments are ignored.
BOOL TrackPopupMenu(HMENU handle, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  Menu* menu = MenuOf(handle);
  if (!menu || menu->items.empty() || !IsWindow(owner)) return FALSE;
  RegisterMenuClass();
  const SIZE size = MeasureMenu(*menu);
  MONITORINFO info;
  GetMonitorInfoW(MonitorFromPoint({x, y}, MONITOR_DEFAULTTONEAREST), &info);
  const RECT& work = info.rcWork;
  // Flips by the whole menu size where it would cross the right or bottom edge, then clamps to the
  // top-left: x 1900, width 150 and a work area ending at 1920 give x 1750.
  if (x + size.cx > work.right) x -= size.cx;
  if (y + size.cy > work.bottom) y -= size.cy;
  x = std::max(x, static_cast<int>(work.left));
  y = std::max(y, static_cast<int>(work.top));

  // st lives on this stack frame, and the window that points at it is destroyed before the
  // function returns.
  Shown st{handle, menu, -1, size.cx};
  HWND hwnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kMenuClass, L"", WS_POPUP, x, y,
                              size.cx, size.cy, owner, nullptr, nullptr, nullptr);
  if (!hwnd) return FALSE;
  SetPropW(hwnd, kStateProp, &st);
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  // Capture routes mouse messages here even outside the menu, which the test for a press outside
  // relies on.
  SetCapture(hwnd);

  const auto set_hot = [&](int hot) {
    if (hot == st.hot) return;
    st.hot = hot;
    InvalidateRect(hwnd, nullptr, FALSE);
  };
  std::uintptr_t chosen = 0;
  bool done = false;
  MSG msg;
  while (!done) {
    // WM_QUIT is posted again with the same exit code so the caller's own loop ends too.
    if (!GetMessageW(&msg, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (!IsWindow(owner) || !IsWindow(hwnd)) break;
    if (IsKey(msg.message)) {
      // Key-up and character messages are swallowed, so they reach neither the menu nor the owner.
      if (msg.message != WM_KEYDOWN) continue;
      switch (static_cast<int>(msg.wParam)) {
        case VK_ESCAPE:
          done = true;
          break;
        case VK_DOWN:
          // Down from no hot item starts at index 0; Up from none wraps to the last choosable
          // item.
          set_hot(NextChoosable(*menu, st.hot < 0 ? -1 : st.hot, 1));
          break;
        case VK_UP:
          set_hot(NextChoosable(*menu, st.hot < 0 ? 0 : st.hot, -1));
          break;
        case VK_RETURN:
          if (st.hot >= 0 && Choosable(menu->items[st.hot])) {
            chosen = menu->items[st.hot].id;
            done = true;
          }
          break;
        default:
          break;
      }
      continue;
    }
    if (IsMouse(msg.message)) {
      POINT pt{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
      // Positions meant for other windows are turned into menu client coordinates by way of screen
      // coordinates.
      if (msg.hwnd != hwnd) {
        ClientToScreen(msg.hwnd, &pt);
        ScreenToClient(hwnd, &pt);
      }
      const bool inside = pt.x >= 0 && pt.y >= 0 && pt.x < size.cx && pt.y < size.cy;
      const int index = inside ? ItemAt(*menu, pt.y) : -1;
      switch (msg.message) {
        case WM_MOUSEMOVE:
          set_hot(index);
          break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
          // A press inside waits for the release, which makes the choice; a press outside closes
          // the menu with nothing chosen.
          if (!inside) done = true;
          break;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
          // Right-button releases are ignored without TPM_RIGHTBUTTON.
          if (msg.message == WM_RBUTTONUP && !(flags & TPM_RIGHTBUTTON)) break;
          if (index >= 0 && Choosable(menu->items[index])) {
            chosen = menu->items[index].id;
            done = true;
          }
          break;
        default:
          break;
      }
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (GetCapture() == hwnd) ReleaseCapture();
  if (IsWindow(hwnd)) DestroyWindow(hwnd);
  // Nothing is posted with TPM_NONOTIFY or TPM_RETURNCMD, when the owner is gone, or for id 0,
  // since chosen 0 means nothing was picked.
  if (chosen && !(flags & (TPM_NONOTIFY | TPM_RETURNCMD)) && IsWindow(owner))
    PostMessageW(owner, WM_COMMAND, chosen, 0);
  // The id is narrowed to BOOL.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  return chosen ? TRUE : FALSE;
}

}  // namespace os
