// The sample skin as the program carries it (the archive embedded as
// resource "ZIPRES" 102): every layout it names parses, every picture its
// layouts, default lists and styles name loads from the archive, and it
// uses each core control and layout at least once.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "os/kernel/resources.h"
#include "ui/base/markup.h"
#include "ui/core/paint_manager.h"
#include "ui/render/resource_tables.h"

namespace {

using DuiLib::CMarkup;
using DuiLib::CMarkupNode;
using DuiLib::CPaintManagerUI;

// Loads the sample skin archive embedded in the test program and walks its layouts from
// sample.xml, following includes and xmlfile references. Along the way it collects every layout
// file, element name and picture name it reaches. SetUp must run first so that markup files and
// pictures are read from that archive. The tests then check the collected sets: the layouts
// against a fixed list, the pictures by loading each one through a paint manager, and the element
// names against the core controls and layouts.
class SampleSkinTest : public testing::Test {
 protected:
  void SetUp() override {
    // A null module searches the running program's own resources.
    const os::HRSRC found = os::FindResourceW(nullptr, os::MAKEINTRESOURCEW(102), L"ZIPRES");
    ASSERT_NE(found, nullptr);
    // The resource's bytes become the zip that every later file load through the paint manager
    // reads from.
    CPaintManagerUI::SetResourceZip(os::LockResource(os::LoadResource(nullptr, found)),
                                    os::SizeofResource(nullptr, found));
    ASSERT_NE(CPaintManagerUI::GetResourceZipHandle(), nullptr);
  }

  // Loads a layout and everything it leads to, collecting element names and
  // the pictures named by image attributes (also inside attribute lists).
  void Walk(const std::wstring& file) {
    // A file seen before is skipped, so layouts that include each other cannot recurse without
    // end, and each layout is loaded once.
    if (!layouts_.insert(file).second) return;
    CMarkup markup;
    // An ASSERT inside a void helper returns only from this call, but the failure still marks the
    // test as failed.
    ASSERT_TRUE(markup.LoadFromFile(file.c_str()))
        << WideToNarrow(file) << ": " << WideToNarrow(markup.GetLastErrorMessage());
    WalkNode(markup.GetRoot());
  }

  void WalkNode(CMarkupNode node) {
    const std::wstring name = node.GetName();
    elements_.insert(name);
    for (int i = 0; i < node.GetAttributeCount(); ++i) {
      const std::wstring attribute = node.GetAttributeName(i);
      const std::wstring value = node.GetAttributeValue(i);
      // The value of a Default or Style node is itself an attribute list, so its name="value"
      // pairs are split out and noted as if they were attributes.
      if ((name == L"Default" || name == L"Style") && attribute == L"value") {
        static const std::wregex kPair(LR"re((\w+)="([^"]*)")re");
        for (std::wsregex_iterator it(value.begin(), value.end(), kPair), end; it != end; ++it)
          Note((*it)[1], (*it)[2]);
      } else if ((name == L"Include" && attribute == L"source") || attribute == L"xmlfile") {
        Walk(value);
      } else {
        Note(attribute, value);
      }
    }
    for (CMarkupNode child = node.GetChild(); child.IsValid(); child = child.GetSibling()) WalkNode(child);
  }

  void Note(const std::wstring& attribute, const std::wstring& value) {
    // Any attribute whose name ends in "image" holds an image attribute string, from which only
    // the file name is kept.
    if (attribute.size() >= 5 && attribute.compare(attribute.size() - 5, 5, L"image") == 0) {
      DuiLib::DrawInfo info;
      // No manager is passed, so the parse has no DPI to apply.
      info.Parse(value.c_str(), nullptr, nullptr);
      pictures_.insert(info.sImageName.GetData());
    }
  }

  // Narrows by copying each wide character, which is enough for the names shown in failure
  // messages.
  static std::string WideToNarrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

  std::set<std::wstring> layouts_;
  std::set<std::wstring> elements_;
  std::set<std::wstring> pictures_;
};

TEST_F(SampleSkinTest, LayoutsParseAndEveryPictureLoads) {
  Walk(L"sample.xml");
  // Exactly these three files are reached; an include that is added or missing changes the set.
  EXPECT_EQ(layouts_, (std::set<std::wstring>{L"sample.xml", L"sample_row.xml", L"sample_child.xml"}));
  ASSERT_GE(pictures_.size(), 20u);
  CPaintManagerUI manager;
  for (const std::wstring& picture : pictures_) {
    // GetImageEx loads the picture from the archive, and a positive width and height show that it
    // decoded.
    const DuiLib::ImageInfo* image = manager.GetImageEx(picture.c_str());
    ASSERT_NE(image, nullptr) << WideToNarrow(picture);
    EXPECT_GT(image->nX, 0);
    EXPECT_GT(image->nY, 0);
  }
}

TEST_F(SampleSkinTest, UsesEveryCoreControlAndLayout) {
  Walk(L"sample.xml");
  for (const wchar_t* element :
       {L"Window",    L"Font",           L"Default",          L"Style",      L"Include",   L"Control",    L"Label",
        L"Text",      L"Button",         L"Option",           L"CheckBox",   L"Edit",      L"Progress",   L"ScrollBar",
        L"Container", L"VerticalLayout", L"HorizontalLayout", L"TileLayout", L"TabLayout", L"ChildLayout"}) {
    EXPECT_TRUE(elements_.count(element)) << WideToNarrow(element);
  }
}

}  // namespace
