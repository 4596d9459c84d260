/*
 * Registers the five built-in window classes as system classes, once per process. A mutex guards a
 * flag that is set before the registrations, and a process-state reset, added on the first call,
 * clears that flag under the same mutex so the next call registers again.
 */
#include "os/gui/controls/builtin_classes.h"

#include <mutex>

#include "os/base/process_state.h"
#include "os/gui/controls/date_time_window.h"
#include "os/gui/controls/edit_window.h"
#include "os/gui/controls/hotkey_window.h"
#include "os/gui/controls/ip_address_window.h"
#include "os/gui/window/system_classes.h"
#include "os/gui/window/window_api.h"

namespace os::gui {

void RegisterBuiltInClasses() {
  // Once per process; a process-state reset, which drops the classes,
  // has them registered again on the next call.
  static std::mutex mutex;
  static bool registered = false;
  // The lambda runs once, at the first call, so the reset is added only once however often the
  // function is called.
  static const bool reset_added = [] {
    os::AddProcessStateReset([] {
      std::lock_guard lock(mutex);
      registered = false;
    });
    return true;
  }();
  (void)reset_added;
  // Callers racing here wait on the lock, then see the flag already set and return.
  std::lock_guard lock(mutex);
  if (registered) return;
  registered = true;
  WNDCLASSEXW edit;
  edit.style = CS_DBLCLKS;
  edit.lpfnWndProc = EditWindowProc;
  edit.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
  edit.lpszClassName = L"Edit";
  RegisterSystemClass(edit);
  WNDCLASSEXW hotkey;
  hotkey.lpfnWndProc = HotKeyWindowProc;
  hotkey.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  hotkey.lpszClassName = L"msctls_hotkey32";
  RegisterSystemClass(hotkey);
  WNDCLASSEXW date_time;
  date_time.lpfnWndProc = DateTimeWindowProc;
  date_time.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  date_time.lpszClassName = L"SysDateTimePick32";
  RegisterSystemClass(date_time);
  WNDCLASSEXW ip;
  ip.lpfnWndProc = IpAddressWindowProc;
  ip.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
  ip.lpszClassName = L"SysIPAddress32";
  RegisterSystemClass(ip);
  WNDCLASSEXW ip_field;
  ip_field.lpfnWndProc = IpAddressFieldProc;
  ip_field.lpszClassName = L"KelvarsIPAddressField";
  RegisterSystemClass(ip_field);
}

}  // namespace os::gui
