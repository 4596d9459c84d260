/*
 * Supports the headless GUI fixture. Each test registers the scripted window class, accepting a
 * registration left by an earlier test. Make creates windows and records them, and teardown
 * destroys them newest first and then clears the shared handler. Every test window's procedure is
 * ScriptedProc, which runs the static handler_ set through On and falls back to DefWindowProcW
 * whenever the handler returns nullopt. MessageName and Names turn spy records into message names,
 * so tests can compare message sequences as plain strings.
 */
#include "tests/os/gui/gui_fixture.h"

#include <map>

namespace gui_test {

std::string MessageName(UINT msg) {
  // The table is built once. Ids not listed in it fall back to "0x" followed by std::to_string of
  // the id.
  static const std::map<UINT, const char*> kNames = {{WM_CREATE, "WM_CREATE"},
                                                     {WM_DESTROY, "WM_DESTROY"},
                                                     {WM_MOVE, "WM_MOVE"},
                                                     {WM_SIZE, "WM_SIZE"},
                                                     {WM_ACTIVATE, "WM_ACTIVATE"},
                                                     {WM_SETFOCUS, "WM_SETFOCUS"},
                                                     {WM_KILLFOCUS, "WM_KILLFOCUS"},
                                                     {WM_ENABLE, "WM_ENABLE"},
                                                     {WM_PAINT, "WM_PAINT"},
                                                     {WM_CLOSE, "WM_CLOSE"},
                                                     {WM_ERASEBKGND, "WM_ERASEBKGND"},
                                                     {WM_SHOWWINDOW, "WM_SHOWWINDOW"},
                                                     {WM_SETCURSOR, "WM_SETCURSOR"},
                                                     {WM_GETMINMAXINFO, "WM_GETMINMAXINFO"},
                                                     {WM_WINDOWPOSCHANGING, "WM_WINDOWPOSCHANGING"},
                                                     {WM_WINDOWPOSCHANGED, "WM_WINDOWPOSCHANGED"},
                                                     {WM_NCCREATE, "WM_NCCREATE"},
                                                     {WM_NCDESTROY, "WM_NCDESTROY"},
                                                     {WM_NCCALCSIZE, "WM_NCCALCSIZE"},
                                                     {WM_NCHITTEST, "WM_NCHITTEST"},
                                                     {WM_NCACTIVATE, "WM_NCACTIVATE"},
                                                     {WM_NCMOUSEMOVE, "WM_NCMOUSEMOVE"},
                                                     {WM_NCLBUTTONDOWN, "WM_NCLBUTTONDOWN"},
                                                     {WM_NCLBUTTONUP, "WM_NCLBUTTONUP"},
                                                     {WM_NCLBUTTONDBLCLK, "WM_NCLBUTTONDBLCLK"},
                                                     {WM_KEYDOWN, "WM_KEYDOWN"},
                                                     {WM_KEYUP, "WM_KEYUP"},
                                                     {WM_CHAR, "WM_CHAR"},
                                                     {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"},
                                                     {WM_SYSKEYUP, "WM_SYSKEYUP"},
                                                     {WM_SYSCHAR, "WM_SYSCHAR"},
                                                     {WM_SYSCOMMAND, "WM_SYSCOMMAND"},
                                                     {WM_TIMER, "WM_TIMER"},
                                                     {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
                                                     {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},
                                                     {WM_LBUTTONUP, "WM_LBUTTONUP"},
                                                     {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"},
                                                     {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"},
                                                     {WM_RBUTTONUP, "WM_RBUTTONUP"},
                                                     {WM_MOUSEWHEEL, "WM_MOUSEWHEEL"},
                                                     {WM_SIZING, "WM_SIZING"},
                                                     {WM_CAPTURECHANGED, "WM_CAPTURECHANGED"},
                                                     {WM_MOVING, "WM_MOVING"},
                                                     {WM_ENTERSIZEMOVE, "WM_ENTERSIZEMOVE"},
                                                     {WM_EXITSIZEMOVE, "WM_EXITSIZEMOVE"},
                                                     {WM_MOUSEHOVER, "WM_MOUSEHOVER"},
                                                     {WM_MOUSELEAVE, "WM_MOUSELEAVE"},
                                                     {WM_SETTEXT, "WM_SETTEXT"},
                                                     {WM_GETTEXT, "WM_GETTEXT"},
                                                     {WM_GETTEXTLENGTH, "WM_GETTEXTLENGTH"},
                                                     {WM_USER, "WM_USER"}};
  auto it = kNames.find(msg);
  return it != kNames.end() ? it->second : "0x" + std::to_string(msg);
}

ATOM RegisterTestClass(LPCWSTR name, WNDPROC proc, UINT style, HCURSOR cursor, HINSTANCE instance) {
  // Only style, procedure, instance, cursor and name are set before RegisterClassW. The return is
  // its atom, or 0 on failure.
  WNDCLASSW wc;
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hCursor = cursor;
  wc.lpszClassName = name;
  return RegisterClassW(&wc);
}

void GuiTest::SetUp() {
  // Failures the driver reports become non-fatal gtest failures of the current test.
  driver_.SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
  // The class registration outlives a test within the process, so every test after the first gets
  // a failure here. Only ERROR_CLASS_ALREADY_EXISTS is accepted.
  if (!RegisterTestClass(L"GuiTestWnd", &GuiTest::ScriptedProc, CS_DBLCLKS, LoadCursorW(nullptr, IDC_ARROW))) {
    ASSERT_EQ(os::LastError(), ERROR_CLASS_ALREADY_EXISTS);
  }
}

void GuiTest::TearDown() {
  // Windows are destroyed newest first, so later windows, often children, go before their parents.
  // IsWindow skips windows already gone, such as children destroyed with their parent or windows
  // the test destroyed itself.
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
    if (IsWindow(*it)) DestroyWindow(*it);
  }
  // handler_ is static and shared by every test. Clearing it stops a later test's windows from
  // running a handler that captured this fixture.
  handler_ = nullptr;
}

HWND GuiTest::Make(DWORD style, RECT r, HWND parent, DWORD ex_style, LPCWSTR cls) {
  // The RECT becomes a position and a size: {100, 100, 400, 160} gives (100, 100) and 300x60.
  HWND hwnd = CreateWindowExW(ex_style, cls, L"test", style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                              nullptr, kInstance, nullptr);
  EXPECT_NE(hwnd, nullptr);
  // The handle is recorded even when creation failed.
  made_.push_back(hwnd);
  return hwnd;
}

std::vector<std::string> GuiTest::Names(const std::vector<os::gui::SpyRecord>& records, HWND hwnd,
                                        const std::vector<UINT>& only) {
  std::vector<std::string> out;
  for (const auto& r : records) {
    // A null hwnd keeps the records of every window, an empty `only` keeps every message, and the
    // records keep their order.
    if (hwnd && r.hwnd != hwnd) continue;
    if (!only.empty() && std::find(only.begin(), only.end(), r.message) == only.end()) continue;
    out.push_back(MessageName(r.message));
  }
  return out;
}

LRESULT GuiTest::ScriptedProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // ScriptedProc is static so it can serve as a WNDPROC. The handler's value is returned whenever
  // it gives one.
  if (handler_) {
    if (auto r = handler_(hwnd, msg, wParam, lParam)) return *r;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace gui_test
