/*
 * Holds the paint-manager test fixture and its two helper controls. SetUp registers the
 * "PmTestHost" class with HostProc and points g_manager at pm_. MakeWindow creates the popup and
 * calls pm_.Init on it, and Pump drains the queue. TearDown destroys the window and clears
 * g_manager. HostProc reads g_manager on every message, so Bind changes which manager a live
 * window talks to. TestBox owns RecordingControls or other controls and lays them out from their
 * fixed offsets; RecordingControl logs what reaches it.
 */
#include "tests/ui/support/pm_fixture.h"

#include "os/gui/module/module.h"
#include "os/gui/window/rects.h"
#include "os/gui/window/window_api.h"

namespace ui_test {
namespace {

// Shared by HostProc and the fixture; null outside a test, so stray messages then go straight to
// DefWindowProcW.
DuiLib::CPaintManagerUI* g_manager = nullptr;

os::LRESULT HostProc(os::HWND hwnd, os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) {
  os::LRESULT result = 0;
  // The manager gets a message only when its paint window is this hwnd. Other windows of the
  // class, and messages MessageHandler declines, fall through to DefWindowProcW.
  if (g_manager && g_manager->GetPaintWindow() == hwnd && g_manager->MessageHandler(msg, wParam, lParam, result)) {
    return result;
  }
  return os::DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Each wide code unit becomes one char, so only ASCII names read back unchanged in the log.
std::string Narrow(const DuiLib::CUIString& text) { return std::string(text.view().begin(), text.view().end()); }

}  // namespace

// pos is turned into fixed placement: {10, 20, 50, 40} gives offset (10, 20) and a 40 x 20 size,
// which TestBox::SetPos later reads back.
RecordingControl::RecordingControl(std::vector<std::string>* log, const wchar_t* name, os::RECT pos,
                                   std::uint32_t flags, const wchar_t* cls)
    : log_(log), flags_(flags), class_(cls) {
  SetName(name);
  SetFixedXY(os::SIZE{pos.left, pos.top});
  SetFixedWidth(pos.right - pos.left);
  SetFixedHeight(pos.bottom - pos.top);
}

void RecordingControl::DoEvent(DuiLib::UiEvent& event) {
  // The event is copied before the base handles it, so tests see it as it arrived.
  events.push_back(event);
  if (log_) log_->push_back(Narrow(GetName()) + " " + std::to_string(event.Type));
  CControlUI::DoEvent(event);
}

bool RecordingControl::Activate() {
  // Counts only activations the base accepts.
  if (!CControlUI::Activate()) return false;
  ++activated;
  return true;
}

TestBox::~TestBox() {
  // The box owns its children; deleting one elsewhere as well would free it twice.
  for (DuiLib::CControlUI* child : children_) delete child;
}

void TestBox::Add(DuiLib::CControlUI* child) {
  children_.push_back(child);
  // A child added to a box that already has a manager is initialised at once; otherwise SetManager
  // attaches it later.
  if (GetManager()) GetManager()->InitControls(child, this);
}

void TestBox::SetManager(DuiLib::CPaintManagerUI* manager, DuiLib::CControlUI* parent, bool init) {
  // Children are attached before the box itself.
  for (DuiLib::CControlUI* child : children_) child->SetManager(manager, this, init);
  CControlUI::SetManager(manager, parent, init);
}

void TestBox::SetPos(os::RECT rc, bool need_invalidate) {
  CControlUI::SetPos(rc, need_invalidate);
  for (DuiLib::CControlUI* child : children_) {
    const os::SIZE xy = child->GetFixedXY();
    // Offsets are relative to the box: a child at (5, 5) of 10 x 10 in a box at (100, 50) gets
    // {105, 55, 115, 65}.
    const os::RECT r{rc.left + xy.cx, rc.top + xy.cy, rc.left + xy.cx + child->GetFixedWidth(),
                     rc.top + xy.cy + child->GetFixedHeight()};
    child->SetPos(r, false);
  }
}

DuiLib::CControlUI* TestBox::FindControl(DuiLib::FINDCONTROLPROC proc, void* data, std::uint32_t flags) {
  if ((flags & DuiLib::UIFIND_VISIBLE) && !IsVisible()) return nullptr;
  if ((flags & DuiLib::UIFIND_ENABLED) && !IsEnabled()) return nullptr;
  // data is read as a POINT only when UIFIND_HITTEST is set.
  if ((flags & DuiLib::UIFIND_HITTEST) && !os::PtInRect(&GetPos(), *static_cast<os::POINT*>(data))) return nullptr;
  if (flags & DuiLib::UIFIND_ME_FIRST) {
    if (DuiLib::CControlUI* me = CControlUI::FindControl(proc, data, flags)) return me;
  }
  if (flags & DuiLib::UIFIND_TOP_FIRST) {
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
      if (DuiLib::CControlUI* found = (*it)->FindControl(proc, data, flags)) return found;
    }
  } else {
    for (DuiLib::CControlUI* child : children_) {
      if (DuiLib::CControlUI* found = child->FindControl(proc, data, flags)) {
        // With UIFIND_UPDATETEST a child's hit is not returned; every child is still visited and
        // the box's own result follows.
        if (flags & DuiLib::UIFIND_UPDATETEST) continue;
        return found;
      }
    }
  }
  // The box already tested itself before its children, so it must not answer twice.
  if (flags & DuiLib::UIFIND_ME_FIRST) return nullptr;
  return CControlUI::FindControl(proc, data, flags);
}

bool TestBox::DoPaint(os::HDC dc, const os::RECT& paint, DuiLib::CControlUI* stop) {
  CControlUI::DoPaint(dc, paint, stop);
  for (DuiLib::CControlUI* child : children_) {
    // A child returning false ends the walk and the false is passed up, so later siblings go
    // unpainted.
    if (child->IsVisible() && !child->Paint(dc, paint, stop)) return false;
  }
  return true;
}

void PaintManagerTest::Bind(DuiLib::CPaintManagerUI* manager) { g_manager = manager; }

void PaintManagerTest::SetUp() {
  // Driver failures become gtest failures of the running test.
  driver_.SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
  os::LoadLibraryW(L"User32.dll");
  os::WNDCLASSEXW wc;
  wc.lpfnWndProc = HostProc;
  wc.lpszClassName = L"PmTestHost";
  wc.style = os::CS_DBLCLKS;
  wc.hCursor = os::LoadCursorW(nullptr, os::IDC_ARROW);
  os::RegisterClassExW(&wc);
  // From here on, messages for pm_'s paint window reach pm_ until TearDown or Bind changes it.
  g_manager = &pm_;
}

void PaintManagerTest::TearDown() {
  if (hwnd_ && os::IsWindow(hwnd_)) os::DestroyWindow(hwnd_);
  g_manager = nullptr;
}

os::HWND PaintManagerTest::MakeWindow(int width, int height, os::DWORD ex_style, bool visible) {
  hwnd_ = os::CreateWindowExW(ex_style, L"PmTestHost", L"", os::WS_POPUP | (visible ? os::WS_VISIBLE : 0), 100, 100,
                              width, height, nullptr, nullptr, nullptr, nullptr);
  pm_.Init(hwnd_);
  return hwnd_;
}

void PaintManagerTest::Pump() {
  os::MSG msg;
  // Capped at 10000 messages so a message that keeps reposting cannot hang the test; stops as soon
  // as the queue is empty.
  for (int i = 0; i < 10000 && os::PeekMessageW(&msg, nullptr, 0, 0, os::PM_REMOVE); ++i) {
    // A message the manager's TranslateMessage consumes is neither translated nor dispatched.
    if (DuiLib::CPaintManagerUI::TranslateMessage(&msg)) continue;
    os::TranslateMessage(&msg);
    os::DispatchMessageW(&msg);
  }
}

}  // namespace ui_test
