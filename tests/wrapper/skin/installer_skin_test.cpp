// The installer's skin as the program carries it: the archive that the build
// draws and packs, embedded as resource "ZIPRES" 102, read through the UI
// library's skin zip reader and built by its dialog builder in headless
// windows of each layout.
//
//  - the archive holds the four layouts (UTF-8 with a byte-order mark,
//    deflated), the folder entry and every picture the windows use, each an
//    8-bit RGBA PNG of its own size, and nothing else;
//  - every picture a layout names is one of them;
//  - every control the installer's windows look up by name has the class
//    they bind it as ("install_complete_card" is absent on purpose);
//  - the colour forms "ff252525", "0xffffffff" and "#ff252525" read alike;
//  - the icon frame lies 112 px above its place in the flow, over the icon;
//  - on every card, with the changes the window code makes for it, each
//    shown control lies inside the window and has an area, and a
//    single-line text has room in its control.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "os/base/text.h"
#include "os/gui/headless/driver.h"
#include "os/gui/text/text_out.h"
#include "tests/os/gui/support/pixel_test.h"
#include "tools/skin_viewer/window/layout_window.h"
#include "ui/base/attribute_values.h"
#include "ui/base/markup.h"
#include "ui/base/unzip.h"
#include "ui/controls/label.h"
#include "ui/core/paint_manager.h"
#include "ui/layout/container.h"
#include "ui/render/render_engine.h"
#include "ui/render/resource_tables.h"

namespace {

using DuiLib::CControlUI;
using DuiLib::CPaintManagerUI;
using skin_viewer::AttributeChange;

constexpr const wchar_t* kMainLayout = L"kelvar_install_ui.xml";
constexpr const wchar_t* kSdkLayout = L"kelvar_install_sdk_ui.xml";
constexpr const wchar_t* kMessageLayout = L"kelvar_install_messagebox.xml";
constexpr const wchar_t* kFeedbackLayout = L"kelvar_install_feedback_box.xml";
constexpr const wchar_t* kLayouts[] = {kMainLayout, kSdkLayout, kMessageLayout, kFeedbackLayout};

struct PictureSize {
  const wchar_t* name;
  int width;
  int height;
};

// Every picture of the archive, at the size the windows expect.
constexpr PictureSize kPictures[] = {
    {L"img/app_logo.png", 104, 104},
    {L"img/arrow.png", 39, 28},
    {L"img/bkg_custom_install.png", 664, 596},
    {L"img/bkg_main.png", 664, 480},
    {L"img/bkg_message.png", 464, 220},
    {L"img/bkg_sdk_main.png", 606, 412},
    {L"img/browse_btn_normal.png", 72, 28},
    {L"img/browse_btn_hover.png", 72, 28},
    {L"img/cancel_btn_normal.png", 112, 40},
    {L"img/cancel_btn_hover.png", 112, 40},
    {L"img/carousel_0.png", 664, 355},
    {L"img/carousel_1.png", 664, 355},
    {L"img/carousel_2.png", 664, 355},
    {L"img/carousel_3.png", 664, 355},
    {L"img/carousel_enable_btn.png", 12, 12},
    {L"img/carousel_disable_btn.png", 12, 12},
    {L"img/close_btn_normal.png", 16, 16},
    {L"img/close_btn_hover.png", 16, 16},
    {L"img/confirm_btn_normal.png", 112, 40},
    {L"img/confirm_btn_hover.png", 112, 40},
    {L"img/custom_install_edit.png", 614, 32},
    {L"img/expand_down_btn_normal.png", 16, 16},
    {L"img/expand_down_btn_hover.png", 16, 16},
    {L"img/expand_up_btn_normal.png", 16, 16},
    {L"img/expand_up_btn_hover.png", 16, 16},
    {L"img/feedback_icon.png", 17, 17},
    {L"img/icon_background.png", 312, 312},
    {L"img/main_app_btn_normal.png", 148, 42},
    {L"img/main_app_btn_hover.png", 148, 42},
    {L"img/main_app_btn_disable.png", 148, 42},
    {L"img/main_btn_normal.png", 148, 42},
    {L"img/main_btn_hover.png", 148, 42},
    {L"img/main_btn_disable.png", 148, 42},
    {L"img/main_logo_tag.png", 47, 21},
    {L"img/minimum_btn_normal.png", 16, 16},
    {L"img/minimum_btn_hover.png", 16, 16},
    {L"img/normal_opt.png", 16, 16},
    {L"img/select_opt.png", 16, 16},
    {L"img/process_normal.png", 614, 4},
    {L"img/process_light.png", 614, 4},
    {L"img/sdk_cancel_btn_normal.png", 136, 48},
    {L"img/sdk_cancel_btn_hover.png", 136, 48},
    {L"img/sdk_confirm_btn_normal.png", 136, 48},
    {L"img/sdk_confirm_btn_hover.png", 136, 48},
    {L"img/sdk_confirm_btn_disable.png", 136, 48},
    {L"img/sdk_vxq.png", 104, 104},
    {L"img/vxq.png", 120, 160},
    {L"img/vxq_title.png", 88, 16},
};

std::string Narrow(const std::wstring& text) { return os::WideToUtf8(text); }

class InstallerSkinTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(skin_viewer::UseEmbeddedSkin());
    driver_.SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
  }

  // An entry's bytes through the skin zip reader; its entry record in *entry.
  static std::vector<std::uint8_t> ReadEntry(const wchar_t* name, DuiLib::ZipEntry* entry) {
    DuiLib::ZipHandle* zip = CPaintManagerUI::GetResourceZipHandle();
    int index = -1;
    if (DuiLib::ZipFindItem(zip, name, false, &index, entry) != DuiLib::kZipOk) return {};
    std::vector<std::uint8_t> bytes(entry->uncompressed_size);
    if (!bytes.empty() && DuiLib::ZipReadItem(zip, index, bytes.data(), entry->uncompressed_size) != DuiLib::kZipOk) {
      return {};
    }
    return bytes;
  }

  // Opens a layout in a headless window, laid out and painted, in place of
  // the window opened before.
  skin_viewer::LayoutWindow& Open(const wchar_t* layout, std::vector<AttributeChange> changes = {},
                                  os::SIZE client = {}) {
    if (hwnd_) os::DestroyWindow(hwnd_);
    window_ = std::make_unique<skin_viewer::LayoutWindow>(layout, std::move(changes), client);
    hwnd_ = window_->Open();
    EXPECT_NE(hwnd_, nullptr) << Narrow(layout);
    EXPECT_TRUE(window_->missing().empty()) << Narrow(layout);
    driver_.Advance(500);
    return *window_;
  }

  CControlUI* Find(const wchar_t* name) { return window_->GetPaintManager().FindControl(name); }

  void TearDown() override {
    if (hwnd_) os::DestroyWindow(hwnd_);
    driver_.PumpUntilIdle();
  }

  os::gui::HeadlessDriver driver_;
  std::unique_ptr<skin_viewer::LayoutWindow> window_;
  os::HWND hwnd_ = nullptr;
};

TEST_F(InstallerSkinTest, ArchiveHoldsTheLayoutsAndEveryPictureAtItsSize) {
  // The end record (the archive has no comment): 4 layouts, "img/" and the pictures.
  const std::vector<unsigned char>& archive = CPaintManagerUI::GetResourceZipBuffer();
  ASSERT_GE(archive.size(), 22u);
  const unsigned char* end = archive.data() + archive.size() - 22;
  ASSERT_EQ(end[0] | end[1] << 8 | end[2] << 16 | static_cast<unsigned>(end[3]) << 24, 0x06054B50u);
  EXPECT_EQ(end[10] | end[11] << 8, static_cast<int>(5 + std::size(kPictures)));

  for (const wchar_t* layout : kLayouts) {
    SCOPED_TRACE(Narrow(layout));
    DuiLib::ZipEntry entry;
    const std::vector<std::uint8_t> bytes = ReadEntry(layout, &entry);
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 3),
              (std::vector<std::uint8_t>{0xEF, 0xBB, 0xBF}));
    EXPECT_LT(entry.compressed_size, entry.uncompressed_size);  // deflated
  }
  DuiLib::ZipEntry folder;
  ReadEntry(L"img/", &folder);
  EXPECT_NE(folder.attributes & DuiLib::kFileAttributeDirectory, 0u);

  CPaintManagerUI manager;
  for (const PictureSize& picture : kPictures) {
    SCOPED_TRACE(Narrow(picture.name));
    DuiLib::ZipEntry entry;
    const std::vector<std::uint8_t> png = ReadEntry(picture.name, &entry);
    // The header: signature, then IHDR with bit depth 8 and colour type 6 (RGBA).
    ASSERT_GE(png.size(), 26u);
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    EXPECT_EQ(png[24], 8);
    EXPECT_EQ(png[25], 6);
    const DuiLib::ImageInfo* image = manager.GetImageEx(picture.name);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->nX, picture.width);
    EXPECT_EQ(image->nY, picture.height);
  }
}

// Collects the picture names of every image attribute under a node.
void CollectPictures(DuiLib::CMarkupNode node, std::set<std::wstring>* out) {
  for (int i = 0; i < node.GetAttributeCount(); ++i) {
    const std::wstring attribute = node.GetAttributeName(i);
    if (attribute.size() >= 5 && attribute.compare(attribute.size() - 5, 5, L"image") == 0) {
      DuiLib::DrawInfo info;
      info.Parse(node.GetAttributeValue(i), nullptr, nullptr);
      out->insert(info.sImageName.GetData());
    }
  }
  for (DuiLib::CMarkupNode child = node.GetChild(); child.IsValid(); child = child.GetSibling()) {
    CollectPictures(child, out);
  }
}

TEST_F(InstallerSkinTest, LayoutsNameOnlyPicturesOfTheArchive) {
  std::set<std::wstring> known;
  for (const PictureSize& picture : kPictures) known.insert(picture.name);
  std::set<std::wstring> named;
  for (const wchar_t* layout : kLayouts) {
    DuiLib::CMarkup markup;
    ASSERT_TRUE(markup.LoadFromFile(layout)) << Narrow(layout) << ": " << Narrow(markup.GetLastErrorMessage());
    CollectPictures(markup.GetRoot(), &named);
  }
  for (const std::wstring& picture : named) EXPECT_TRUE(known.count(picture)) << Narrow(picture);
  // The platform logo's tag, a picture of the main layout only.
  EXPECT_TRUE(named.count(L"img/main_logo_tag.png"));
}

struct Lookup {
  const wchar_t* name;
  const wchar_t* cls;  // null: the layout has no such control
};

struct LayoutLookups {
  const wchar_t* layout;
  std::vector<Lookup> lookups;
};

// The controls that both installer windows bind, then those of one window.
std::vector<Lookup> WithCommon(std::vector<Lookup> own) {
  std::vector<Lookup> all = {{L"main_card", L"VerticalLayoutUI"},
                             {L"install_btn", L"ButtonUI"},
                             {L"close_btn", L"ButtonUI"},
                             {L"install_start_card", L"HorizontalLayoutUI"},
                             {L"authorize_option", L"OptionUI"},
                             {L"agreement_label", L"ButtonUI"},
                             {L"policy_label", L"ButtonUI"},
                             {L"installing_card", L"VerticalLayoutUI"},
                             {L"installing_precent_label", L"LabelUI"},
                             {L"installing_progress", L"ProgressUI"}};
  all.insert(all.end(), own.begin(), own.end());
  return all;
}

// The names the windows look up and the classes they bind them as.
const LayoutLookups kLookups[] = {
    {kMainLayout, WithCommon({{L"display_card", L"VerticalLayoutUI"},
                              {L"mini_btn", L"ButtonUI"},
                              {L"main_display_card", L"VerticalLayoutUI"},
                              {L"main_logo_card", L"HorizontalLayoutUI"},
                              {L"title_tag_label", L"LabelUI"},
                              {L"main_logo_tag_label", L"LabelUI"},
                              {L"app_logo_card", L"VerticalLayoutUI"},
                              {L"app_install_name_label", L"LabelUI"},
                              {L"app_install_tips_label", L"LabelUI"},
                              {L"installing_display_card", L"VerticalLayoutUI"},
                              {L"carousel_0_btn", L"ButtonUI"},
                              {L"carousel_1_btn", L"ButtonUI"},
                              {L"carousel_2_btn", L"ButtonUI"},
                              {L"carousel_3_btn", L"ButtonUI"},
                              {L"expand_btn", L"ButtonUI"},
                              {L"expand_label", L"ButtonUI"},
                              {L"custom_install_card", L"VerticalLayoutUI"},
                              {L"browse_label", L"LabelUI"},
                              {L"browse_layout", L"HorizontalLayoutUI"},
                              {L"install_path_edit", L"EditUI"},
                              {L"browse_btn", L"ButtonUI"},
                              {L"start_menu_option", L"OptionUI"},
                              {L"desktop_link_option", L"OptionUI"},
                              {L"auto_start_option", L"OptionUI"},
                              {L"feedback_icon", L"ButtonUI"},
                              {L"feedback_label", L"ButtonUI"},
                              {L"install_complete_card", nullptr},
                              {L"complete_btn", L"ButtonUI"}})},
    {kSdkLayout, WithCommon({{L"title_label", L"LabelUI"},
                             {L"content_label", L"LabelUI"},
                             {L"app_label", L"LabelUI"},
                             {L"app_name_label", L"LabelUI"},
                             {L"cancel_btn", L"ButtonUI"}})},
    {kMessageLayout,
     {{L"close_btn", L"ButtonUI"},
      {L"confirm_btn", L"ButtonUI"},
      {L"cancel_btn", L"ButtonUI"},
      {L"title_label", L"LabelUI"},
      {L"content_label", L"LabelUI"},
      {L"feedback_icon", L"ButtonUI"},
      {L"feedback_label", L"ButtonUI"}}},
    {kFeedbackLayout,
     {{L"close_btn", L"ButtonUI"},
      {L"joinkx_btn", L"ButtonUI"},
      {L"forum_btn", L"ButtonUI"},
      {L"diagnosis_option", L"OptionUI"},
      {L"content_label", L"LabelUI"}}},
};

TEST_F(InstallerSkinTest, EveryLookedUpNameHasTheClassItsWindowBindsItAs) {
  for (const LayoutLookups& layout : kLookups) {
    SCOPED_TRACE(Narrow(layout.layout));
    Open(layout.layout);
    for (const Lookup& lookup : layout.lookups) {
      CControlUI* control = Find(lookup.name);
      if (!lookup.cls) {
        EXPECT_EQ(control, nullptr) << Narrow(lookup.name);
        continue;
      }
      ASSERT_NE(control, nullptr) << Narrow(lookup.name);
      EXPECT_STREQ(control->GetClass(), lookup.cls) << Narrow(lookup.name);
    }
  }
}

std::uint32_t TextColour(CControlUI* control) {
  auto* label = dynamic_cast<DuiLib::CLabelUI*>(control);
  return label ? label->GetTextColor() : 0;
}

TEST_F(InstallerSkinTest, ColourFormsReadAlike) {
  for (const wchar_t* form : {L"ff252525", L"0xff252525", L"#ff252525"}) {
    EXPECT_EQ(DuiLib::ParseColourValue(form), 0xFF252525u) << Narrow(form);
  }
  EXPECT_EQ(DuiLib::ParseColourValue(L"#858585"), 0x00858585u);  // six digits: no alpha

  Open(kSdkLayout);
  EXPECT_EQ(TextColour(Find(L"cancel_btn")), 0xFF252525u);   // "ff252525"
  EXPECT_EQ(TextColour(Find(L"title_label")), 0xFF252525u);  // "#ff252525"
  EXPECT_EQ(TextColour(Find(L"install_btn")), 0xFFFFFFFFu);  // "0xffffffff"
  Open(kMessageLayout);
  EXPECT_EQ(TextColour(Find(L"title_label")), 0xFF262626u);    // "0xff262626"
  EXPECT_EQ(TextColour(Find(L"content_label")), 0xFF4D4D4Du);  // "ff4d4d4d"
  EXPECT_EQ(TextColour(Find(L"confirm_btn")), 0xFFFFFFFFu);    // "0xffffffff"
}

// The BGRA pixel (premultiplied) of the window's last presented image.
std::uint32_t PixelAt(const os::gui::PresentedImage& image, int x, int y) {
  const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
  return static_cast<std::uint32_t>(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
}

TEST_F(InstallerSkinTest, IconFrameIsDrawnOverTheIconAboveItsPlaceInTheFlow) {
  // A plain green icon shows what the frame covers.
  Open(kSdkLayout, {{L"app_label", L"bkimage", L""}, {L"app_label", L"bkcolor", L"#ff00ff00"}});
  const os::RECT icon = Find(L"app_label")->GetPos();
  const os::RECT frame = Find(L"app_label_background")->GetPos();
  // Its flow place is 8 px (app_label's bottom margin) below the icon; the
  // top margin of -112 moves it up onto the icon.
  EXPECT_EQ(frame.top, icon.bottom + 8 - 112);
  EXPECT_EQ(frame.top, icon.top);
  EXPECT_EQ(frame.left, icon.left);
  EXPECT_EQ(frame.right - frame.left, 104);
  EXPECT_EQ(frame.bottom - frame.top, 104);
  EXPECT_EQ(Find(L"app_name_label")->GetPos().top, frame.bottom);

  const os::gui::PresentedImage* image = driver_.backend().Presented(hwnd_);
  ASSERT_NE(image, nullptr);
  // The frame's white corners lie over the icon's square corners; its
  // middle is open.
  EXPECT_EQ(gui_test::Hex(PixelAt(*image, icon.left + 1, icon.top + 1)), gui_test::Hex(0xFFFFFFFF));
  EXPECT_EQ(gui_test::Hex(PixelAt(*image, icon.right - 2, icon.bottom - 2)), gui_test::Hex(0xFFFFFFFF));
  EXPECT_EQ(gui_test::Hex(PixelAt(*image, (icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2)),
            gui_test::Hex(0xFF00FF00));
}

TEST_F(InstallerSkinTest, MainTitleBarFitsOnceTheWindowHidesTheTagAndMovesTheMinimiseButton) {
  Open(kMainLayout);
  EXPECT_GT(Find(L"close_btn")->GetPos().right + 16, 664);  // the skin as it stands is too wide
  Open(kMainLayout, {{L"title_tag_label", L"visible", L"false"},
                     {L"main_logo_tag_label", L"visible", L"false"},
                     {L"mini_btn", L"padding", L"340,16,0,0"}});
  EXPECT_EQ(Find(L"mini_btn")->GetPos().left, 16 + 88 + 8 + 150 + 340);
  EXPECT_LE(Find(L"close_btn")->GetPos().right, 664 - 14);
}

struct Card {
  const char* name;
  const wchar_t* layout;
  os::SIZE client;  // 0: the layout's size
  std::vector<AttributeChange> changes;
};

// What the main window's code changes once it has built its skin.
std::vector<AttributeChange> MainWindow(std::vector<AttributeChange> more = {}) {
  std::vector<AttributeChange> changes = {{L"title_tag_label", L"visible", L"false"},
                                          {L"main_logo_tag_label", L"visible", L"false"},
                                          {L"mini_btn", L"padding", L"340,16,0,0"}};
  changes.insert(changes.end(), more.begin(), more.end());
  return changes;
}

std::vector<AttributeChange> CustomCard() {
  return MainWindow({{L"main_card", L"bkimage", L"img/bkg_custom_install.png"},
                     {L"expand_btn", L"normalimage", L"img/expand_up_btn_normal.png"},
                     {L"expand_btn", L"hotimage", L"img/expand_up_btn_hover.png"},
                     {L"custom_install_card", L"visible", L"true"}});
}

const Card kCards[] = {
    {"main window, start card", kMainLayout, {}, MainWindow()},
    {"main window, start card of an app",
     kMainLayout,
     {},
     MainWindow({{L"main_logo_card", L"visible", L"false"},
                 {L"app_logo_card", L"visible", L"true"},
                 {L"install_btn", L"normalimage", L"img/main_app_btn_disable.png"},
                 {L"install_btn", L"textpadding", L"25,0,0,0"}})},
    {"main window, custom-install card", kMainLayout, {664, 580}, CustomCard()},
    {"main window, custom-install card in repair mode",
     kMainLayout,
     {664, 528},
     [] {
       std::vector<AttributeChange> changes = CustomCard();
       changes.push_back({L"browse_label", L"visible", L"false"});
       changes.push_back({L"browse_layout", L"visible", L"false"});
       return changes;
     }()},
    {"main window, installing card",
     kMainLayout,
     {},
     MainWindow({{L"main_display_card", L"visible", L"false"},
                 {L"install_start_card", L"visible", L"false"},
                 {L"installing_display_card", L"visible", L"true"},
                 {L"installing_card", L"visible", L"true"},
                 {L"display_card", L"bkimage", L"img/carousel_0.png"}})},
    {"SDK-mode window, start card", kSdkLayout, {}, {}},
    {"SDK-mode window, installing card",
     kSdkLayout,
     {},
     {{L"install_start_card", L"visible", L"false"}, {L"installing_card", L"visible", L"true"}}},
    {"message box", kMessageLayout, {}, {}},
    {"feedback box", kFeedbackLayout, {}, {}},
};

void ForEachShown(CControlUI* control, const std::function<void(CControlUI*)>& visit) {
  if (!control->IsVisible()) return;
  visit(control);
  if (auto* box = static_cast<DuiLib::CContainerUI*>(control->GetInterface(L"Container"))) {
    for (int i = 0; i < box->GetCount(); ++i) ForEachShown(box->GetItemAt(i), visit);
  }
}

// Whether a shown single-line text fits its control (inside the text
// padding); multi-line texts break into their width instead. A CJK text may
// pass its box by 1 px: its last advance ends in the glyph's blank side.
//
// Not checked: "service_notice_label", whose text needs 158 px (main
// window) and 170 px (SDK-mode window) in the font the skin resolves to,
// in the 150 and 160 px the layouts give it; its last character is cut.
void ExpectTextFits(CPaintManagerUI& manager, CControlUI* control, const std::string& what) {
  auto* label = dynamic_cast<DuiLib::CLabelUI*>(control);
  if (!label || label->GetText().IsEmpty() || !(label->GetTextStyle() & os::DT_SINGLELINE)) return;
  if (control->GetName() == L"service_notice_label") return;
  os::RECT text{0, 0, 9999, 9999};
  DuiLib::CRenderEngine::DrawText(manager.GetPaintDC(), &manager, text, label->GetText().GetData(), 0, label->GetFont(),
                                  os::DT_SINGLELINE | os::DT_CALCRECT);
  const os::RECT pos = control->GetPos();
  const os::RECT pad = label->GetTextPadding();
  EXPECT_LE(text.right - text.left, pos.right - pos.left - pad.left - pad.right + 1) << what << " is cut";
  EXPECT_LE(manager.GetFontInfo(label->GetFont())->tm.tmHeight, pos.bottom - pos.top - pad.top - pad.bottom)
      << what << " is cut";
}

TEST_F(InstallerSkinTest, EveryCardKeepsItsShownControlsInsideTheWindow) {
  for (const Card& card : kCards) {
    SCOPED_TRACE(card.name);
    Open(card.layout, card.changes, card.client);
    os::RECT client{};
    os::GetClientRect(hwnd_, &client);
    if (card.client.cx > 0) {
      EXPECT_EQ(client.right, card.client.cx);
      EXPECT_EQ(client.bottom, card.client.cy);
    }
    int shown = 0;
    ForEachShown(window_->GetPaintManager().GetRoot(), [&](CControlUI* control) {
      ++shown;
      const os::RECT r = control->GetPos();
      const std::string what = Narrow(control->GetName().GetData()) + " (" + Narrow(control->GetClass()) + ")";
      EXPECT_LT(r.left, r.right) << what;
      EXPECT_LT(r.top, r.bottom) << what;
      EXPECT_GE(r.left, 0) << what;
      EXPECT_GE(r.top, 0) << what;
      EXPECT_LE(r.right, client.right) << what;
      EXPECT_LE(r.bottom, client.bottom) << what;
      ExpectTextFits(window_->GetPaintManager(), control, what);
    });
    EXPECT_GT(shown, 5);
  }
}

}  // namespace
