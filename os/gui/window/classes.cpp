// Window classes: registration by program instance and as system classes,
// look-up without case, and superclassing through CallWindowProcW.
#include <memory>

#include "os/base/text.h"
#include "os/gui/window/system_classes.h"
#include "os/gui/window/window_api.h"
#include "os/gui/window/window_state.h"

namespace os {
namespace {

using gui::detail::Reg;
using gui::detail::Registry;
using gui::detail::WindowClass;

// Registry mutex held. A system class matches any instance.
std::shared_ptr<WindowClass> Lookup(Registry& reg, std::wstring_view name, HINSTANCE instance, bool system_only) {
  // Scans in registration order and returns the first match. Names compare without case. With
  // system_only only system classes match; otherwise a class of the same instance matches too, so
  // when a system class and an instance class share a name, whichever was registered first wins.
  for (auto& c : reg.classes) {
    if (!EqualsNoCase(c->name, name)) continue;
    if (c->system || (!system_only && c->instance == instance)) return c;
  }
  return nullptr;
}

ATOM Register(const WNDCLASSEXW& wc, bool system) {
  // A missing or empty class name, or a missing window procedure, is refused before the registry
  // lock is taken.
  if (!wc.lpszClassName || !*wc.lpszClassName || !wc.lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Registry& reg = Reg();
  std::lock_guard lock(reg.mutex);
  // System classes are stored with a null instance. The duplicate check then looks only at system
  // classes for a system registration, while an instance registration also collides with any
  // system class of that name.
  const HINSTANCE instance = system ? nullptr : wc.hInstance;
  if (Lookup(reg, wc.lpszClassName, instance, system)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = std::make_shared<WindowClass>();
  c->name = wc.lpszClassName;
  c->style = wc.style;
  c->proc = wc.lpfnWndProc;
  c->cls_extra = wc.cbClsExtra;
  // A negative per-window extra size is stored as 0; the class extra size is kept as given.
  c->wnd_extra = wc.cbWndExtra < 0 ? 0 : wc.cbWndExtra;
  c->instance = instance;
  c->icon = wc.hIcon;
  c->icon_small = wc.hIconSm;
  c->cursor = wc.hCursor;
  c->background = wc.hbrBackground;
  c->system = system;
  // Atoms come from the registry's counter in registration order, one per class.
  c->atom = reg.next_atom++;
  reg.classes.push_back(c);
  return c->atom;
}

}  // namespace

namespace gui {

ATOM RegisterSystemClass(const WNDCLASSEXW& wc) { return Register(wc, true); }

namespace detail {

// Finds the class that CreateWindowExW uses: the instance's own, else a
// system class.
std::shared_ptr<WindowClass> FindClassForCreate(LPCWSTR name, HINSTANCE instance) {
  if (!name) return nullptr;
  Registry& reg = Reg();
  std::lock_guard lock(reg.mutex);
  return Lookup(reg, name, instance, false);
}

}  // namespace detail
}  // namespace gui

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Copies field by field so that both public entry points go through Register's checks.
  WNDCLASSEXW ex;
  ex.style = wc->style;
  ex.lpfnWndProc = wc->lpfnWndProc;
  ex.cbClsExtra = wc->cbClsExtra;
  ex.cbWndExtra = wc->cbWndExtra;
  ex.hInstance = wc->hInstance;
  ex.hIcon = wc->hIcon;
  ex.hCursor = wc->hCursor;
  ex.hbrBackground = wc->hbrBackground;
  ex.lpszMenuName = wc->lpszMenuName;
  ex.lpszClassName = wc->lpszClassName;
  return Register(ex, false);
}

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  // cbSize must equal this build's structure size exactly; any other value is rejected as invalid.
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Register(*wc, false);
}

BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR class_name, WNDCLASSEXW* out) {
  if (!class_name || !out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Registry& reg = Reg();
  std::lock_guard lock(reg.mutex);
  // A null instance asks for system classes only.
  auto c = Lookup(reg, class_name, instance, instance == nullptr);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return 0;
  }
  out->cbSize = sizeof(WNDCLASSEXW);
  out->style = c->style;
  out->lpfnWndProc = c->proc;
  out->cbClsExtra = c->cls_extra;
  out->cbWndExtra = c->wnd_extra;
  // The caller's instance is echoed back, not the stored one, which is null for a system class.
  out->hInstance = instance;
  out->hIcon = c->icon;
  out->hCursor = c->cursor;
  out->hbrBackground = c->background;
  out->lpszMenuName = nullptr;
  out->lpszClassName = class_name;  // the caller's text, as Windows hands it back
  out->hIconSm = c->icon_small;
  // The atom doubles as the success value.
  return c->atom;
}

BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE instance) {
  if (!class_name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Registry& reg = Reg();
  std::lock_guard lock(reg.mutex);
  for (auto it = reg.classes.begin(); it != reg.classes.end(); ++it) {
    // Only instance classes of exactly this instance can be removed; a system class of that name
    // is skipped, so the call ends with ERROR_CLASS_DOES_NOT_EXIST.
    if ((*it)->system || (*it)->instance != instance || !EqualsNoCase((*it)->name, class_name)) continue;
    // A class that still counts live windows stays registered.
    if ((*it)->windows > 0) {
      SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return 0;
    }
    // The function returns right after erasing, so the invalidated iterator is never advanced.
    reg.classes.erase(it);
    return 1;
  }
  SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
  return 0;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int max_count) {
  gui::detail::Window* w = gui::detail::OwnedWindow(hwnd, "GetClassNameW");
  if (!w || !buffer || max_count <= 0) return 0;
  const std::wstring& name = w->cls->name;
  // At most max_count - 1 characters are copied and the buffer is always terminated: a
  // 10-character name with max_count 4 gives 3 characters and returns 3.
  const int n = std::min<int>(static_cast<int>(name.size()), max_count - 1);
  name.copy(buffer, static_cast<std::size_t>(n));
  buffer[n] = L'\0';
  return n;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A null procedure yields 0 instead of a call.
  if (!proc) return 0;
  return proc(hwnd, msg, wParam, lParam);
}

}  // namespace os
