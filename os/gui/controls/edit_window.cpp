/*
 * Implements the single-line edit window on top of EditText. A per-window EditState, kept in a
 * window property, holds the text model, font, margins, horizontal scroll and mouse-drag flag.
 * Keys, characters, mouse and EM_ messages change the model. Changed then brings the view up to
 * date after text edits, with notifications and a repaint; Moved does so after caret or selection
 * moves, with scroll and repaint only. Painting and hit testing both rebuild a Layout from
 * per-character extents in the edit's font, so drawing and clicking agree on where each boundary
 * lies.
 */
#include "os/gui/controls/edit_window.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "os/gui/controls/edit_clipboard.h"
#include "os/gui/controls/edit_defs.h"
#include "os/gui/controls/edit_text.h"
#include "os/gui/raster/dc.h"
#include "os/gui/raster/draw.h"
#include "os/gui/raster/objects.h"
#include "os/gui/raster/region.h"
#include "os/gui/text/fonts.h"
#include "os/gui/text/text_out.h"
#include "os/gui/window/window_api.h"

namespace os::gui {
namespace {

// Name of the window property that holds the EditState pointer; StateOf and the WM_NCDESTROY
// branch must use the same name.
constexpr wchar_t kStateProp[] = L"KelvarsEditState";
constexpr COLORREF kHighlight = RGB(0x00, 0x78, 0xD7);
constexpr COLORREF kHighlightText = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kGrayText = RGB(0x6D, 0x6D, 0x6D);

struct EditState {
  EditText text;
  HFONT font = nullptr;  // not owned (WM_SETFONT's sender keeps it)
  wchar_t password_char = L'*';
  // Set only through Changed for user edits; WM_SETTEXT clears it and EM_SETMODIFY sets it
  // directly.
  bool modified = false;
  int margin_left = 0;
  int margin_right = 0;
  int scroll = 0;          // pixels of the text scrolled out at the left
  bool selecting = false;  // the left button went down in the edit and is held
};

// The state lives in a window property from WM_NCCREATE to WM_NCDESTROY; a
// superclass that keeps WM_NCCREATE to itself gets it at the first message.
EditState* StateOf(HWND hwnd) {
  // A first call on a live window creates the state and later calls find it. If SetPropW fails,
  // the unique_ptr frees the new state and nullptr tells the window procedure to fall back to
  // DefWindowProcW.
  if (auto* st = static_cast<EditState*>(GetPropW(hwnd, kStateProp))) return st;
  if (!IsWindow(hwnd)) return nullptr;
  auto st = std::make_unique<EditState>();
  if (!SetPropW(hwnd, kStateProp, st.get())) return nullptr;
  return st.release();
}

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

// A memory DC with the edit's font selected, for measuring outside painting.
class MeasureDc {
 public:
  // A null font leaves the memory DC's default font and keeps old_ null, so the destructor
  // restores nothing.
  explicit MeasureDc(HFONT font) : dc_(CreateCompatibleDC(nullptr)) {
    if (dc_ && font) old_ = SelectObject(dc_, font);
  }
  ~MeasureDc() {
    if (old_) SelectObject(dc_, old_);
    if (dc_) DeleteDC(dc_);
  }
  MeasureDc(const MeasureDc&) = delete;
  MeasureDc& operator=(const MeasureDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
  HGDIOBJ old_ = nullptr;
};

// Where the shown characters go: boundary i of the shown text lies at
// origin + x[i] in client coordinates.
struct Layout {
  std::wstring shown;
  std::vector<int> x;
  int origin = 0;
  int height = 0;
  int room = 0;  // client width inside the margins
};

std::wstring Shown(HWND hwnd, const EditState& st, const std::wstring& text) {
  // With ES_PASSWORD each character is shown as password_char, so widths, boundaries and clicks
  // all work on the masked text.
  return (StyleOf(hwnd) & ES_PASSWORD) ? std::wstring(text.size(), st.password_char) : text;
}

std::vector<int> Boundaries(HDC dc, const std::wstring& shown) {
  // Sums the width of each character measured alone, so x has one entry more than the text and
  // x.back() is the total width. For example, widths 5 and 7 give {0, 5, 12}.
  std::vector<int> x(shown.size() + 1, 0);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    SIZE size{};
    GetTextExtentPoint32W(dc, &shown[i], 1, &size);
    x[i + 1] = x[i] + size.cx;
  }
  return x;
}

int Room(HWND hwnd, const EditState& st) {
  RECT client{};
  GetClientRect(hwnd, &client);
  // Margins wider than the client area give a room of 0 rather than a negative width.
  return std::max(0, static_cast<int>(client.right) - st.margin_left - st.margin_right);
}

Layout MakeLayout(HWND hwnd, const EditState& st, HDC dc) {
  Layout lay;
  lay.shown = Shown(hwnd, st, st.text.text());
  lay.x = Boundaries(dc, lay.shown);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  lay.height = tm.tmHeight;
  lay.room = Room(hwnd, st);
  const int total = lay.x.back();
  const DWORD style = StyleOf(hwnd);
  // The text starts at the left margin, shifted left by the scroll. Alignment applies only when
  // the whole text fits: with room 100 and total 60, ES_CENTER puts it at margin_left + 20 and
  // ES_RIGHT at margin_left + 40.
  lay.origin = st.margin_left - st.scroll;
  if (total <= lay.room) {
    if (style & ES_CENTER)
      lay.origin = st.margin_left + (lay.room - total) / 2;
    else if (style & ES_RIGHT)
      lay.origin = st.margin_left + lay.room - total;
  }
  return lay;
}

// Keeps the caret inside the client area (ES_AUTOHSCROLL), else no scroll.
void ScrollToCaret(HWND hwnd, EditState& st) {
  // Without ES_AUTOHSCROLL nothing scrolls; Insert keeps such text within the width instead.
  if (!(StyleOf(hwnd) & ES_AUTOHSCROLL)) {
    st.scroll = 0;
    return;
  }
  MeasureDc dc(st.font);
  const std::vector<int> x = Boundaries(dc.get(), Shown(hwnd, st, st.text.text()));
  const int room = Room(hwnd, st);
  const int caret = x[st.text.caret()];
  const int total = x.back();
  // The caret needs one pixel column past its boundary, hence caret + 1. With room 100, caret
  // boundary 150 and scroll 0, the scroll becomes 51, which puts the caret column at 99 pixels
  // inside the left margin.
  if (caret < st.scroll)
    st.scroll = caret;
  else if (caret + 1 > st.scroll + room)
    st.scroll = caret + 1 - room;
  // The clamp keeps the scroll no larger than the text plus the caret column needs, so deleting at
  // the end pulls the text back. Text narrower than the room is never scrolled.
  st.scroll = std::clamp(st.scroll, 0, std::max(0, total + 1 - room));
  if (total < room) st.scroll = 0;
}

// The character boundary nearest to client x.
std::size_t BoundaryAt(HWND hwnd, const EditState& st, int x) {
  MeasureDc dc(st.font);
  const Layout lay = MakeLayout(hwnd, st, dc.get());
  std::size_t i = 0;
  while (i + 1 < lay.x.size() && lay.origin + (lay.x[i] + lay.x[i + 1]) / 2 <= x) ++i;
  return i;
}

void Notify(HWND hwnd, WORD code) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  // The low word of GWL_ID is the control ID; WM_COMMAND carries it with the code in wParam and
  // the edit's handle in lParam.
  const auto id = static_cast<WORD>(GetWindowLongW(hwnd, GWL_ID));
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(hwnd));
}

// After a change of the text: EN_UPDATE, the repaint, EN_CHANGE. The parent
// may destroy the edit while it handles either notification.
void Changed(HWND hwnd, EditState& st, bool by_user) {
  // Only user edits mark the text modified; WM_SETTEXT passes false.
  if (by_user) st.modified = true;
  ScrollToCaret(hwnd, st);
  Notify(hwnd, EN_UPDATE);
  // If the parent destroyed the edit while handling EN_UPDATE, st has been freed by WM_NCDESTROY,
  // so nothing here may touch it. Callers likewise return straight after Changed.
  if (!IsWindow(hwnd)) return;
  InvalidateRect(hwnd, nullptr, FALSE);
  Notify(hwnd, EN_CHANGE);
}

void Moved(HWND hwnd, EditState& st) {
  // Caret and selection moves send no notification and leave the modified flag alone.
  ScrollToCaret(hwnd, st);
  InvalidateRect(hwnd, nullptr, FALSE);
}

bool AllDigits(std::wstring_view s) {
  // An empty string counts as all digits.
  for (wchar_t c : s)
    if (c < L'0' || c > L'9') return false;
  return true;
}

// Typed or pasted text in place of the selection, as much as the limit and
// (without ES_AUTOHSCROLL) the width let in.
void Insert(HWND hwnd, EditState& st, std::wstring_view s) {
  const DWORD style = StyleOf(hwnd);
  if (style & ES_READONLY) return;
  // ES_NUMBER rejects the whole insert if any character is not an ASCII digit; it does not filter.
  if ((style & ES_NUMBER) && !AllDigits(s)) return;
  // Drops characters from the end of s one at a time until the edited text, tried on a copy, fits
  // the room. s may end up empty, in which case Replace still removes any selection.
  if (!(style & ES_AUTOHSCROLL)) {
    MeasureDc dc(st.font);
    const int room = Room(hwnd, st);
    for (;; s.remove_suffix(1)) {
      EditText trial = st.text;
      trial.Replace(s);
      if (s.empty() || Boundaries(dc.get(), Shown(hwnd, st, trial.text())).back() <= room) break;
    }
  }
  if (st.text.Replace(s)) Changed(hwnd, st, true);
}

void Copy(HWND hwnd, const EditState& st) {
  // Nothing is copied without a selection or from a password edit.
  if (!st.text.has_selection() || (StyleOf(hwnd) & ES_PASSWORD)) return;
  PutClipboardText(st.text.selected());
}

void OnChar(HWND hwnd, EditState& st, wchar_t ch) {
  const bool read_only = (StyleOf(hwnd) & ES_READONLY) != 0;
  switch (ch) {
    // WM_CHAR delivers the Ctrl shortcuts as control characters. Select(0, -1) puts the anchor at
    // 0 and the caret at the end.
    case 0x01:  // Ctrl+A
      st.text.Select(0, -1);
      Moved(hwnd, st);
      return;
    case 0x03:  // Ctrl+C
      Copy(hwnd, st);
      return;
    case 0x18:  // Ctrl+X
      // Cut needs a writable, unmasked edit with a selection; the copy is taken before the
      // selection is removed.
      if (read_only || (StyleOf(hwnd) & ES_PASSWORD) || !st.text.has_selection()) return;
      Copy(hwnd, st);
      if (st.text.Replace({})) Changed(hwnd, st, true);
      return;
    case 0x16: {  // Ctrl+V
      std::optional<std::wstring> text = ClipboardText();
      if (!text) return;
      // Only the text before the first line break is pasted, as the edit holds one line.
      if (const auto eol = text->find_first_of(L"\r\n"); eol != std::wstring::npos) text->resize(eol);
      if (!text->empty()) Insert(hwnd, st, *text);
      return;
    }
    case L'\b':
      if (!read_only && st.text.EraseBack()) Changed(hwnd, st, true);
      return;
    default:
      if (ch < 0x20 || ch == 0x7F) return;  // Return, Tab, Escape and other controls insert nothing
      Insert(hwnd, st, std::wstring_view(&ch, 1));
  }
}

void OnKeyDown(HWND hwnd, EditState& st, int vk) {
  // GetKeyState reports a held key as a negative value, as of the key message being handled.
  const bool extend = GetKeyState(VK_SHIFT) < 0;
  const std::size_t caret = st.text.caret();
  switch (vk) {
    case VK_LEFT:
      // Without Shift, Left collapses a selection to its start and Right to its end instead of
      // moving. With Shift the caret moves and the anchor stays; MoveCaret clamps caret + 1 at the
      // end of the text.
      if (st.text.has_selection() && !extend)
        st.text.MoveCaret(st.text.sel_start(), false);
      else
        st.text.MoveCaret(caret > 0 ? caret - 1 : 0, extend);
      break;
    case VK_RIGHT:
      if (st.text.has_selection() && !extend)
        st.text.MoveCaret(st.text.sel_end(), false);
      else
        st.text.MoveCaret(caret + 1, extend);
      break;
    case VK_HOME:
      st.text.MoveCaret(0, extend);
      break;
    case VK_END:
      st.text.MoveCaret(st.text.text().size(), extend);
      break;
    case VK_DELETE:
      // Returns rather than reaching Moved, because Changed already scrolled and repainted.
      if (!(StyleOf(hwnd) & ES_READONLY) && st.text.EraseForward()) Changed(hwnd, st, true);
      return;
    default:
      return;
  }
  Moved(hwnd, st);
}

void FillSolid(HDC dc, const RECT& rect, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

void Paint(HWND hwnd, HDC dc) {
  HGDIOBJ old_font = nullptr;
  if (EditState* st = StateOf(hwnd); st && st->font) old_font = SelectObject(dc, st->font);
  // The default colours are set before the WM_CTLCOLOR message, so the parent's handler can change
  // them in the DC it receives.
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkColor(dc, RGB(0xFF, 0xFF, 0xFF));
  SetBkMode(dc, OPAQUE);
  const DWORD style = StyleOf(hwnd);
  const bool enabled = IsWindowEnabled(hwnd) != 0;
  HBRUSH brush = nullptr;
  if (HWND parent = GetParent(hwnd)) {
    // A disabled or read-only edit asks its parent for the static colours.
    const UINT msg = (!enabled || (style & ES_READONLY)) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
    brush = reinterpret_cast<HBRUSH>(
        SendMessageW(parent, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
  }
  // Looked up again after the parent's reply. If the edit is gone, all drawing is skipped but the
  // font is still put back.
  EditState* st = StateOf(hwnd);  // the parent may have destroyed the edit
  if (st) {
    RECT client{};
    GetClientRect(hwnd, &client);
    // The parent's brush, else white, fills the whole client area, which is why WM_ERASEBKGND does
    // nothing.
    FillRect(dc, &client, brush ? brush : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    if (!enabled) SetTextColor(dc, kGrayText);
    // Text, selection and caret stay inside the margins.
    const int saved = SaveDC(dc);
    if (HRGN inside = CreateRectRgn(st->margin_left, 0, client.right - st->margin_right, client.bottom)) {
      ExtSelectClipRgn(dc, inside, RGN_AND);
      DeleteObject(inside);
    }
    const Layout lay = MakeLayout(hwnd, *st, dc);
    // The whole text is drawn each time, while selection and caret are drawn over it only while
    // the edit has the focus.
    TextOutW(dc, lay.origin, 0, lay.shown.c_str(), static_cast<int>(lay.shown.size()));
    if (GetFocus() == hwnd) {
      if (st->text.has_selection()) {
        const std::size_t s = st->text.sel_start(), e = st->text.sel_end();
        // The highlight runs from boundary s to boundary e and is one text line high from the top
        // of the client area.
        FillSolid(dc, RECT{lay.origin + lay.x[s], 0, lay.origin + lay.x[e], lay.height}, kHighlight);
        const COLORREF text_colour = SetTextColor(dc, kHighlightText);
        const int mode = SetBkMode(dc, TRANSPARENT);
        TextOutW(dc, lay.origin + lay.x[s], 0, lay.shown.c_str() + s, static_cast<int>(e - s));
        SetBkMode(dc, mode);
        SetTextColor(dc, text_colour);
      }
      const int cx = lay.origin + lay.x[st->text.caret()];
      // The caret is a one-pixel column in the current text colour, grey when the edit is
      // disabled.
      FillSolid(dc, RECT{cx, 0, cx + 1, lay.height}, GetTextColor(dc));
    }
    RestoreDC(dc, saved);
  }
  if (old_font) SelectObject(dc, old_font);
}

LRESULT OnEditMessage(HWND hwnd, EditState& st, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case EM_SETSEL:
      // wParam goes through intptr_t so that -1 arrives as a negative start and drops the
      // selection.
      st.text.Select(static_cast<long>(static_cast<std::intptr_t>(wParam)), static_cast<long>(lParam));
      Moved(hwnd, st);
      return 0;
    case EM_GETSEL: {
      const auto s = static_cast<DWORD>(st.text.sel_start()), e = static_cast<DWORD>(st.text.sel_end());
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = s;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = e;
      // The packed return clips each position to 0xFFFF, while the DWORD out-parameters receive
      // full values.
      return static_cast<LRESULT>(MAKELPARAM(std::min<DWORD>(s, 0xFFFF), std::min<DWORD>(e, 0xFFFF)) & 0xFFFFFFFF);
    }
    case EM_LIMITTEXT:
      // set_limit turns 0, or anything above kMaxLimit, into the largest limit; text already
      // longer is kept.
      st.text.set_limit(wParam);
      return 0;
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(st.text.limit());
    case EM_SETMODIFY:
      st.modified = wParam != 0;
      return 0;
    case EM_GETMODIFY:
      return st.modified ? 1 : 0;
    case EM_SETREADONLY: {
      const DWORD style = StyleOf(hwnd);
      // Only the style bit changes; Insert, OnChar and Paint read it from the style on each
      // message.
      SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(wParam ? (style | ES_READONLY) : (style & ~ES_READONLY)));
      InvalidateRect(hwnd, nullptr, FALSE);
      return 1;
    }
    case EM_SETPASSWORDCHAR: {
      // A character turns password display on, 0 turns it off.
      const DWORD style = StyleOf(hwnd);
      if (wParam) st.password_char = static_cast<wchar_t>(wParam);
      SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(wParam ? (style | ES_PASSWORD) : (style & ~ES_PASSWORD)));
      // Masked and plain text differ in width, so the scroll is recomputed.
      Moved(hwnd, st);
      return 0;
    }
    case EM_GETPASSWORDCHAR:
      return (StyleOf(hwnd) & ES_PASSWORD) ? static_cast<LRESULT>(st.password_char) : 0;
    case EM_SETMARGINS:
      // The left margin comes from lParam's low word and the right from its high word, each only
      // when its EC_ flag is set in wParam.
      if (wParam & EC_LEFTMARGIN) st.margin_left = LOWORD(static_cast<std::uintptr_t>(lParam));
      if (wParam & EC_RIGHTMARGIN) st.margin_right = HIWORD(static_cast<std::uintptr_t>(lParam));
      Moved(hwnd, st);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

LRESULT EditWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Handled before StateOf so that no new state is made for a window being destroyed; the state is
  // deleted here once.
  if (msg == WM_NCDESTROY) {
    delete static_cast<EditState*>(RemovePropW(hwnd, kStateProp));
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  EditState* st = StateOf(hwnd);
  if (!st) return DefWindowProcW(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_NCCREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      // The creation title becomes the initial text, not subject to the limit.
      st->text.Assign(cs && cs->lpszName ? cs->lpszName : L"");
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    case WM_SETTEXT:
      st->text.Assign(lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"");
      // Programmatic text clears the modified flag, yet Changed still sends EN_UPDATE and
      // EN_CHANGE.
      st->modified = false;
      Changed(hwnd, *st, false);
      return 1;
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<LPWSTR>(lParam);
      if (!buffer || wParam == 0) return 0;
      // Copies at most wParam - 1 characters and then terminates. For example, wParam 4 with text
      // "hello" writes "hel" and returns 3.
      const std::size_t n = std::min<std::size_t>(st->text.text().size(), wParam - 1);
      st->text.text().copy(buffer, n);
      buffer[n] = L'\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(st->text.text().size());
    case WM_SETFONT:
      st->font = reinterpret_cast<HFONT>(wParam);
      ScrollToCaret(hwnd, *st);
      // The low word of lParam asks for a repaint; the scroll is recomputed either way because
      // widths change with the font.
      if (LOWORD(static_cast<std::uintptr_t>(lParam))) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(st->font);
    case WM_SETFOCUS:
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_KILLFOCUS:
      // Losing the focus ends a drag and hides the caret and selection, which are painted only
      // with focus.
      st->selecting = false;
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_CHAR:
      OnChar(hwnd, *st, static_cast<wchar_t>(wParam));
      return 0;
    case WM_KEYDOWN:
      OnKeyDown(hwnd, *st, static_cast<int>(wParam));
      return 0;
    case WM_LBUTTONDOWN: {
      if (GetFocus() != hwnd) SetFocus(hwnd);
      st = StateOf(hwnd);  // the focus change may have closed the edit
      if (!st) return 0;
      // Shift held in wParam extends from the existing anchor. The capture lets WM_MOUSEMOVE
      // follow a drag outside the window.
      st->text.MoveCaret(BoundaryAt(hwnd, *st, GET_X_LPARAM(lParam)), (wParam & MK_SHIFT) != 0);
      st->selecting = true;
      SetCapture(hwnd);
      Moved(hwnd, *st);
      return 0;
    }
    case WM_LBUTTONDBLCLK:
      st->text.SelectWordAt(BoundaryAt(hwnd, *st, GET_X_LPARAM(lParam)));
      Moved(hwnd, *st);
      return 0;
    case WM_MOUSEMOVE:
      // A drag moves only the caret, while the anchor stays where the button went down, and only
      // while this edit holds the capture.
      if (st->selecting && GetCapture() == hwnd) {
        st->text.MoveCaret(BoundaryAt(hwnd, *st, GET_X_LPARAM(lParam)), true);
        Moved(hwnd, *st);
      }
      return 0;
    case WM_LBUTTONUP:
      if (st->selecting) {
        st->selecting = false;
        if (GetCapture() == hwnd) ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Losing the capture in any other way also ends the drag.
      st->selecting = false;
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT fills the whole client area
    case WM_PAINT: {
      PAINTSTRUCT ps;
      if (HDC dc = BeginPaint(hwnd, &ps)) Paint(hwnd, dc);
      // EndPaint is skipped if the window did not survive the parent's WM_CTLCOLOR reply during
      // Paint.
      if (IsWindow(hwnd)) EndPaint(hwnd, &ps);
      return 0;
    }
    case EM_SETSEL:
    case EM_GETSEL:
    case EM_LIMITTEXT:
    case EM_GETLIMITTEXT:
    case EM_SETMODIFY:
    case EM_GETMODIFY:
    case EM_SETREADONLY:
    case EM_SETPASSWORDCHAR:
    case EM_GETPASSWORDCHAR:
    case EM_SETMARGINS:
      return OnEditMessage(hwnd, *st, msg, wParam, lParam);
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace os::gui
