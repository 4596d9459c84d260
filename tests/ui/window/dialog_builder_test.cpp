// The dialog builder over real skin files in a skin folder: resources
// declared after the controls, default lists under own attributes,
// includes (counted, and bounded when they lead back to themselves),
// child layouts, what a non-container parent does to its level, and
// scroll bars from the skin with their default attributes.
#include "ui/window/dialog_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "os/file/host_path.h"
#include "os/file/path.h"
#include "tests/support/test_machine.h"
#include "ui/core/paint_manager.h"
#include "ui/layout/scroll_bar.h"
#include "ui/layout/vertical_layout.h"
#include "ui/window/child_layout.h"

namespace {

using namespace DuiLib;

// Skins are read from C:\skin, written through the host path so the builder's file lookups find
// them. Each Build replaces root_, so every tree is freed.
class DialogBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override { CPaintManagerUI::SetResourcePath(L"C:\\skin"); }
  static void Write(const wchar_t* name, const std::string& xml) {
    testing_support::WriteFile(os::ToHostPath(std::wstring(L"C:\\skin\\") + name), xml);
  }
  // Builds and owns the tree.
  CControlUI* Build(const wchar_t* xml, CPaintManagerUI* manager) {
    root_.reset(builder_.Create(xml, nullptr, nullptr, manager));
    return root_.get();
  }
  // Counts container levels, descending at each level into the last child that is a container. A
  // VerticalLayout holding one VerticalLayout of plain Controls gives 2; a leaf or null gives 0.
  static int Depth(CControlUI* c) {
    int depth = 0;
    while (auto* box = static_cast<CContainerUI*>(c ? c->GetInterface(L"Container") : nullptr)) {
      ++depth;
      c = nullptr;
      for (int i = 0; i < box->GetCount(); ++i) {
        if (box->GetItemAt(i)->GetInterface(L"Container")) c = box->GetItemAt(i);
      }
    }
    return depth;
  }

  CPaintManagerUI manager_;
  CDialogBuilder builder_;
  std::unique_ptr<CControlUI> root_;
};

TEST_F(DialogBuilderTest, ResourcesDeclaredAfterTheControlsStillApply) {
  CControlUI* root = Build(
      L"<Window><VerticalLayout style=\"wide\"/>"
      L"<Style name=\"wide\" value=\"width=&quot;40&quot;\"/>"
      L"<Font id=\"3\" name=\"Microsoft YaHei\" size=\"14\" bold=\"true\"/>"
      L"<Font name=\"Microsoft YaHei\" size=\"30\" default=\"true\"/></Window>",
      &manager_);
  ASSERT_NE(root, nullptr);
  // The width comes from a Style defined after the element that names it.
  EXPECT_EQ(root->GetFixedWidth(), 40);
  ASSERT_NE(manager_.GetFontInfo(3), nullptr);
  EXPECT_EQ(manager_.GetFontInfo(3)->iSize, 14);
  EXPECT_TRUE(manager_.GetFontInfo(3)->bBold);
  // The Font without an id set no default font.
  EXPECT_NE(manager_.GetDefaultFontInfo()->iSize, 30);
  // The finished tree is detached again.
  EXPECT_EQ(root->GetManager(), nullptr);
}

TEST_F(DialogBuilderTest, AnElementsOwnAttributeOverridesItsClassDefaults) {
  CControlUI* root = Build(
      L"<Window><Default name=\"VerticalLayout\" value=\"width=&quot;10&quot; height=&quot;20&quot;\"/>"
      L"<VerticalLayout width=\"30\"/></Window>",
      &manager_);
  ASSERT_NE(root, nullptr);
  // Default supplies width 10 and height 20; the element's own width 30 wins, the height stays
  // from the default.
  EXPECT_EQ(root->GetFixedWidth(), 30);
  EXPECT_EQ(root->GetFixedHeight(), 20);
}

TEST_F(DialogBuilderTest, WithoutAManagerOnlyTheTreeIsBuilt) {
  CControlUI* root = Build(
      L"<Window><Default name=\"VerticalLayout\" value=\"width=&quot;10&quot;\"/>"
      L"<Font id=\"3\" name=\"x\" size=\"14\"/><VerticalLayout height=\"5\"/></Window>",
      nullptr);
  ASSERT_NE(root, nullptr);
  // With no manager the Default does not apply, so the width stays 0.
  EXPECT_EQ(root->GetFixedWidth(), 0);
  EXPECT_EQ(root->GetFixedHeight(), 5);
  // Font 3 was not registered on manager_, so it falls back to the default font.
  EXPECT_EQ(manager_.GetFontInfo(3), manager_.GetDefaultFontInfo());
}

TEST_F(DialogBuilderTest, IncludeAddsTheIncludedControlsCountTimes) {
  Write(L"item.xml", "<Window><Control name=\"x\"/></Window>");
  auto* root = static_cast<CContainerUI*>(
      Build(L"<Window><VerticalLayout><Include source=\"item.xml\" count=\"3\"/><Control/></VerticalLayout></Window>",
            &manager_));
  ASSERT_NE(root, nullptr);
  // Three copies of the included Control come first, then the trailing one, so index 2 is "x" and
  // index 3 is unnamed.
  ASSERT_EQ(root->GetCount(), 4);
  EXPECT_EQ(root->GetItemAt(2)->GetName(), L"x");
  EXPECT_EQ(root->GetItemAt(3)->GetName(), L"");
}

TEST_F(DialogBuilderTest, IncludesThatLeadBackToThemselvesAndHugeCountsAreBounded) {
  Write(L"self.xml",
        "<Window><VerticalLayout><Control/><Include source=\"self.xml\" count=\"2\"/></VerticalLayout></Window>");
  CControlUI* root = Build(L"self.xml", &manager_);
  ASSERT_NE(root, nullptr);
  // self.xml includes itself twice per level; the nesting stops at the build depth bound but goes
  // at least two deep.
  EXPECT_LE(Depth(root), CDialogBuilder::kMaxBuildDepth);
  EXPECT_GE(Depth(root), 2);

  Write(L"item.xml", "<Window><Control/></Window>");
  auto* many = static_cast<CContainerUI*>(
      Build(L"<Window><VerticalLayout><Include source=\"item.xml\" count=\"100000000\"/></VerticalLayout></Window>",
            &manager_));
  ASSERT_NE(many, nullptr);
  // A count of 100000000 is clamped to kMaxIncludePasses children.
  EXPECT_EQ(many->GetCount(), CDialogBuilder::kMaxIncludePasses);
}

TEST_F(DialogBuilderTest, AChildInsideANonContainerEndsItsLevel) {
  auto* root = static_cast<CContainerUI*>(Build(
      L"<Window><VerticalLayout><Control name=\"a\"><Control name=\"inner\"/><Control name=\"sibling\"/></Control>"
      L"<Control name=\"b\"/></VerticalLayout></Window>",
      &manager_));
  ASSERT_NE(root, nullptr);
  // The children of the non-container "a" do not join the VerticalLayout, so the box holds exactly
  // "a" and "b".
  ASSERT_EQ(root->GetCount(), 2);
  EXPECT_EQ(root->GetItemAt(0)->GetName(), L"a");
  EXPECT_EQ(root->GetItemAt(1)->GetName(), L"b");
}

TEST_F(DialogBuilderTest, UnknownElementsAndMissingFilesGiveNothing) {
  // An unknown element, a missing file and an unclosed tag each make Build return null.
  EXPECT_EQ(Build(L"<Window><NoSuchThing/></Window>", &manager_), nullptr);
  EXPECT_EQ(Build(L"missing.xml", &manager_), nullptr);
  EXPECT_EQ(Build(L"<Window><Control></Window>", &manager_), nullptr);
}

// Plug-ins are asked in list order after the control factory, the callback
// after them: the first that answers makes the control.
std::vector<std::wstring> g_plugin_calls;
// Records every query; answers only "Gauge".
CControlUI* GaugePlugin(const wchar_t* name) {
  g_plugin_calls.push_back(std::wstring(L"gauge:") + name);
  if (std::wstring_view(name) != L"Gauge") return nullptr;
  auto* control = new CControlUI;
  control->SetUserData(L"from the gauge plug-in");
  return control;
}
// Records every query; answers every name but "Unknown".
CControlUI* EverythingPlugin(const wchar_t* name) {
  g_plugin_calls.push_back(std::wstring(L"everything:") + name);
  if (std::wstring_view(name) == L"Unknown") return nullptr;
  auto* control = new CControlUI;
  control->SetUserData(L"from the catch-all plug-in");
  return control;
}

// Records the names it is asked for and creates nothing.
class CallbackAsked : public IDialogBuilderCallback {
 public:
  CControlUI* CreateControl(const wchar_t* name) override {
    asked.push_back(name);
    return nullptr;
  }
  std::vector<std::wstring> asked;
};

TEST_F(DialogBuilderTest, PluginsMakeWhatTheFactoryDoesNotKnowBeforeTheCallback) {
  auto& plugins = CPaintManagerUI::GetPlugins();
  // The plug-in list is process-wide, so it is copied here. It is restored before the first
  // ASSERT, so an early return cannot leave the plug-ins installed.
  const auto saved = plugins;
  plugins.push_back(GaugePlugin);
  plugins.push_back(EverythingPlugin);
  g_plugin_calls.clear();
  CallbackAsked callback;
  root_.reset(builder_.Create(L"<Window><VerticalLayout><Label/><Gauge/><Dial/><Unknown/></VerticalLayout></Window>",
                              nullptr, &callback, &manager_));
  plugins = saved;
  ASSERT_NE(root_, nullptr);
  auto* box = static_cast<CContainerUI*>(root_->GetInterface(L"Container"));
  ASSERT_NE(box, nullptr);
  // No one makes "Unknown", so it adds no child; Label comes from the factory before any plug-in
  // is asked.
  ASSERT_EQ(box->GetCount(), 3);
  EXPECT_NE(box->GetItemAt(0)->GetInterface(L"Label"), nullptr);  // the factory's; no plug-in asked
  EXPECT_EQ(box->GetItemAt(1)->GetUserData(), L"from the gauge plug-in");
  EXPECT_EQ(box->GetItemAt(2)->GetUserData(), L"from the catch-all plug-in");
  // Gauge stops at the first plug-in; Dial passes the gauge plug-in and is made by the catch-all;
  // Unknown reaches both plug-ins and then the callback.
  EXPECT_EQ(g_plugin_calls, (std::vector<std::wstring>{L"gauge:Gauge", L"gauge:Dial", L"everything:Dial",
                                                       L"gauge:Unknown", L"everything:Unknown"}));
  EXPECT_EQ(callback.asked, std::vector<std::wstring>{L"Unknown"});
}

TEST_F(DialogBuilderTest, AChildLayoutFillsItselfFromItsFileAndStopsOnItself) {
  Write(L"part.xml", "<Window><VerticalLayout name=\"part\"/></Window>");
  Write(L"loop.xml", "<Window><ChildLayout xmlfile=\"loop.xml\"/></Window>");
  CVerticalLayoutUI host;
  CChildLayoutUI* layouts[3];
  const wchar_t* files[] = {L"part.xml", L"missing.xml", L"loop.xml"};
  for (int i = 0; i < 3; ++i) {
    layouts[i] = new CChildLayoutUI;
    layouts[i]->SetAttribute(L"xmlfile", files[i]);
    host.Add(layouts[i]);
  }
  manager_.InitControls(&host);  // initialises the layouts with the manager
  ASSERT_EQ(layouts[0]->GetCount(), 1);
  EXPECT_EQ(layouts[0]->GetItemAt(0)->GetName(), L"part");
  EXPECT_EQ(layouts[0]->GetInterface(L"IContainer"), nullptr);
  // The layout whose file is missing stays empty.
  EXPECT_EQ(layouts[1]->GetCount(), 0);
  // The file that holds itself ends at the nesting bound.
  int depth = 0;
  // Follows first children down through nested child layouts; loop.xml names itself, so the chain
  // grows until the depth bound ends it.
  for (CControlUI* c = layouts[2]; c; ++depth) {
    auto* layout = static_cast<CChildLayoutUI*>(c->GetInterface(L"ChildLayout"));
    c = layout && layout->GetCount() > 0 ? layout->GetItemAt(0) : nullptr;
  }
  EXPECT_GT(depth, 2);
  EXPECT_LE(depth, CDialogBuilder::kMaxBuildDepth);
}

TEST_F(DialogBuilderTest, ScrollBarsFromTheSkinTakeTheirDefaultsAndElementsMakeBars) {
  CControlUI* root = Build(
      L"<Window><Default name=\"VScrollBar\" value=\"linesize=&quot;6&quot;\"/>"
      L"<VerticalLayout vscrollbar=\"true\"><ScrollBar hor=\"true\" range=\"40\" value=\"50\"/></VerticalLayout>"
      L"</Window>",
      &manager_);
  ASSERT_NE(root, nullptr);
  auto* box = static_cast<CContainerUI*>(root->GetInterface(L"Container"));
  ASSERT_NE(box, nullptr);
  ASSERT_NE(box->GetVerticalScrollBar(), nullptr);
  // The VScrollBar Default sets the line size of the box's own vertical bar.
  EXPECT_EQ(box->GetVerticalScrollBar()->GetLineSize(), 6);
  auto* bar = static_cast<CScrollBarUI*>(box->GetItemAt(0)->GetInterface(L"ScrollBar"));
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->IsHorizontal());
  // The value 50 is clamped to the range 40.
  EXPECT_EQ(bar->GetScrollPos(), 40);
}

}  // namespace
