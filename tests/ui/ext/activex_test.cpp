// The ActiveX host against the test tree's fake objects (fake_activex.dll,
// built beside this program): creation order, delayed creation, where a
// skin may load a module from, windowless drawing and message routing, the
// "UIActiveX" window of a windowed object, the site after release, and the
// browser and Flash controls with and without an object.
#include "ui/ext/activex/activex.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "os/base/text.h"
#include "os/com/class_objects.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/gui/raster/draw.h"
#include "os/gui/raster/objects.h"
#include "os/gui/window/defs.h"
#include "os/gui/window/window_api.h"
#include "os/kernel/module.h"
#include "tests/ui/ext/ext_fixture.h"
#include "tests/ui/ext/fake_activex.h"
#include "ui/ext/activex/activex_site.h"
#include "ui/ext/activex/flash.h"
#include "ui/ext/activex/web_browser.h"

namespace {

using namespace DuiLib;
using fake_activex::ClassOf;

// The fake module's path beside the running program; skins name it relative to the program folder,
// and registrations use this full path.
std::wstring FakePath() { return os::wpath::Join(os::wpath::Parent(os::GetModuleFileNameW()), L"fake_activex.dll"); }

// The fake module's entry points (the module stays loaded for the process).
struct FakeModule {
  // Loading in the constructor makes the module ready before SetUp runs. No destructor frees the
  // handle.
  FakeModule() : module(os::LoadLibraryW(FakePath().c_str())) {}
  template <typename Fn>
  Fn Entry(const char* name) const {
    return os::ProcAs<Fn>(os::GetProcAddress(module, name));
  }
  std::string Log() const { return Entry<fake_activex::LogFn>("fake_log")(); }
  void Clear() const { Entry<fake_activex::ClearFn>("fake_clear")(); }
  int Live() const { return Entry<fake_activex::LiveFn>("fake_live")(); }
  os::HMODULE module;
};

// Skins take class ids as strings, so each kind's id is formatted for the clsid attribute.
std::wstring Id(fake_activex::Kind kind) { return os::GuidToString(ClassOf(kind)); }

// Paints the object's place red.
void PaintRed(os::HDC dc, const ole::RECTL* b) {
  // The object's bounds arrive as RECTL and are copied into a RECT for the fill.
  const os::RECT r{b->left, b->top, b->right, b->bottom};
  // The colour is in COLORREF order, with red in the low byte. The brush is deleted right after
  // the fill, so each paint leaves no GDI object behind.
  const os::HBRUSH brush = os::CreateSolidBrush(0x0000FF);
  os::FillRect(dc, &r, brush);
  os::DeleteObject(brush);
}

bool Contains(const std::string& log, const std::string& words) { return log.find(words) != std::string::npos; }

// Every test starts with an empty log and the red painter installed, and must end with no fake
// object alive.
class ActiveXTest : public ext_test::ExtWindowTest {
 protected:
  void SetUp() override {
    ext_test::ExtWindowTest::SetUp();
    // A failed load in the member is reported here with the system's last error.
    ASSERT_NE(fake_.module, nullptr) << os::LastError();
    fake_.Clear();
    // With the painter installed, a windowless object's drawing shows up in the window's own
    // pixels.
    fake_.Entry<fake_activex::SetPainterFn>("fake_set_painter")(&PaintRed);
  }
  void TearDown() override {
    pm_.AttachDialog(nullptr);
    Pump();
    // Checked before the painter is removed and the base window closes, so a leak is reported with
    // the calls the object saw.
    EXPECT_EQ(fake_.Live(), 0) << "objects left: " << fake_.Log();
    fake_.Entry<fake_activex::SetPainterFn>("fake_set_painter")(nullptr);
    ext_test::ExtWindowTest::TearDown();
  }
  // A window of one ActiveX control "ax" at (20, 20)-(220, 120) with an
  // object of that kind from the fake module.
  void OpenOne(fake_activex::Kind kind) {
    // The inset places the control at (20, 20). The trailing controls take the rest of the row and
    // the column, so the control keeps 200 by 100.
    Open(
        L"<Window><VerticalLayout inset=\"20,20,20,20\"><HorizontalLayout height=\"100\"><ActiveX name=\"ax\" "
        L"width=\"200\" modulename=\"fake_activex.dll\" clsid=\"" +
            Id(kind) + L"\"/><Control/></HorizontalLayout><Control/></VerticalLayout></Window>",
        300, 200);
  }
  FakeModule fake_;
};

TEST_F(ActiveXTest, ObjectsAreCreatedSitedAndActivatedInOrder) {
  struct Case {
    fake_activex::Kind kind;
    const char* log;  // what the object saw, up to its site holder's site
  };
  // Each log must appear as one unbroken substring. The windowless object gets its rects in window
  // coordinates, (20,20,220,120), and the windowed one gets (0,0,200,100) in its own child window.
  // The extent is 200 by 100 pixels in hundredths of a millimetre at 96 per inch, truncated: 200 *
  // 2540 / 96 = 5291.7, logged as 5291. DoVerb(-5) is the in-place activation verb. The invisible
  // object is never activated, and a failing InitNew unwinds the site and closes the object.
  const Case cases[] = {
      {fake_activex::kWindowless,
       "GetMiscStatus SetClientSite InitNew SetHostNames(UIActiveX) DoVerb(-5) SetObjectRects(20,20,220,120) "
       "Activated(windowless) OneFrame SetSite SetExtent(5291,2645) SetObjectRects(20,20,220,120)"},
      {fake_activex::kWindowed,
       "GetMiscStatus InitNew SetClientSite SetHostNames(UIActiveX) DoVerb(-5) SetObjectRects(0,0,200,100) "
       "Activated(windowed) OneFrame SetSite SetExtent(5291,2645) SetObjectRects(0,0,200,100)"},
      {fake_activex::kInvisible, "GetMiscStatus InitNew SetClientSite SetHostNames(UIActiveX) SetSite SetExtent"},
      {fake_activex::kFailingInit, "GetMiscStatus InitNew SetSite(null) Close SetClientSite(null)"},
      {fake_activex::kThrowing, "GetMiscStatus InitNew SetClientSite SetHostNames(UIActiveX) DoVerb(-5) SetSite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Each case clears the log and opens a fresh window, so no case's calls spill into the next.
    fake_.Clear();
    OpenOne(c.kind);
    EXPECT_TRUE(Contains(fake_.Log(), c.log)) << fake_.Log();
    auto* ax = Find<CActiveXUI>(L"ax");
    void* object = nullptr;
    // The object whose InitNew failed was released during unwinding, so the control has nothing to
    // hand out.
    EXPECT_EQ(ax->GetControl(ole::IID_IOleObject, &object),
              c.kind == fake_activex::kFailingInit ? ole::E_PENDING : os::S_OK);
    // Balances the reference that GetControl returned.
    if (object) static_cast<ole::IOleObject*>(object)->Release();
  }
}

TEST_F(ActiveXTest, DelayCreateDecidesWhenTheObjectIsMade) {
  const std::wstring clsid = Id(fake_activex::kWindowless);
  {
    // A control with no manager. Setting the clsid alone does not create the object, because
    // creation is delayed by default.
    CActiveXUI ax;
    ax.SetModuleName(L"fake_activex.dll");
    void* object = nullptr;
    ax.SetAttribute(L"clsid", clsid.c_str());
    EXPECT_EQ(ax.GetControl(os::IID_IUnknown, &object), ole::E_PENDING);
    EXPECT_EQ(fake_.Log(), "");
    // Switching delaycreate off while a clsid is set creates the object at once. With no window,
    // the object is initialised but never activated.
    ax.SetAttribute(L"delaycreate", L"false");
    EXPECT_TRUE(Contains(fake_.Log(), "InitNew")) << fake_.Log();
    EXPECT_FALSE(Contains(fake_.Log(), "DoVerb")) << "no window to activate in";
  }
  EXPECT_EQ(fake_.Live(), 0);
  fake_.Clear();
  {
    CActiveXUI ax;
    ax.SetAttribute(L"modulename", L"fake_activex.dll");
    // With delaycreate switched off first, creation waits until a clsid arrives.
    ax.SetAttribute(L"delaycreate", L"false");
    EXPECT_EQ(fake_.Log(), "");
    ax.SetAttribute(L"clsid", clsid.c_str());
    EXPECT_TRUE(Contains(fake_.Log(), "InitNew")) << fake_.Log();
    // Names that give no class leave it as it was.
    EXPECT_FALSE(ax.CreateControl(L"Kelvars.NoSuchObject"));
    EXPECT_FALSE(ax.CreateControl(L"{not a class id}"));
    EXPECT_EQ(ax.GetClsid(), ClassOf(fake_activex::kWindowless));
  }
}

// Checks which module paths a skin may name, and that a refused path still leaves the class's
// registration as a way to create the object.
TEST_F(ActiveXTest, ModulesComeFromTheProgramFolderOrTheRegistration) {
  // A copy of the module outside the program's folder.
  const std::wstring planted = L"C:\\planted\\fake_activex.dll";
  // ToHostPath maps the program's drive path onto the host file system, so the copy sits in a
  // folder outside the program's.
  std::filesystem::create_directories(os::ToHostPath(L"C:\\planted"));
  std::filesystem::copy_file(os::ToHostPath(FakePath()), os::ToHostPath(L"C:\\planted") / "fake_activex.dll");
  struct Case {
    std::wstring module;
    bool created;
  };
  // Names that resolve into the program's folder are accepted, even through sub\..\; names outside
  // it are refused, including an escape by .., a system folder or an empty name.
  const Case cases[] = {
      {L"fake_activex.dll", true},
      {FakePath(), true},
      {L"sub\\..\\fake_activex.dll", true},
      {planted, false},
      {L"..\\fake_activex.dll", false},
      {L"C:\\Windows\\fake_activex.dll", false},
      {L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(os::WideToUtf8(c.module));
    CActiveXUI ax;
    ax.SetModuleName(c.module.c_str());
    // CreateControl only records the class. DoCreateControl makes the object, and that fails when
    // the module is refused.
    ax.CreateControl(ClassOf(fake_activex::kWindowless));
    ax.DoCreateControl();
    void* object = nullptr;
    // Any success code counts as created.
    EXPECT_EQ(os::Succeeded(ax.GetControl(os::IID_IUnknown, &object)), c.created);
    if (object) static_cast<os::IUnknown*>(object)->Release();
  }
  // A refused module falls back to the class's registration.
  ASSERT_EQ(os::RegisterInprocServer(ClassOf(fake_activex::kWindowless), FakePath(), L"Kelvars.FakeWindowless"),
            os::ERROR_SUCCESS);
  CActiveXUI ax;
  ax.SetModuleName(planted.c_str());
  ax.SetAttribute(L"delaycreate", L"false");
  // The clsid is given by the ProgID that the registration above made known.
  ax.SetAttribute(L"clsid", L"Kelvars.FakeWindowless");
  void* object = nullptr;
  ASSERT_EQ(ax.GetControl(os::IID_IUnknown, &object), os::S_OK);
  static_cast<os::IUnknown*>(object)->Release();
}

TEST_F(ActiveXTest, WindowlessObjectPaintsAndGetsOnlyItsMessages) {
  OpenOne(fake_activex::kWindowless);
  auto* ax = Find<CActiveXUI>(L"ax");
  // A windowless object draws and takes messages through the main window, so it has no child
  // window.
  EXPECT_EQ(ax->GetHostWindow(), hwnd_);
  EXPECT_EQ(Pixel(60, 60) & 0xFFFFFF, 0xFF0000u);  // drawn into the window
  // Real input: a click on the hit area (the left half) reaches it.
  fake_.Clear();
  // The fake logs message ids in hex: 201 and 202 are the click's button down and up.
  Click(60, 60);
  EXPECT_TRUE(Contains(fake_.Log(), "Msg(201) Msg(202)")) << fake_.Log();

  struct Case {
    const char* name;
    os::UINT msg;
    os::POINT at;  // client point of the message (or of the cursor)
    bool focused;
    bool passed;
    bool handled;
  };
  // The hit area is the control's left half: (60, 60) and (30, 30) lie in it, and (180, 60) lies
  // in the control but outside it. There, moves and wheels are passed and handled, cursor and
  // context-menu messages are passed but left unhandled, keys pass only with focus, and timers
  // never pass.
  const Case cases[] = {
      {"move over the hit area", os::WM_MOUSEMOVE, {60, 60}, false, true, true},
      {"move over the rest", os::WM_MOUSEMOVE, {180, 60}, false, false, false},
      {"cursor over the hit area", os::WM_SETCURSOR, {60, 60}, false, true, false},
      {"cursor over the rest", os::WM_SETCURSOR, {180, 60}, false, false, false},
      {"wheel over the hit area", os::WM_MOUSEWHEEL, {30, 30}, false, true, true},
      {"wheel over the rest", os::WM_MOUSEWHEEL, {180, 30}, false, false, false},
      {"key without focus", os::WM_KEYDOWN, {0, 0}, false, false, false},
      {"key with focus", os::WM_KEYDOWN, {0, 0}, true, true, true},
      {"context menu", os::WM_CONTEXTMENU, {0, 0}, false, true, false},
      {"timer", os::WM_TIMER, {0, 0}, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Focus set in one case stays for the cases after it.
    if (c.focused) ax->SetFocus();
    const os::POINT screen = Screen(c.at.x, c.at.y);
    // The real cursor is moved as well, for messages that take their point from the cursor rather
    // than from lParam.
    driver_.MouseMove(screen.x, screen.y);
    Pump();
    // x goes in the low word and y in the high word: (60, 60) becomes 60 | 60 << 16. A wheel
    // message carries screen coordinates instead.
    os::LPARAM lParam = c.at.x | (c.at.y << 16);
    if (c.msg == os::WM_MOUSEWHEEL) lParam = screen.x | (screen.y << 16);
    if (c.msg == os::WM_SETCURSOR) lParam = 1 | (os::WM_MOUSEMOVE << 16);  // HTCLIENT, the mouse message
    fake_.Clear();
    bool handled = false;
    ax->MessageHandler(c.msg, 0, lParam, handled);
    EXPECT_EQ(!fake_.Log().empty(), c.passed) << fake_.Log();
    EXPECT_EQ(handled, c.handled);
  }
  // While it holds the mouse it gets moves outside its hit area too.
  bool handled = false;
  // The button down inside the hit area captures the mouse, so a move at (200, 150), below the
  // control, still reaches the object. After the button up it no longer does.
  ax->MessageHandler(os::WM_LBUTTONDOWN, 0, 60 | (60 << 16), handled);
  fake_.Clear();
  ax->MessageHandler(os::WM_MOUSEMOVE, 0, 200 | (150 << 16), handled);
  EXPECT_EQ(fake_.Log(), "Msg(200)");
  ax->MessageHandler(os::WM_LBUTTONUP, 0, 200 | (150 << 16), handled);
  fake_.Clear();
  ax->MessageHandler(os::WM_MOUSEMOVE, 0, 200 | (150 << 16), handled);
  EXPECT_EQ(fake_.Log(), "");
  // With mouse input disabled, even a move inside the hit area is not passed.
  ax->SetMouseEnabled(false);
  ax->MessageHandler(os::WM_MOUSEMOVE, 0, 60 | (60 << 16), handled);
  EXPECT_EQ(fake_.Log(), "");
}

TEST_F(ActiveXTest, AViewWithoutHitTestingTakesItsWholePlace) {
  OpenOne(fake_activex::kPlainWindowless);
  auto* ax = Find<CActiveXUI>(L"ax");
  bool handled = false;
  fake_.Clear();
  // Without hit testing, the whole span x = 20 to 220 takes the mouse: 180 is inside it, and 240
  // is past the right edge.
  ax->MessageHandler(os::WM_MOUSEMOVE, 0, 180 | (60 << 16), handled);
  EXPECT_EQ(fake_.Log(), "Msg(200)");
  fake_.Clear();
  ax->MessageHandler(os::WM_MOUSEMOVE, 0, 240 | (60 << 16), handled);
  EXPECT_EQ(fake_.Log(), "");
}

TEST_F(ActiveXTest, WindowedObjectLivesInAChildWindowThatFollowsTheControl) {
  OpenOne(fake_activex::kWindowed);
  auto* ax = Find<CActiveXUI>(L"ax");
  const os::HWND child = ax->GetHostWindow();
  ASSERT_NE(child, nullptr);
  EXPECT_NE(child, hwnd_);
  EXPECT_EQ(os::GetParent(child), hwnd_);
  wchar_t title[32] = {};
  os::GetWindowTextW(child, title, 32);
  EXPECT_STREQ(title, L"UIActiveX");
  // Gives the child's place in the main window's client coordinates, as "x,y wxh".
  auto place = [&] {
    os::RECT r{};
    os::GetWindowRect(child, &r);
    os::POINT tl{r.left, r.top};
    os::ScreenToClient(hwnd_, &tl);
    return std::to_string(tl.x) + "," + std::to_string(tl.y) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
  };
  EXPECT_EQ(place(), "20,20 200x100");
  // SetPos moves the child at once, with no Pump needed.
  ax->SetPos({30, 40, 130, 90});
  EXPECT_EQ(place(), "30,40 100x50");
  ax->Move({5, 5});
  Pump();
  const os::RECT pos = ax->GetPos();
  // After Move, the layout runs on the pump, so the child is compared with whatever pos the
  // control ends up with.
  EXPECT_EQ(place(), std::to_string(pos.left) + "," + std::to_string(pos.top) + " " +
                         std::to_string(pos.right - pos.left) + "x" + std::to_string(pos.bottom - pos.top));
  ax->SetVisible(false);
  EXPECT_FALSE(os::IsWindowVisible(child));
  ax->SetVisible(true);
  EXPECT_TRUE(os::IsWindowVisible(child));
  // Focus in the window activates the object's UI.
  fake_.Clear();
  os::SetFocus(child);
  Pump();
  // -4 is the UI-activate verb, as opposed to the -5 of creation.
  EXPECT_TRUE(Contains(fake_.Log(), "DoVerb(-4)")) << fake_.Log();
  // Another class: at the next layout the old object and its window go and
  // the new object is made and announced.
  notes_.clear();
  // CreateControl only records the new class. The switch happens at the next SetPos, which
  // releases the old object and destroys its child window.
  ax->CreateControl(ClassOf(fake_activex::kWindowless));
  ax->SetPos(ax->GetPos());
  EXPECT_FALSE(os::IsWindow(child));
  EXPECT_EQ(Heard({"showactivex"}), std::vector<std::string>{"showactivex:ax 0 0"});
  // The windowless replacement uses the main window.
  EXPECT_EQ(ax->GetHostWindow(), hwnd_);
  // Released: the window goes with the object.
  ax->ReleaseControl();
  EXPECT_EQ(ax->GetHostWindow(), nullptr);
}

TEST_F(ActiveXTest, ASiteTheObjectKeepsAnswersUnexpectedAfterRelease) {
  // The fake keeps a reference to the site it is given, so the site outlives the control's object.
  fake_.Entry<fake_activex::KeepSiteFn>("fake_keep_site")(true);
  OpenOne(fake_activex::kWindowless);
  auto* ax = Find<CActiveXUI>(L"ax");
  os::IUnknown* kept = fake_.Entry<fake_activex::KeptSiteFn>("fake_kept_site")();
  ASSERT_NE(kept, nullptr);
  os::ComPtr<ole::IOleContainer> container;
  // The kept site also answers as the container that holds the control's object.
  ASSERT_EQ(os::ComPtr<os::IUnknown>::Share(kept).As(ole::IID_IOleContainer, &container), os::S_OK);
  // The container enumerates its one object.
  os::ComPtr<ole::IEnumUnknown> objects;
  ASSERT_EQ(container->EnumObjects(0, objects.Put()), os::S_OK);
  os::IUnknown* items[2] = {};
  os::ULONG fetched = 0;
  EXPECT_EQ(objects->Next(1, items, &fetched), os::S_OK);
  EXPECT_EQ(fetched, 1u);
  ASSERT_NE(items[0], nullptr);
  items[0]->Release();
  // A second Next finds the enumeration exhausted and fetches nothing.
  EXPECT_EQ(objects->Next(1, items, &fetched), os::S_FALSE);
  EXPECT_EQ(fetched, 0u);
  objects.Reset();
  // IUnknown is the in-place site.
  void* unknown = nullptr;
  ASSERT_EQ(kept->QueryInterface(os::IID_IUnknown, &unknown), os::S_OK);
  static_cast<os::IUnknown*>(unknown)->Release();

  ax->ReleaseControl();
  // The object is gone, while the site it was given lives on through the fake's reference.
  EXPECT_EQ(fake_.Live(), 0);
  os::ComPtr<ole::IOleInPlaceSiteWindowless> site;
  ASSERT_EQ(os::ComPtr<os::IUnknown>::Share(kept).As(ole::IID_IOleInPlaceSiteWindowless, &site), os::S_OK);
  os::HWND window = nullptr;
  os::HDC dc = nullptr;
  // Each call on the orphaned site reports E_UNEXPECTED instead of acting for a control that no
  // longer has an object.
  EXPECT_EQ(site->GetWindow(&window), os::E_UNEXPECTED);
  EXPECT_EQ(site->GetCapture(), os::E_UNEXPECTED);
  EXPECT_EQ(site->SetFocus(true), os::E_UNEXPECTED);
  EXPECT_EQ(site->GetDC(nullptr, 0, &dc), os::E_UNEXPECTED);
  bool no_redraw = false;
  EXPECT_EQ(site->OnInPlaceActivateEx(&no_redraw, ole::ACTIVATE_WINDOWLESS), os::E_UNEXPECTED);
  EXPECT_EQ(container->EnumObjects(0, objects.Put()), os::E_UNEXPECTED);
  os::ComPtr<ole::IOleClientSite> client;
  ASSERT_EQ(site.As(ole::IID_IOleClientSite, &client), os::S_OK);
  EXPECT_EQ(client->ShowObject(), os::E_UNEXPECTED);
  // The test's own references are released before the fake drops its reference, and keeping is
  // then switched off for the tests that follow.
  site.Reset();
  container.Reset();
  client.Reset();
  fake_.Entry<fake_activex::DropSiteFn>("fake_drop_site")();
  fake_.Entry<fake_activex::KeepSiteFn>("fake_keep_site")(false);
}

}  // namespace
