// The skinned window base over the headless window system and a real skin
// file: "closebtn" ends the modal loop with 1, the caption and size-box
// hit tests, the min/max info from the window's monitor, the round region
// one pixel larger than the window, the maximise-button swap and a skin
// that cannot be built.
#include "ui/window/window_impl_base.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/gui/bridge/window_region.h"
#include "os/gui/headless/driver.h"
#include "os/gui/raster/objects.h"
#include "os/gui/raster/region.h"
#include "tests/support/test_machine.h"
#include "ui/core/control.h"
#include "ui/layout/container.h"
#include "ui/render/resource_manager.h"

namespace {

using namespace DuiLib;
using namespace os;

// A 300 x 200 skin with a 48-pixel caption, 4-pixel size box and 4 x 4 round corners. Track limits
// are 100 x 80 minimum and 600 maximum height, with 0 maximum width. The caption row holds title,
// tile, maxbtn, a hidden restorebtn and closebtn.
constexpr const char* kSkin =
    "<Window size=\"300,200\" caption=\"0,0,0,48\" sizebox=\"4,4,4,4\" roundcorner=\"4,4\" mininfo=\"100,80\" "
    "maxinfo=\"0,600\">"
    "<VerticalLayout><HorizontalLayout height=\"48\"><Control name=\"title\"/><TileLayout name=\"tile\" width=\"40\"/>"
    "<Control name=\"maxbtn\" width=\"20\"/><Control name=\"restorebtn\" width=\"20\" visible=\"false\"/>"
    "<Control name=\"closebtn\" width=\"20\"/></HorizontalLayout><Control name=\"body\"/></VerticalLayout></Window>";

// Loads the named skin, main.xml by default. Open makes a visible 300 x 200 popup at (100, 100),
// the geometry the hit-test cases assume.
class SkinWnd : public WindowImplBase {
 public:
  explicit SkinWnd(const wchar_t* skin = L"main.xml") : skin_(skin) {}
  HWND Open(HWND owner = nullptr) { return Create(owner, L"skin", WS_POPUP | WS_VISIBLE, 0, 100, 100, 300, 200); }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"UiSkinWnd"; }
  CUIString GetSkinFile() override { return skin_; }

 private:
  const wchar_t* skin_;
};

// Collects every file name passed to the skin failure handler; SetUp clears it.
std::vector<CUIString> g_failed_skins;

class WindowImplBaseTest : public ::testing::Test {
 protected:
  // One 1920 x 1080 screen whose work area starts at y 40; the min/max test reads its numbers from
  // this.
  WindowImplBaseTest() : driver_(gui::ScreenInfo{{0, 0, 1920, 1080}, {0, 40, 1920, 1080}}) {}
  void SetUp() override {
    driver_.SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
    CPaintManagerUI::SetInstance(reinterpret_cast<HINSTANCE>(std::uintptr_t{0x400000}));
    CPaintManagerUI::SetResourcePath(L"C:\\skin");
    testing_support::WriteFile(os::ToHostPath(L"C:\\skin\\main.xml"), kSkin);
    // Installed for each test and removed in TearDown, so the handler never outlives the fixture.
    WindowImplBase::SetSkinFailureHandler([](const CUIString& file) { g_failed_skins.push_back(file); });
    g_failed_skins.clear();
  }
  void TearDown() override { WindowImplBase::SetSkinFailureHandler(nullptr); }
  // x and y are screen coordinates packed into the message's lParam.
  LRESULT HitTest(HWND hwnd, int x, int y) { return SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(x, y)); }

  gui::HeadlessDriver driver_;
};

TEST_F(WindowImplBaseTest, ClickingCloseBtnEndsTheModalLoopWithOne) {
  SkinWnd w;
  ASSERT_NE(w.Open(), nullptr);
  // Runs once the modal loop is idle, when the skin is built and "closebtn" can be found.
  driver_.WhenIdle([&] {
    CControlUI* close = w.GetPaintManager().FindControl(L"closebtn");
    ASSERT_NE(close, nullptr);
    w.GetPaintManager().SendNotify(close, L"click");
  });
  EXPECT_EQ(w.ShowModal(), 1u);
  // The window is gone once the loop ends.
  EXPECT_EQ(w.GetHWND(), nullptr);
}

TEST_F(WindowImplBaseTest, CaptionAndSizeBoxHitTests) {
  SkinWnd w;
  HWND hwnd = w.Open();
  ASSERT_NE(hwnd, nullptr);
  driver_.PumpUntilIdle();  // the first paint lays the skin out
  struct Case {
    int x, y;
    LRESULT expected;
  };
  // Window at (100, 100), 300 x 200; the caption row holds "title", the
  // tile layout (not a caption class) and three 20-pixel controls.
  const Case cases[] = {
      {102, 102, HTTOPLEFT}, {250, 102, HTTOP},        {397, 102, HTTOPRIGHT}, {102, 200, HTLEFT},
      {397, 200, HTRIGHT},   {102, 297, HTBOTTOMLEFT}, {250, 297, HTBOTTOM},   {397, 297, HTBOTTOMRIGHT},
      {150, 120, HTCAPTION}, {150, 200, HTCLIENT},
  };
  for (const Case& c : cases) EXPECT_EQ(HitTest(hwnd, c.x, c.y), c.expected) << c.x << "," << c.y;
  CControlUI* tile = w.GetPaintManager().FindControl(L"tile");
  ASSERT_NE(tile, nullptr);
  const RECT t = tile->GetPos();
  // The tile layout inside the caption row answers client, not caption.
  EXPECT_EQ(HitTest(hwnd, 100 + (t.left + t.right) / 2, 120), HTCLIENT);
  // Maximised: no size box, the corner is caption.
  ShowWindow(hwnd, SW_MAXIMIZE);
  driver_.PumpUntilIdle();
  RECT r;
  GetWindowRect(hwnd, &r);
  EXPECT_EQ(HitTest(hwnd, r.left + 2, r.top + 2), HTCAPTION);
  DestroyWindow(hwnd);
}

TEST_F(WindowImplBaseTest, MinMaxInfoUsesTheWindowsMonitorAndTheSkinLimits) {
  SkinWnd w;
  HWND hwnd = w.Open();
  ASSERT_NE(hwnd, nullptr);
  MINMAXINFO info{};
  SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  // Maximised position and size follow the work area (0, 40) to (1920, 1080): 1920 x 1040.
  EXPECT_EQ(info.ptMaxPosition.x, 0);
  EXPECT_EQ(info.ptMaxPosition.y, 40);
  EXPECT_EQ(info.ptMaxSize.x, 1920);
  EXPECT_EQ(info.ptMaxSize.y, 1040);
  EXPECT_EQ(info.ptMaxTrackSize.x, 1920);  // "maxinfo" 0 on this axis
  EXPECT_EQ(info.ptMaxTrackSize.y, 600);
  EXPECT_EQ(info.ptMinTrackSize.x, 100);
  EXPECT_EQ(info.ptMinTrackSize.y, 80);
  DestroyWindow(hwnd);
}

TEST_F(WindowImplBaseTest, TheRoundRegionIsOnePixelLargerThanTheWindow) {
  SkinWnd w;
  HWND hwnd = w.Open();
  ASSERT_NE(hwnd, nullptr);
  // Resizing to 250 x 150 rebuilds the region, whose box then ends at 251, 151.
  SetWindowPos(hwnd, nullptr, 0, 0, 250, 150, SWP_NOMOVE | SWP_NOZORDER);
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(hwnd, region), 0);
  RECT box;
  GetRgnBox(region, &box);
  EXPECT_EQ(box.right, 251);
  EXPECT_EQ(box.bottom, 151);
  EXPECT_FALSE(PtInRegion(region, 0, 0));  // a cut corner
  // The bottom-centre point at y 150 is inside because the region reaches one pixel past the
  // 150-high window.
  EXPECT_TRUE(PtInRegion(region, 125, 150));
  DeleteObject(region);
  DestroyWindow(hwnd);
}

TEST_F(WindowImplBaseTest, MaximisingSwapsTheMaxAndRestoreButtons) {
  SkinWnd w;
  HWND hwnd = w.Open();
  ASSERT_NE(hwnd, nullptr);
  CPaintManagerUI& pm = w.GetPaintManager();
  // Maximising hides maxbtn and shows restorebtn; restoring reverses both.
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_FALSE(pm.FindControl(L"maxbtn")->IsVisible());
  EXPECT_TRUE(pm.FindControl(L"restorebtn")->IsVisible());
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_TRUE(pm.FindControl(L"maxbtn")->IsVisible());
  EXPECT_FALSE(pm.FindControl(L"restorebtn")->IsVisible());
  DestroyWindow(hwnd);
}

TEST_F(WindowImplBaseTest, ASkinThatCannotBeBuiltGoesToTheFailureHandler) {
  SkinWnd w(L"missing.xml");
  // Creation fails, and the handler hears the file name exactly once.
  EXPECT_EQ(w.Open(), nullptr);
  ASSERT_EQ(g_failed_skins.size(), 1u);
  EXPECT_EQ(g_failed_skins[0], L"missing.xml");
}

TEST_F(WindowImplBaseTest, WindowAttributesReadOnlyTheirOwnTextAndTheirExactNames) {
  testing_support::WriteFile(os::ToHostPath(L"C:\\skin\\attrs.xml"),
                             "<Window size=\"250\" caption=\"0,0,0\" roundcorner=\"4\" mininfo=\"7\" Opacity=\"128\" "
                             "Layered=\"true\"><Control/></Window>");
  SkinWnd w(L"attrs.xml");
  HWND hwnd = w.Open();
  ASSERT_NE(hwnd, nullptr);
  CPaintManagerUI& pm = w.GetPaintManager();
  // A size with one number sets only the width; cy stays 0.
  EXPECT_EQ(pm.GetInitSize().cx, 250);
  EXPECT_EQ(pm.GetInitSize().cy, 0);
  const RECT caption = pm.GetCaptionRect();
  // A caption with three numbers leaves bottom 0, and roundcorner and mininfo with one number each
  // set only cx.
  EXPECT_EQ(caption.bottom, 0);
  EXPECT_EQ(pm.GetRoundCorner().cx, 4);
  EXPECT_EQ(pm.GetRoundCorner().cy, 0);
  EXPECT_EQ(pm.GetMinInfo().cx, 7);
  EXPECT_EQ(pm.GetMinInfo().cy, 0);
  EXPECT_EQ(pm.GetOpacity(), 128);  // "Opacity" compares without case
  EXPECT_FALSE(pm.IsLayered());     // "layered" only as written
  DestroyWindow(hwnd);
}

TEST_F(WindowImplBaseTest, ARemovedChildLivesUntilTheDelayedCleanUp) {
  SkinWnd w;
  HWND hwnd = w.Open();
  ASSERT_NE(hwnd, nullptr);
  bool deleted = false;
  struct Watched : CControlUI {
    explicit Watched(bool* flag) : flag_(flag) {}
    ~Watched() override { *flag_ = true; }
    bool* flag_;
  };
  // The root is used as a container to add and remove a watched child.
  auto* root = static_cast<CContainerUI*>(w.GetPaintManager().GetRoot()->GetInterface(L"Container"));
  ASSERT_NE(root, nullptr);
  auto* child = new Watched(&deleted);
  ASSERT_TRUE(root->Add(child));
  // Adding attaches the child to the window's manager.
  EXPECT_EQ(child->GetManager(), &w.GetPaintManager());
  ASSERT_TRUE(root->Remove(child));
  // Removal does not delete the child at once; the deletion runs when the message queue is pumped.
  EXPECT_FALSE(deleted);
  driver_.PumpUntilIdle();
  EXPECT_TRUE(deleted);
  DestroyWindow(hwnd);
}

TEST_F(WindowImplBaseTest, LayoutsPaintTheirChildrenInPlace) {
  // 200 x 100: a red 30-pixel row, then a row of a green 50-pixel cell and a
  // blue rest with 10 pixels of inset; a yellow float square over the
  // bottom-right corner.
  testing_support::WriteFile(
      os::ToHostPath(L"C:\\skin\\paint.xml"),
      "<Window size=\"200,100\"><VerticalLayout bkcolor=\"#FFFFFFFF\">"
      "<Control height=\"30\" bkcolor=\"#FFFF0000\"/>"
      "<HorizontalLayout inset=\"10,10,10,10\"><Control width=\"50\" bkcolor=\"#FF00FF00\"/>"
      "<Control bkcolor=\"#FF0000FF\"/></HorizontalLayout>"
      "<Control float=\"true\" pos=\"-20,-20,0,0\" width=\"20\" height=\"20\" floatalign=\"right,bottom\" "
      "bkcolor=\"#FFFFFF00\"/></VerticalLayout></Window>");
  SkinWnd w(L"paint.xml");
  HWND hwnd = w.Create(nullptr, L"paint", WS_POPUP | WS_VISIBLE, 0, 0, 0, 200, 100);
  ASSERT_NE(hwnd, nullptr);
  driver_.PumpUntilIdle();
  const gui::PresentedImage* image = driver_.backend().Presented(hwnd);
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->width, 200);
  // Pixels are 4 bytes with blue at p[0] and red at p[2]; rgb repacks them as 0xRRGGBB.
  auto rgb = [image](int x, int y) {
    const std::uint8_t* p = &image->pixels[(static_cast<std::size_t>(y) * image->width + x) * 4];
    return (p[2] << 16) | (p[1] << 8) | p[0];
  };
  struct Case {
    int x, y, colour;
  };
  // (5, 35) lies in the row's inset and shows the white background. The green cell covers x 10 to
  // 59 (inset 10 plus 50), so 59 is green and 60 blue. (175, 95) is in the bottom inset left of
  // the yellow square at (195, 95).
  const Case cases[] = {{100, 15, 0xFF0000}, {5, 35, 0xFFFFFF},   {15, 45, 0x00FF00},  {59, 45, 0x00FF00},
                        {60, 45, 0x0000FF},  {175, 85, 0x0000FF}, {195, 95, 0xFFFF00}, {175, 95, 0xFFFFFF}};
  for (const Case& c : cases) EXPECT_EQ(rgb(c.x, c.y), c.colour) << c.x << "," << c.y;
  DestroyWindow(hwnd);
}

// A window that knows the texts of its ids, as the text-query callback of
// the resource manager: controls whose text is a resource id show the
// window's answer; the base answers nothing, so its controls show the id.
class TextWnd : public SkinWnd {
 public:
  using SkinWnd::SkinWnd;
  // Answers only its own id; the base answers nothing, so other ids keep their text.
  const wchar_t* QueryControlText(const wchar_t* id, const wchar_t* type) override {
    if (std::wstring_view(id) == L"IDS_WND_HELLO") return L"Hello";
    return SkinWnd::QueryControlText(id, type);
  }
};

TEST_F(WindowImplBaseTest, TheWindowAnswersTheTextsOfItsControlsIds) {
  testing_support::WriteFile(os::ToHostPath(L"C:\\skin\\text.xml"),
                             "<Window size=\"200,100\"><VerticalLayout><Label name=\"hello\" resourcetext=\"true\" "
                             "text=\"IDS_WND_HELLO\"/><Label name=\"other\" resourcetext=\"true\" "
                             "text=\"IDS_WND_OTHER\"/></VerticalLayout></Window>");
  TextWnd w(L"text.xml");
  // The resource manager is process-wide, so the callback is cleared again before the window goes.
  CResourceManager::GetInstance()->SetTextQueryCallback(&w);
  ASSERT_NE(w.Create(nullptr, L"text", WS_POPUP | WS_VISIBLE, 0, 0, 0, 200, 100), nullptr);
  driver_.PumpUntilIdle();
  EXPECT_EQ(w.GetPaintManager().FindControl(L"hello")->GetText().view(), L"Hello");
  // No answer for this id, so the label keeps the id as its text.
  EXPECT_EQ(w.GetPaintManager().FindControl(L"other")->GetText().view(), L"IDS_WND_OTHER");
  CResourceManager::GetInstance()->SetTextQueryCallback(nullptr);
  DestroyWindow(w.GetHWND());
}

// A 40-pixel control at a scale of 200 %: a per-monitor aware window draws
// it 80 pixels wide; a system aware one keeps the system scale (100 %), an
// unaware one scales nothing, so both draw it 40 wide.
TEST_F(WindowImplBaseTest, TheDpiAwarenessDecidesHowWideTheSkinIsDrawn) {
  testing_support::WriteFile(os::ToHostPath(L"C:\\skin\\dpi.xml"),
                             "<Window size=\"200,100\"><HorizontalLayout bkcolor=\"#FFFFFFFF\">"
                             "<Control width=\"40\" bkcolor=\"#FFFF0000\"/><Control/></HorizontalLayout></Window>");
  const struct {
    int awareness;
    int width;
  } cases[] = {{CDpiScaler::kPerMonitorAware, 80}, {CDpiScaler::kSystemAware, 40}, {CDpiScaler::kUnaware, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.awareness);
    SkinWnd w(L"dpi.xml");
    HWND hwnd = w.Create(nullptr, L"dpi", WS_POPUP | WS_VISIBLE, 0, 0, 0, 200, 100);
    ASSERT_NE(hwnd, nullptr);
    // Scale and awareness are changed after creation; NeedUpdate forces the relayout that makes
    // the next paint use them.
    w.GetPaintManager().GetDPIObj()->SetScale(192);
    w.GetPaintManager().GetDPIObj()->SetAwareness(c.awareness);
    w.GetPaintManager().GetRoot()->NeedUpdate();
    driver_.PumpUntilIdle();
    const gui::PresentedImage* image = driver_.backend().Presented(hwnd);
    ASSERT_NE(image, nullptr);
    // Samples row 50; a pixel counts as red only when it is exactly pure red.
    auto red = [image](int x) {
      const std::uint8_t* p = &image->pixels[(static_cast<std::size_t>(50) * image->width + x) * 4];
      return p[2] == 255 && p[1] == 0 && p[0] == 0;
    };
    // The last red column is width - 1 and the first one past it is not red, which pins the drawn
    // width exactly.
    EXPECT_TRUE(red(c.width - 1));
    EXPECT_FALSE(red(c.width));
    DestroyWindow(hwnd);
  }
}

}  // namespace
