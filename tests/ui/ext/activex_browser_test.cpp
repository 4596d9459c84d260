// The web browser and Flash controls: hosting the test tree's fake browser
// and Flash objects when their classes are registered, and what each does
// when no object can be created (this platform has neither a browser engine
// nor a Flash player).
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "os/com/class_objects.h"
#include "os/file/path.h"
#include "os/gui/window/defs.h"
#include "os/gui/window/window_api.h"
#include "os/kernel/module.h"
#include "tests/ui/ext/ext_fixture.h"
#include "tests/ui/ext/fake_activex.h"
#include "ui/ext/activex/flash.h"
#include "ui/ext/activex/web_browser.h"

namespace {

using namespace DuiLib;

// Builds the fake module's path beside the running program, so the load in SetUp and every
// registration below point at the same file.
std::wstring FakePath() { return os::wpath::Join(os::wpath::Parent(os::GetModuleFileNameW()), L"fake_activex.dll"); }
// Registered to the fake module only in the Flash test, so the Flash control's creation ends in
// the fake there. The other tests leave it unregistered and no Flash object can be made.
constexpr os::Guid kFlashClass{0xD27CDB6E, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// Each test gets a fresh window from the base fixture and the fake module. SetUp clears the
// module's log, so a test sees only the calls it caused.
class BrowserTest : public ext_test::ExtWindowTest {
 protected:
  void SetUp() override {
    ext_test::ExtWindowTest::SetUp();
    // The handle is kept for Entry. A failed load stops the test before any entry point is looked
    // up through a null handle.
    module_ = os::LoadLibraryW(FakePath().c_str());
    ASSERT_NE(module_, nullptr);
    Entry<fake_activex::ClearFn>("fake_clear")();
  }
  void TearDown() override {
    // Detaching the root releases the controls and their objects. The Pump lets releases queued on
    // the message loop run before the live count is checked, so a leaked object is reported along
    // with the log of the calls it saw.
    pm_.AttachDialog(nullptr);
    Pump();
    EXPECT_EQ(Live(), 0) << Log();
    ext_test::ExtWindowTest::TearDown();
  }
  template <typename Fn>
  Fn Entry(const char* name) const {
    return os::ProcAs<Fn>(os::GetProcAddress(module_, name));
  }
  std::string Log() const { return Entry<fake_activex::LogFn>("fake_log")(); }
  int Live() const { return Entry<fake_activex::LiveFn>("fake_live")(); }
  void Open(const std::wstring& element) {
    ext_test::ExtWindowTest::Open(
        L"<Window><VerticalLayout inset=\"10,10,10,10\">" + element + L"</VerticalLayout></Window>", 300, 200);
  }
  os::HMODULE module_ = nullptr;
};

// Counts occurrences of word in log, overlapping ones included, because each search restarts one
// past the previous hit: Count("aaa", "aa") is 2. The match is case-sensitive, so "Unadvise" is
// not counted as "Advise".
std::size_t Count(const std::string& log, const std::string& word) {
  std::size_t n = 0;
  for (std::size_t at = log.find(word); at != std::string::npos; at = log.find(word, at + 1)) ++n;
  return n;
}

// Nothing here can produce an object: the ActiveX name resolves to no class, and neither the
// browser class nor the Flash class is registered.
TEST_F(BrowserTest, WithoutAnObjectTheControlsStayEmpty) {
  Open(
      L"<ActiveX name=\"ax\" clsid=\"Kelvars.NoSuchObject\"/><WebBrowser name=\"web\" homepage=\"https://a.example/\" "
      L"autonavi=\"true\"/><Flash name=\"flash\"/>");
  auto* web = Find<CWebBrowserUI>(L"web");
  auto* flash = Find<CFlashUI>(L"flash");
  ASSERT_NE(web, nullptr);
  ASSERT_NE(flash, nullptr);
  EXPECT_STREQ(web->GetClass(), L"WebBrowserUI");
  EXPECT_EQ(web->GetInterface(L"webbrowser"), web);
  EXPECT_EQ(flash->GetInterface(L"FLASH"), flash);
  EXPECT_EQ(web->GetClsid(), ole::CLSID_WebBrowser);
  EXPECT_EQ(web->GetHomePage(), L"https://a.example/");
  void* object = nullptr;
  for (CActiveXUI* c : {static_cast<CActiveXUI*>(Find<CActiveXUI>(L"ax")), static_cast<CActiveXUI*>(web),
                        static_cast<CActiveXUI*>(flash)}) {
    // With no object, the plain control and both subclasses answer alike: E_PENDING, and no host
    // window.
    EXPECT_EQ(c->GetControl(os::IID_IUnknown, &object), ole::E_PENDING);
    EXPECT_EQ(c->GetHostWindow(), nullptr);
  }
  EXPECT_EQ(web->GetWebBrowser2(), nullptr);
  EXPECT_EQ(flash->GetShockwaveFlash(), nullptr);
  // Navigating without a browser must do nothing; the empty log at the end shows the fake was
  // never reached.
  web->Navigate2(L"https://b.example/");
  EXPECT_EQ(flash->RegisterEventHandler(true), os::S_FALSE);
  os::MSG key{hwnd_, os::WM_KEYDOWN, 0x74, 0, 0, {}};
  // With no browser there is nothing to hand the key to.
  EXPECT_EQ(web->TranslateAccelerator(&key), os::E_NOTIMPL);
  EXPECT_EQ(Log(), "");
}

TEST_F(BrowserTest, BrowserNavigatesHomeOnceAndBecomesTheDocumentsUIHandler) {
  // Registering the browser class to the fake lets both WebBrowser controls create an object.
  ASSERT_EQ(os::RegisterInprocServer(ole::CLSID_WebBrowser, FakePath()), os::ERROR_SUCCESS);
  Open(
      L"<WebBrowser name=\"web\" homepage=\"https://home.example/\" autonavi=\"true\"/>"
      L"<WebBrowser name=\"quiet\" homepage=\"https://home.example/\"/>");
  auto* web = Find<CWebBrowserUI>(L"web");
  ASSERT_NE(web->GetWebBrowser2(), nullptr);
  const std::string log = Log();
  // Only the control with autonavi goes to its homepage, so the navigation appears once although
  // two browsers exist. Each browser connects its event sink, which gives two Advise entries.
  EXPECT_EQ(Count(log, "Navigate2(https://home.example/)"), 1u) << log;
  EXPECT_EQ(Count(log, "Advise"), 2u) << log;
  // The sink is connected before the first navigation, and the UI handler is set on the document
  // only after that navigation.
  EXPECT_LT(log.find("Advise"), log.find("Navigate2")) << log;
  EXPECT_LT(log.find("Navigate2"), log.find("get_Document SetUIHandler")) << log;

  // The script-error command: the error's properties are read and the
  // page's scripts go on, without a dialog.
  os::IUnknown* document = Entry<fake_activex::DocumentFn>("fake_document")();
  ASSERT_NE(document, nullptr);
  ole::VARIANT in, out;
  in.vt = ole::VT_UNKNOWN;
  in.punkVal = document;
  // Given the document, the handler reads the five error properties in order and returns VT_BOOL
  // true in out, which lets the scripts continue.
  EXPECT_EQ(web->Exec(&ole::CGID_DocHostCommandHandler, ole::OLECMDID_SHOWSCRIPTERROR, 0, &in, &out), os::S_OK);
  EXPECT_EQ(out.vt, ole::VT_BOOL);
  EXPECT_EQ(out.boolVal, ole::VARIANT_TRUE);
  EXPECT_NE(Log().find("Get(errorLine) Get(errorCharacter) Get(errorCode) Get(errorMessage) Get(errorUrl)"),
            std::string::npos);
  // Any other command id in the group is refused. A null group is refused with the unknown-group
  // code, even for the script-error command.
  EXPECT_EQ(web->Exec(&ole::CGID_DocHostCommandHandler, 41, 0, &in, &out), ole::OLECMDERR_E_NOTSUPPORTED);
  EXPECT_EQ(web->Exec(nullptr, ole::OLECMDID_SHOWSCRIPTERROR, 0, &in, &out), ole::OLECMDERR_E_UNKNOWNGROUP);
  // The browser's own context menu, and flat borders.
  EXPECT_EQ(web->ShowContextMenu(0, nullptr, nullptr, nullptr), os::S_FALSE);
  ole::DOCHOSTUIINFO info;
  EXPECT_EQ(web->GetHostInfo(&info), os::S_OK);
  // The flags are compared exactly, so any added or missing flag fails.
  EXPECT_EQ(info.dwFlags, 0x200004u);

  // Keys reach the browser first while the focus is in its window.
  os::SetFocus(web->GetHostWindow());
  Pump();
  os::MSG f5{web->GetHostWindow(), os::WM_KEYDOWN, 0x74, 0, 0, {}};
  os::MSG a{web->GetHostWindow(), os::WM_KEYDOWN, 'A', 0, 0, {}};
  os::MSG click{web->GetHostWindow(), os::WM_LBUTTONDOWN, 0, 0, 0, {}};
  // The browser takes F5, so the manager reports it handled; a plain letter goes on to normal
  // dispatch.
  EXPECT_TRUE(pm_.TranslateAccelerator(&f5));
  EXPECT_FALSE(pm_.TranslateAccelerator(&a));
  // Only key messages are offered to the browser; a click gets S_FALSE.
  EXPECT_EQ(web->TranslateAccelerator(&click), os::S_FALSE);
  os::SetFocus(hwnd_);
  // Once focus leaves the browser's window, even F5 is not passed on.
  EXPECT_EQ(web->TranslateAccelerator(&f5), os::S_FALSE);

  // A second creation releases the first object; the release order is the
  // connection, then the object.
  const int live = Live();
  Entry<fake_activex::ClearFn>("fake_clear")();
  EXPECT_TRUE(web->DoCreateControl());
  EXPECT_EQ(Live(), live);
  const std::string again = Log();
  EXPECT_LT(again.find("Unadvise(42)"), again.find("Close")) << again;
}

TEST_F(BrowserTest, SecurityManagerRefusesAndWritesEveryOutput) {
  // A control on the stack with no window: the security manager is reached through the control's
  // service provider, with no browser object at all.
  CWebBrowserUI web;
  void* part = nullptr;
  // IUnknown comes back as the IDocHostUIHandler base. The reference taken here is given back by
  // web.Release() at the end.
  ASSERT_EQ(web.QueryInterface(os::IID_IUnknown, &part), os::S_OK);
  EXPECT_EQ(part, static_cast<ole::IDocHostUIHandler*>(&web));
  ASSERT_EQ(web.QueryService(ole::IID_IInternetSecurityManager, ole::IID_IInternetSecurityManager, &part), os::S_OK);
  auto* manager = static_cast<ole::IInternetSecurityManager*>(part);
  // Setting part to a non-null value first proves that a refused service clears the out pointer.
  part = &web;
  EXPECT_EQ(web.QueryService(ole::SID_SDownloadManager, ole::SID_SDownloadManager, &part), os::E_NOINTERFACE);
  EXPECT_EQ(part, nullptr);

  std::uint32_t zone = 0;
  EXPECT_EQ(manager->MapUrlToZone(L"https://a.example/", &zone, 0), os::S_OK);
  EXPECT_EQ(zone, ole::URLZONE_UNTRUSTED);
  std::uint8_t policy[8];
  // 0xAB in every byte makes any byte the manager leaves untouched show up in the loop below.
  std::fill(std::begin(policy), std::end(policy), 0xAB);
  EXPECT_EQ(manager->ProcessUrlAction(L"https://a.example/", 0x1400, policy, sizeof policy, nullptr, 0, 0, 0),
            os::S_FALSE);
  // Only the first byte carries the policy; the rest of the buffer is zeroed.
  EXPECT_EQ(policy[0], ole::URLPOLICY_DISALLOW);
  for (std::size_t i = 1; i < sizeof policy; ++i) EXPECT_EQ(policy[i], 0) << i;
  std::uint8_t* custom = policy;
  // Nonzero starting values check that the refusal clears both the pointer and the size.
  std::uint32_t custom_size = 9;
  EXPECT_EQ(manager->QueryCustomPolicy(L"https://a.example/", ole::IID_IDispatch, &custom, &custom_size, nullptr, 0, 0),
            os::E_ACCESSDENIED);
  EXPECT_EQ(custom, nullptr);
  EXPECT_EQ(custom_size, 0u);
  std::uint32_t id_size = 5;
  EXPECT_EQ(manager->GetSecurityId(L"https://a.example/", nullptr, &id_size, 0), os::E_NOTIMPL);
  EXPECT_EQ(id_size, 0u);
  os::IUnknown* out = manager;
  EXPECT_EQ(manager->GetSecuritySite(&out), os::E_NOTIMPL);
  EXPECT_EQ(out, nullptr);
  out = manager;
  EXPECT_EQ(manager->GetZoneMappings(3, &out, 0), os::E_NOTIMPL);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(manager->SetZoneMapping(2, L"*.example", 0), os::E_ACCESSDENIED);
  // A null zone pointer is rejected rather than written through.
  EXPECT_EQ(manager->MapUrlToZone(L"x", nullptr, 0), os::E_POINTER);
  manager->Release();
  web.Release();
}

TEST_F(BrowserTest, FlashConnectsItsSinkAndLetsGoInOrder) {
  ASSERT_EQ(os::RegisterInprocServer(kFlashClass, FakePath()), os::ERROR_SUCCESS);
  Open(L"<Flash name=\"flash\"/>");
  auto* flash = Find<CFlashUI>(L"flash");
  ASSERT_NE(flash->GetShockwaveFlash(), nullptr);
  EXPECT_NE(Log().find("Advise"), std::string::npos) << Log();
  void* sink = nullptr;
  // The control answers for the Flash event interface itself, so it is its own sink, and an Invoke
  // of dispatch id 1 must succeed. The Release below balances the reference QueryInterface added.
  EXPECT_EQ(flash->QueryInterface(ole::DIID__IShockwaveFlashEvents, &sink), os::S_OK);
  EXPECT_EQ(flash->Invoke(1, os::IID_NULL, 0, 0, nullptr, nullptr, nullptr, nullptr), os::S_OK);
  flash->Release();
  // Clearing first leaves only the release calls in the log, where the connection must be undone
  // before the object is closed.
  Entry<fake_activex::ClearFn>("fake_clear")();
  flash->ReleaseControl();
  const std::string log = Log();
  EXPECT_LT(log.find("Unadvise(42)"), log.find("Close")) << log;
  EXPECT_EQ(flash->GetShockwaveFlash(), nullptr);
  EXPECT_EQ(Live(), 0);
}

}  // namespace
