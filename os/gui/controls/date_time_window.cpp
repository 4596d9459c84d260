/*
 * Keeps each window's date, format, selected token and drop-down flag in a window property, made
 * on the first message and deleted at WM_NCDESTROY. The format is parsed again into literal pieces
 * and tokens whenever it is painted or a key needs the token list. Keys either move the selection,
 * step the selected unit, or, while dropped down, move the date by days and weeks across months
 * and years. Each change of the value repaints without erasing and sends the parent
 * DTN_DATETIMECHANGE with the new value.
 */
#include "os/gui/controls/date_time_window.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "os/gui/controls/date_time_defs.h"
#include "os/gui/controls/field_messages.h"
#include "os/gui/raster/dc.h"
#include "os/gui/raster/draw.h"
#include "os/gui/raster/objects.h"
#include "os/gui/text/text_out.h"
#include "os/gui/window/window_api.h"

namespace os::gui {
namespace {

constexpr wchar_t kStateProp[] = L"KelvarsDateTimeState";
constexpr wchar_t kDefaultFormat[] = L"yyyy-MM-dd HH:mm:ss";

enum class Unit { kYear, kMonth, kDay, kHour, kMinute, kSecond };

// A width of 0 never pads; a nonzero width pads with leading zeros but never cuts a longer value.
struct Token {
  std::wstring_view text;
  Unit unit;
  int width;  // digits; 0 for as many as needed
};

// Parse takes the first entry whose text starts the rest, so each longer token comes before its
// prefix: "MM" would otherwise read as two M tokens. A lone "y" is no token and shows as written,
// so "yyy" gives yy and then a literal y.
constexpr Token kTokens[] = {{L"yyyy", Unit::kYear, 4}, {L"yy", Unit::kYear, 2},   {L"MM", Unit::kMonth, 2},
                             {L"M", Unit::kMonth, 0},   {L"dd", Unit::kDay, 2},    {L"d", Unit::kDay, 0},
                             {L"HH", Unit::kHour, 2},   {L"H", Unit::kHour, 0},    {L"mm", Unit::kMinute, 2},
                             {L"m", Unit::kMinute, 0},  {L"ss", Unit::kSecond, 2}, {L"s", Unit::kSecond, 0}};

struct Piece {
  std::wstring literal;  // when no token
  const Token* token = nullptr;
};

// Quoted text becomes a literal without its quotes, and an unclosed quote takes the rest of the
// format; "''" gives an empty literal, not a quote character. Any other character that starts no
// token becomes a literal of its own.
std::vector<Piece> Parse(const std::wstring& format) {
  std::vector<Piece> pieces;
  std::wstring_view rest(format);
  while (!rest.empty()) {
    if (rest[0] == L'\'') {
      const std::size_t end = rest.find(L'\'', 1);
      pieces.push_back({std::wstring(rest.substr(1, end == std::wstring_view::npos ? rest.size() - 1 : end - 1))});
      rest.remove_prefix(end == std::wstring_view::npos ? rest.size() : end + 1);
      continue;
    }
    const Token* found = nullptr;
    for (const Token& t : kTokens) {
      if (rest.substr(0, t.text.size()) == t.text) {
        found = &t;
        break;
      }
    }
    if (found) {
      pieces.push_back({L"", found});
      rest.remove_prefix(found->text.size());
    } else {
      pieces.push_back({std::wstring(1, rest[0])});
      rest.remove_prefix(1);
    }
  }
  return pieces;
}

int ValueOf(const SYSTEMTIME& t, Unit unit) {
  switch (unit) {
    case Unit::kYear:
      return t.wYear;
    case Unit::kMonth:
      return t.wMonth;
    case Unit::kDay:
      return t.wDay;
    case Unit::kHour:
      return t.wHour;
    case Unit::kMinute:
      return t.wMinute;
    case Unit::kSecond:
      return t.wSecond;
  }
  return 0;
}

// selected may point past the tokens of a newly set format; key handling clamps it before use.
struct DateTimeState {
  SYSTEMTIME time;
  std::wstring format = kDefaultFormat;
  std::size_t selected = 0;  // index among the format's tokens
  bool dropped = false;
  HFONT font = nullptr;
};

// The state starts at the local time. If SetPropW fails the unique_ptr frees it and null is
// returned, so the message goes to DefWindowProcW; otherwise the property owns it until
// WM_NCDESTROY.
DateTimeState* StateOf(HWND hwnd) {
  if (auto* st = static_cast<DateTimeState*>(GetPropW(hwnd, kStateProp))) return st;
  if (!IsWindow(hwnd)) return nullptr;
  auto st = std::make_unique<DateTimeState>();
  GetLocalTime(&st->time);
  if (!SetPropW(hwnd, kStateProp, st.get())) return nullptr;
  return st.release();
}

std::vector<Unit> UnitsOf(const std::wstring& format) {
  std::vector<Unit> units;
  for (const Piece& p : Parse(format)) {
    if (p.token) units.push_back(p.token->unit);
  }
  return units;
}

// Maps any v into lo..hi modulo the span, negatives included: Wrap(0, 1, 12) gives 1 + ((-1 % 12)
// + 12) % 12 = 12.
int Wrap(int v, int lo, int hi) {
  const int span = hi - lo + 1;
  return lo + ((v - lo) % span + span) % span;
}

// Years clamp to 1601..9999; every other unit wraps without carrying into the next. The day is
// then pulled into the month, so January 31 stepped a month up becomes February 28 or 29, and the
// day of the week is recomputed.
void Step(SYSTEMTIME& t, Unit unit, int by) {
  switch (unit) {
    case Unit::kYear:
      t.wYear = static_cast<std::uint16_t>(std::clamp(t.wYear + by, 1601, 9999));
      break;
    case Unit::kMonth:
      t.wMonth = static_cast<std::uint16_t>(Wrap(t.wMonth + by, 1, 12));
      break;
    case Unit::kDay:
      t.wDay = static_cast<std::uint16_t>(Wrap(t.wDay + by, 1, DaysInMonth(t.wYear, t.wMonth)));
      break;
    case Unit::kHour:
      t.wHour = static_cast<std::uint16_t>(Wrap(t.wHour + by, 0, 23));
      break;
    case Unit::kMinute:
      t.wMinute = static_cast<std::uint16_t>(Wrap(t.wMinute + by, 0, 59));
      break;
    case Unit::kSecond:
      t.wSecond = static_cast<std::uint16_t>(Wrap(t.wSecond + by, 0, 59));
      break;
  }
  t.wDay = static_cast<std::uint16_t>(std::min<int>(t.wDay, DaysInMonth(t.wYear, t.wMonth)));
  t.wDayOfWeek = static_cast<std::uint16_t>(DayOfWeek(t.wYear, t.wMonth, t.wDay));
}

// Nothing is sent without a parent. The id from GWL_ID goes both into the header and into wParam;
// st is filled only when a time is given.
void Notify(HWND hwnd, UINT code, const SYSTEMTIME* time) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  NMDATETIMECHANGE nm;
  nm.nmhdr.hwndFrom = hwnd;
  nm.nmhdr.idFrom = static_cast<std::uintptr_t>(GetWindowLongW(hwnd, GWL_ID));
  nm.nmhdr.code = code;
  if (time) nm.st = *time;
  SendMessageW(parent, WM_NOTIFY, nm.nmhdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

void Changed(HWND hwnd, DateTimeState& st) {
  InvalidateRect(hwnd, nullptr, FALSE);
  const SYSTEMTIME copy = st.time;
  Notify(hwnd, DTN_DATETIMECHANGE, &copy);
}

// Returns true when the key was handled. VK_F1 + 3 is F4; it opens only while closed, and while
// open it falls through to the closing branch.
bool OnKeyDown(HWND hwnd, DateTimeState& st, int vk, bool alt) {
  if (vk == VK_F1 + 3 || (alt && vk == VK_DOWN)) {
    if (!st.dropped) {
      st.dropped = true;
      Notify(hwnd, DTN_DROPDOWN, nullptr);
      return true;
    }
  }
  if (st.dropped) {
    if (vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_F1 + 3) {
      st.dropped = false;
      Notify(hwnd, DTN_CLOSEUP, nullptr);
      return true;
    }
    // Left and Right move one day, Up and Down one week; other keys are left to the caller.
    const int by = vk == VK_LEFT ? -1 : vk == VK_RIGHT ? 1 : vk == VK_UP ? -7 : vk == VK_DOWN ? 7 : 0;
    if (by == 0) return false;
    // Through the calendar: across months and years.
    SYSTEMTIME& t = st.time;
    // Example: March 3 with Up gives day -4; the month steps to February (no year change, as the
    // month is not 12) and day becomes -4 + 28 = 24 in a common year. From December 28, Down gives
    // 35, which leaves 4 in January and steps the year on.
    int day = t.wDay + by;
    while (day < 1) {
      Step(t, Unit::kMonth, -1);
      if (t.wMonth == 12) Step(t, Unit::kYear, -1);
      day += DaysInMonth(t.wYear, t.wMonth);
    }
    while (day > DaysInMonth(t.wYear, t.wMonth)) {
      day -= DaysInMonth(t.wYear, t.wMonth);
      Step(t, Unit::kMonth, 1);
      if (t.wMonth == 1) Step(t, Unit::kYear, 1);
    }
    t.wDay = static_cast<std::uint16_t>(day);
    t.wDayOfWeek = static_cast<std::uint16_t>(DayOfWeek(t.wYear, t.wMonth, t.wDay));
    Changed(hwnd, st);
    return true;
  }
  // Units are taken again from the format each time, since DTM_SETFORMATW may have changed it; a
  // format without tokens leaves the keys unhandled.
  const std::vector<Unit> units = UnitsOf(st.format);
  if (units.empty()) return false;
  st.selected = std::min(st.selected, units.size() - 1);
  switch (vk) {
    case VK_LEFT:
      // At the first or last token the selection stays, but the field is still repainted.
      if (st.selected > 0) --st.selected;
      InvalidateRect(hwnd, nullptr, FALSE);
      return true;
    case VK_RIGHT:
      if (st.selected + 1 < units.size()) ++st.selected;
      InvalidateRect(hwnd, nullptr, FALSE);
      return true;
    case VK_UP:
    case VK_DOWN:
      Step(st.time, units[st.selected], vk == VK_UP ? 1 : -1);
      Changed(hwnd, st);
      return true;
    default:
      return false;
  }
}

// DT_NOPREFIX shows an ampersand in a literal as it stands.
void Paint(HWND hwnd, HDC dc, const DateTimeState& st) {
  PaintFieldText(hwnd, dc, st.font, FormatDateTime(st.time, st.format), DT_SINGLELINE | DT_NOPREFIX);
}

}  // namespace

std::wstring FormatDateTime(const SYSTEMTIME& time, const std::wstring& format) {
  std::wstring text;
  for (const Piece& p : Parse(format)) {
    if (!p.token) {
      text += p.literal;
      continue;
    }
    int v = ValueOf(time, p.token->unit);
    // yy keeps the last two digits: 2005 gives 5, padded to "05".
    if (p.token->text == L"yy") v %= 100;
    std::wstring digits = std::to_wstring(v);
    if (static_cast<int>(digits.size()) < p.token->width) {
      digits.insert(0, static_cast<std::size_t>(p.token->width) - digits.size(), L'0');
    }
    text += digits;
  }
  return text;
}

LRESULT DateTimeWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Handled before StateOf, which would otherwise make a new state for a window being destroyed.
  if (msg == WM_NCDESTROY) {
    delete static_cast<DateTimeState*>(RemovePropW(hwnd, kStateProp));
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  DateTimeState* st = StateOf(hwnd);
  if (!st) return DefWindowProcW(hwnd, msg, wParam, lParam);
  if (const auto answer =
          FieldCommonMessage(hwnd, msg, wParam, lParam, st->font, [&](HDC dc) { Paint(hwnd, dc, *st); })) {
    return *answer;
  }
  switch (msg) {
    case DTM_SETSYSTEMTIME:
      // Only GDT_VALID with a record is taken, and the record is stored as given; nothing is sent
      // to the parent.
      if (wParam != GDT_VALID || !lParam) return FALSE;
      st->time = *reinterpret_cast<const SYSTEMTIME*>(lParam);
      InvalidateRect(hwnd, nullptr, FALSE);
      return TRUE;
    case DTM_GETSYSTEMTIME:
      if (lParam) *reinterpret_cast<SYSTEMTIME*>(lParam) = st->time;
      return static_cast<LRESULT>(GDT_VALID);
    case DTM_SETFORMATW:
      // A null format restores the default; the selection is not reset here but clamped at the
      // next key.
      st->format = lParam ? reinterpret_cast<const wchar_t*>(lParam) : kDefaultFormat;
      InvalidateRect(hwnd, nullptr, FALSE);
      return TRUE;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // Alt counts as held for WM_SYSKEYDOWN or when VK_MENU's state is negative, its high bit
      // set; unhandled keys go on to DefWindowProcW.
      if (OnKeyDown(hwnd, *st, static_cast<int>(wParam), msg == WM_SYSKEYDOWN || GetKeyState(VK_MENU) < 0)) {
        return 0;
      }
      break;
    // Typed characters are swallowed, so the value changes only through the keys above.
    case WM_CHAR:
    case WM_SYSCHAR:
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace os::gui
