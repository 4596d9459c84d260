// Window classes: registration rules, system classes and superclassing.
#include <gtest/gtest.h>

#include "os/gui/window/system_classes.h"
#include "tests/os/gui/gui_fixture.h"

namespace gui_test {
namespace {

// Records which procedures handled WM_USER, in order. It is cleared just before the message whose
// path is checked.
std::vector<std::string> g_calls;

// The distinctive 42 lets a caller see that the base procedure ran.
LRESULT BaseProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER) {
    g_calls.push_back("base");
    return 42;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// SuperProc forwards every message, creation messages included, to g_base, so it must be set
// before any window of the superclass is made.
WNDPROC g_base = nullptr;
LRESULT SuperProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER) g_calls.push_back("super");
  return CallWindowProcW(g_base, hwnd, msg, wParam, lParam);
}

class ClassTest : public GuiTest {};

TEST_F(ClassTest, NamesCompareWithoutCaseAndRegisterOncePerInstance) {
  ASSERT_NE(RegisterTestClass(L"Dup.Class", &BaseProc), 0);
  // Names compare without case, so the same instance cannot register this spelling again.
  EXPECT_EQ(RegisterTestClass(L"DUP.class", &BaseProc), 0);
  EXPECT_EQ(os::LastError(), ERROR_CLASS_ALREADY_EXISTS);

  // Another instance may use the name; a null instance asks for system
  // classes only.
  EXPECT_NE(
      RegisterTestClass(L"DUP.class", &BaseProc, 0, nullptr, reinterpret_cast<HINSTANCE>(std::uintptr_t{0x800000})), 0);
  WNDCLASSEXW out;
  // A null instance finds no application class, whatever the case.
  EXPECT_FALSE(GetClassInfoExW(nullptr, L"dup.class", &out));
  EXPECT_EQ(os::LastError(), ERROR_CLASS_DOES_NOT_EXIST);
  ASSERT_TRUE(GetClassInfoExW(kInstance, L"dup.CLASS", &out));
  EXPECT_EQ(out.lpfnWndProc, &BaseProc);

  // A window of the class is made whatever the case of the name.
  EXPECT_NE(Make(WS_POPUP, {0, 0, 10, 10}, nullptr, 0, L"DUP.CLASS"), nullptr);
  // An unknown class name gives a null window and ERROR_CANNOT_FIND_WND_CLASS.
  EXPECT_EQ(CreateWindowExW(0, L"NoSuchClass", nullptr, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, kInstance, nullptr),
            nullptr);
  EXPECT_EQ(os::LastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST_F(ClassTest, SystemClassIsFoundByEveryInstanceAndItsNameIsTaken) {
  WNDCLASSEXW sys;
  sys.lpfnWndProc = &BaseProc;
  sys.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
  sys.lpszClassName = L"SysEditLike";
  ASSERT_NE(os::gui::RegisterSystemClass(sys), 0);
  // A system class name can be registered only once.
  EXPECT_EQ(os::gui::RegisterSystemClass(sys), 0);

  WNDCLASSEXW out;
  ASSERT_TRUE(GetClassInfoExW(nullptr, L"syseditlike", &out));
  EXPECT_EQ(out.hCursor, LoadCursorW(nullptr, IDC_IBEAM));
  // The system class is found through an application instance as well.
  EXPECT_TRUE(GetClassInfoExW(kInstance, L"SysEditLike", &out));

  // An application class cannot take a system class's name, even in another case.
  EXPECT_EQ(RegisterTestClass(L"SYSEDITLIKE", &BaseProc), 0);
  EXPECT_EQ(os::LastError(), ERROR_CLASS_ALREADY_EXISTS);
}

TEST_F(ClassTest, SuperclassCallsThroughToTheBaseProcedure) {
  WNDCLASSEXW base;
  base.lpfnWndProc = &BaseProc;
  base.lpszClassName = L"BaseForSuper";
  base.hCursor = LoadCursorW(nullptr, IDC_HAND);
  ASSERT_NE(os::gui::RegisterSystemClass(base), 0);

  // The library's superclass registration: look the base up as a system
  // class, keep its procedure, register a copy under the own name.
  WNDCLASSEXW wc;
  // The null instance finds the system class; its other fields, cursor included, carry over into
  // wc.
  ASSERT_TRUE(GetClassInfoExW(nullptr, L"BaseForSuper", &wc));
  g_base = wc.lpfnWndProc;
  wc.lpfnWndProc = &SuperProc;
  wc.hInstance = kInstance;
  wc.lpszClassName = L"SuperOfBase";
  ASSERT_NE(RegisterClassExW(&wc), 0);

  HWND hwnd = Make(WS_POPUP, {0, 0, 10, 10}, nullptr, 0, L"SuperOfBase");
  g_calls.clear();
  // The 42 comes back through SuperProc from BaseProc, and g_calls shows that the superclass ran
  // first.
  EXPECT_EQ(SendMessageW(hwnd, WM_USER, 0, 0), 42);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"super", "base"}));

  // The superclass keeps the base's cursor.
  WNDCLASSEXW out;
  ASSERT_TRUE(GetClassInfoExW(kInstance, L"superofbase", &out));
  EXPECT_EQ(out.hCursor, LoadCursorW(nullptr, IDC_HAND));
}

TEST_F(ClassTest, ClassWithWindowsCannotBeUnregistered) {
  ASSERT_NE(RegisterTestClass(L"Unreg", &BaseProc), 0);
  HWND hwnd = Make(WS_POPUP, {0, 0, 10, 10}, nullptr, 0, L"Unreg");
  // Unregistering fails while a window of the class exists. Once the window is gone it succeeds,
  // whatever the case, and the name can be registered again.
  EXPECT_FALSE(UnregisterClassW(L"Unreg", kInstance));
  EXPECT_EQ(os::LastError(), ERROR_CLASS_HAS_WINDOWS);
  DestroyWindow(hwnd);
  EXPECT_TRUE(UnregisterClassW(L"unreg", kInstance));
  EXPECT_NE(RegisterTestClass(L"Unreg", &BaseProc), 0);
}

}  // namespace
}  // namespace gui_test
