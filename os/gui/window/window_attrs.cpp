// Long values, properties, text and the relations between windows.
#include <algorithm>
#include <cstring>

#include "os/base/system.h"
#include "os/base/text.h"
#include "os/gui/window/window_api.h"
#include "os/gui/window/window_state.h"

namespace os {
namespace {

using namespace gui::detail;

// Reads or writes a long value; returns the previous one. `ok` is false for
// a bad index (ERROR_INVALID_INDEX is not among ours: ERROR_INVALID_PARAMETER).
LONG_PTR AccessLong(HWND hwnd, int index, const LONG_PTR* value, std::size_t width, const char* call, bool& ok) {
  // ok starts false so that a refused handle reports failure. It turns true once the window is
  // found and goes false again only for a bad offset into the extra bytes.
  ok = false;
  Window* w = OwnedWindow(hwnd, call);
  if (!w) return 0;
  LONG_PTR old = 0;
  ok = true;
  // The named indexes are handled here and return early. Any other index is taken as a byte offset
  // into the window's extra bytes, sized from the class's wnd_extra when the window was created.
  switch (index) {
    case GWL_STYLE:
      // Casting through LONG sign-extends, so a style with the top bit set reads back as a
      // negative value from both the LONG and the pointer-width calls.
      old = static_cast<LONG>(w->style);
      if (value) w->style = static_cast<DWORD>(*value);
      return old;
    case GWL_EXSTYLE:
      old = static_cast<LONG>(w->ex_style);
      if (value) w->ex_style = static_cast<DWORD>(*value);
      return old;
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      if (value) w->proc = reinterpret_cast<WNDPROC>(*value);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      if (value) w->instance = reinterpret_cast<HINSTANCE>(*value);
      return old;
    // Reading gives the parent of a child, or else the owner. Writing changes only the owner of a
    // top-level window; a child's parent is never changed by this index.
    case GWLP_HWNDPARENT:
      old = reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
      if (value && !w->parent) w->owner = reinterpret_cast<HWND>(*value);
      return old;
    case GWLP_ID:
      old = w->id;
      if (value) w->id = *value;
      return old;
    case GWLP_USERDATA:
      old = w->user_data;
      if (value) w->user_data = *value;
      return old;
    default:
      break;
  }
  // For example, with 8 extra bytes, offset 4 with width sizeof(LONG)=4 passes (4+4=8), but offset
  // 4 with width 8 fails (12>8). An unnamed negative index fails here too.
  if (index < 0 || static_cast<std::size_t>(index) + width > w->extra.size()) {
    ok = false;
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // memcpy is used because an offset such as 2 need not be aligned for the access width.
  std::uint8_t* at = w->extra.data() + index;
  if (width == sizeof(LONG)) {
    LONG v;
    std::memcpy(&v, at, sizeof v);
    old = v;
    if (value) {
      // The value is cut to LONG before it is stored, so only the low sizeof(LONG) bytes of the
      // slot change.
      v = static_cast<LONG>(*value);
      std::memcpy(at, &v, sizeof v);
    }
  } else {
    std::memcpy(&old, at, sizeof old);
    if (value) std::memcpy(at, value, sizeof *value);
  }
  return old;
}

}  // namespace

LONG GetWindowLongW(HWND hwnd, int index) {
  bool ok;
  // The ok flag is dropped, so failure reads as 0 with the last error left by the failed lookup or
  // offset check.
  return static_cast<LONG>(AccessLong(hwnd, index, nullptr, sizeof(LONG), "GetWindowLongW", ok));
}

LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
  bool ok;
  const LONG_PTR v = value;
  // Clearing the last error first lets a caller tell a previous value of 0 (error still
  // ERROR_SUCCESS) from a failed call, as on Windows.
  SetLastError(ERROR_SUCCESS);
  return static_cast<LONG>(AccessLong(hwnd, index, &v, sizeof(LONG), "SetWindowLongW", ok));
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  bool ok;
  return AccessLong(hwnd, index, nullptr, sizeof(LONG_PTR), "GetWindowLongPtrW", ok);
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  bool ok;
  SetLastError(ERROR_SUCCESS);
  return AccessLong(hwnd, index, &value, sizeof(LONG_PTR), "SetWindowLongPtrW", ok);
}

// Names compare without case. Setting a name that exists replaces its data in place instead of
// adding a second entry, and a null name fails.
BOOL SetPropW(HWND hwnd, LPCWSTR name, void* data) {
  Window* w = OwnedWindow(hwnd, "SetPropW");
  if (!w || !name) return 0;
  for (auto& [key, value] : w->props) {
    if (EqualsNoCase(key, name)) {
      value = data;
      return 1;
    }
  }
  w->props.emplace_back(name, data);
  return 1;
}

void* GetPropW(HWND hwnd, LPCWSTR name) {
  Window* w = OwnedWindow(hwnd, "GetPropW");
  if (!w || !name) return nullptr;
  for (auto& [key, value] : w->props) {
    if (EqualsNoCase(key, name)) return value;
  }
  return nullptr;
}

void* RemovePropW(HWND hwnd, LPCWSTR name) {
  Window* w = OwnedWindow(hwnd, "RemovePropW");
  if (!w || !name) return nullptr;
  // Only the first match is removed, and its data is returned. Nothing that data points to is
  // freed here.
  for (auto it = w->props.begin(); it != w->props.end(); ++it) {
    if (EqualsNoCase(it->first, name)) {
      void* data = it->second;
      w->props.erase(it);
      return data;
    }
  }
  return nullptr;
}

HWND GetParent(HWND hwnd) {
  Window* w = OwnedWindow(hwnd, "GetParent");
  if (!w) return nullptr;
  // For a child the parent is returned and for a WS_POPUP window the owner. An overlapped
  // top-level window gets null here even when GetWindow(GW_OWNER) would return its owner.
  if (w->style & WS_CHILD) return w->parent;
  return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND GetWindow(HWND hwnd, UINT relation) {
  Window* w = OwnedWindow(hwnd, "GetWindow");
  if (!w) return nullptr;
  if (relation == GW_OWNER) return w->parent ? nullptr : w->owner;
  if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  // The sibling list is copied, and for top-level windows the copy is taken under the registry
  // lock, so the search below runs on a snapshot.
  std::vector<HWND> siblings;
  if (w->parent) {
    Window* p = FindWindowRecord(w->parent);
    if (p) siblings = p->children;
  } else {
    Registry& reg = Reg();
    std::lock_guard lock(reg.mutex);
    siblings = reg.top_levels;
  }
  if (siblings.empty()) return nullptr;
  // A list's front is the top of the z-order (new windows are inserted at the front), so
  // GW_HWNDNEXT walks toward the bottom.
  auto it = std::find(siblings.begin(), siblings.end(), hwnd);
  switch (relation) {
    case GW_HWNDFIRST:
      return siblings.front();
    case GW_HWNDLAST:
      return siblings.back();
    case GW_HWNDNEXT:
      // When hwnd is missing from the list, NEXT and PREV give null, while FIRST and LAST still
      // answer from the list.
      return (it == siblings.end() || it + 1 == siblings.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV:
      return (it == siblings.end() || it == siblings.begin()) ? nullptr : *(it - 1);
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

// This does not go through OwnedWindow; it only asks whether the handle still has a record.
BOOL IsWindow(HWND hwnd) { return hwnd && FindWindowRecord(hwnd) != nullptr; }

BOOL IsWindowVisible(HWND hwnd) {
  Window* w = OwnedWindow(hwnd, "IsWindowVisible");
  return w && VisibleChain(*w);
}

BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = OwnedWindow(hwnd, "IsWindowEnabled");
  return w && !(w->style & WS_DISABLED);
}

BOOL IsIconic(HWND hwnd) {
  Window* w = OwnedWindow(hwnd, "IsIconic");
  return w && (w->style & WS_MINIMIZE);
}

BOOL IsZoomed(HWND hwnd) {
  Window* w = OwnedWindow(hwnd, "IsZoomed");
  return w && (w->style & WS_MAXIMIZE);
}

// A window is not its own child. Otherwise this is true when parent is anywhere on hwnd's parent
// chain, so a grandchild counts.
BOOL IsChild(HWND parent, HWND hwnd) { return parent != hwnd && InTree(parent, hwnd); }

HWND FindWindowW(LPCWSTR class_name, LPCWSTR window_name) {
  std::vector<HWND> tops;
  {
    Registry& reg = Reg();
    std::lock_guard lock(reg.mutex);
    tops = reg.top_levels;
    // The first match in z-order wins, topmost first. Windows being destroyed are skipped, a null
    // class or title matches anything, and the title also compares without case.
    for (HWND h : tops) {
      // at() relies on each top_levels entry having a record. Unlink removes the handle from the
      // list before DestroyWindow erases the record.
      const Window& w = *reg.windows.at(reinterpret_cast<std::uintptr_t>(h));
      if (w.destroying) continue;
      if (class_name && !EqualsNoCase(w.cls->name, class_name)) continue;
      if (window_name && !EqualsNoCase(w.text, window_name)) continue;
      return h;
    }
  }
  return nullptr;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process_id) {
  // The id GetCurrentThreadId gives on the window's thread, as on Windows.
  const DWORD thread = ThreadIdOf(hwnd);
  // 0 from ThreadIdOf means no such window.
  if (thread == 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (process_id) *process_id = GetCurrentProcessId();
  return thread;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!OwnedWindow(hwnd, "SetWindowTextW")) return 0;
  // A null text is sent as an empty string, so the procedure always gets a valid pointer. The
  // result is whatever the procedure returns for WM_SETTEXT.
  return static_cast<BOOL>(SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : L"")));
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int max_count) {
  // The buffer and count are checked here because the window procedure writes into the buffer. The
  // returned count comes from its WM_GETTEXT answer.
  if (!buffer || max_count <= 0 || !OwnedWindow(hwnd, "GetWindowTextW")) return 0;
  return static_cast<int>(
      SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(max_count), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND hwnd) {
  if (!OwnedWindow(hwnd, "GetWindowTextLengthW")) return 0;
  return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

namespace gui::detail {

// Only parents are followed, not owners. The walk ends at the top-level window, or at a parent
// without a record, and counts as visible there.
bool VisibleChain(const Window& w) {
  const Window* cur = &w;
  while (cur) {
    if (!(cur->style & WS_VISIBLE)) return false;
    cur = cur->parent ? FindWindowRecord(cur->parent) : nullptr;
  }
  return true;
}

// Example: for a grandchild this returns its top-level ancestor. A handle without a record gives
// null.
HWND RootOf(HWND hwnd) {
  Window* w = FindWindowRecord(hwnd);
  while (w && w->parent) {
    hwnd = w->parent;
    w = FindWindowRecord(hwnd);
  }
  return w ? hwnd : nullptr;
}

// The walk starts at hwnd itself, so root matches itself; IsChild excludes that case.
bool InTree(HWND root, HWND hwnd) {
  if (!root || !hwnd) return false;
  for (Window* w = FindWindowRecord(hwnd); w; w = w->parent ? FindWindowRecord(w->parent) : nullptr) {
    if (w->handle == root) return true;
  }
  return false;
}

}  // namespace gui::detail
}  // namespace os
