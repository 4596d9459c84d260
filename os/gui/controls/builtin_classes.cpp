#include "os/gui/controls/builtin_classes.h"

#include <mutex>

#include "os/gui/controls/edit_window.h"
#include "os/gui/window/system_classes.h"
#include "os/gui/window/window_api.h"

namespace os::gui {

void RegisterBuiltInClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXW edit;
    edit.style = CS_DBLCLKS;
    edit.lpfnWndProc = EditWindowProc;
    edit.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
    edit.lpszClassName = L"Edit";
    RegisterSystemClass(edit);
  });
}

}  // namespace os::gui
