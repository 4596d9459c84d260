/*
 * Answers text questions about a control in one of the process's skinned windows. "control <hwnd>
 * <name>" returns one line describing the control's state, and "set <hwnd> <name> <attribute>
 * <value>" applies an attribute. A question that cannot be resolved to a window, a skinned window
 * or a named control is answered "none".
 */
#include "ui/window/control_query.h"

#include <fmt/format.h>

#include <cstdlib>
#include <sstream>

#include "os/base/text.h"
#include "ui/controls/option.h"
#include "ui/controls/progress.h"
#include "ui/window/window_impl_base.h"

namespace DuiLib {
namespace {

// A control counts as shown only if it and every one of its ancestors is visible.
bool ShownWithAncestors(CControlUI* control) {
  for (CControlUI* c = control; c; c = c->GetParent()) {
    if (!c->IsVisible()) return false;
  }
  return true;
}

}  // namespace

std::string AnswerControlQuestion(const std::string& question) {
  std::istringstream in(question);
  std::string verb, hwnd_text, name;
  in >> verb >> hwnd_text >> name;
  if ((verb != "control" && verb != "set") || hwnd_text.empty() || name.empty()) return "none";
  // The handle is read as hexadecimal: "1a2b" gives 0x1A2B.
  const auto hwnd = reinterpret_cast<os::HWND>(std::strtoull(hwnd_text.c_str(), nullptr, 16));
  if (!os::IsWindow(hwnd)) return "none";
  auto* window = reinterpret_cast<CWindowWnd*>(os::GetWindowLongPtrW(hwnd, os::GWLP_USERDATA));
  // Only WindowImplBase windows have a paint manager in which to look up the control by name.
  auto* skinned = dynamic_cast<WindowImplBase*>(window);
  if (!skinned) return "none";
  CControlUI* control = skinned->GetPaintManager().FindControl(os::Utf8ToWide(name).c_str());
  if (!control) return "none";
  if (verb == "set") {
    std::string attribute, value;
    in >> attribute;
    // The value is the rest of the line after leading whitespace, so it may contain spaces, and it
    // may also be empty.
    std::getline(in >> std::ws, value);
    if (attribute.empty()) return "none";
    control->SetAttribute(os::Utf8ToWide(attribute).c_str(), os::Utf8ToWide(value).c_str());
    return "done";
  }
  // The position is in client coordinates; both corners are converted to screen coordinates.
  os::RECT r = control->GetPos();
  os::POINT top_left{r.left, r.top};
  os::POINT bottom_right{r.right, r.bottom};
  os::ClientToScreen(hwnd, &top_left);
  os::ClientToScreen(hwnd, &bottom_right);
  auto* option = dynamic_cast<COptionUI*>(control);
  auto* progress = dynamic_cast<CProgressUI*>(control);
  std::string bkimage = os::WideToUtf8(control->GetBkImage().GetData());
  for (char& c : bkimage) {
    if (c == ' ') c = '_';  // one word in the answer
  }
  // Ten fields separated by spaces: left, top, right, bottom, shown, enabled, selected (-1 for
  // non-options), progress value (-1 otherwise), background image ("-" if none), then the text
  // last, so the text may contain spaces.
  return fmt::format("{} {} {} {} {} {} {} {} {} {}", top_left.x, top_left.y, bottom_right.x, bottom_right.y,
                     ShownWithAncestors(control) ? 1 : 0, control->IsEnabled() ? 1 : 0,
                     option ? (option->IsSelected() ? 1 : 0) : -1, progress ? progress->GetValue() : -1,
                     bkimage.empty() ? std::string("-") : bkimage, os::WideToUtf8(control->GetText().GetData()));
}

}  // namespace DuiLib
