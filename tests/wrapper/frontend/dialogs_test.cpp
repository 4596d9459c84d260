// The message box, the feedback box and the folder picker as a user meets
// them: each shown modally over a parent, answered by a click on one of its
// controls (found by name, as the remote driver finds them), with the
// result the caller gets. The parent is disabled while the dialog is up.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>

#include "os/base/text.h"
#include "os/file/drives.h"
#include "os/file/file.h"
#include "os/gui/headless/driver.h"
#include "os/gui/window/window_api.h"
#include "tools/skin_viewer/window/layout_window.h"
#include "ui/window/control_query.h"
#include "wrapper/frontend/feedback_tip_box.h"
#include "wrapper/frontend/folder_picker_dialog.h"
#include "wrapper/frontend/tiny_message_box.h"

namespace {

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool visible = false;
  bool enabled = false;
  std::string text;
};

std::string Hex(os::HWND hwnd) { return fmt::format("{:x}", reinterpret_cast<std::uintptr_t>(hwnd)); }

// A control of a window by name, in screen coordinates.
std::optional<Rect> Find(os::HWND hwnd, const std::string& name) {
  const std::string answer = DuiLib::AnswerControlQuestion("control " + Hex(hwnd) + " " + name);
  if (answer == "none") return std::nullopt;
  std::istringstream in(answer);
  Rect r;
  int visible = 0, enabled = 0;
  int selected = 0, value = 0;
  std::string bkimage;
  in >> r.left >> r.top >> r.right >> r.bottom >> visible >> enabled >> selected >> value >> bkimage;
  std::getline(in >> std::ws, r.text);
  r.visible = visible != 0;
  r.enabled = enabled != 0;
  return r;
}

class DialogsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(skin_viewer::UseEmbeddedSkin());
    driver_.SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
    parent_ = std::make_unique<skin_viewer::LayoutWindow>(L"kelvar_install_ui.xml");
    parent_hwnd_ = parent_->Open();
    ASSERT_NE(parent_hwnd_, nullptr);
    driver_.Advance(100);
  }
  void TearDown() override {
    if (parent_hwnd_) os::DestroyWindow(parent_hwnd_);
    driver_.PumpUntilIdle();
  }

  // Once the dialog of the class is up: check it, then click its control.
  void AnswerWith(const wchar_t* dialog_class, const std::string& control, std::function<void(os::HWND)> check = {}) {
    driver_.WhenIdle([=, this] {
      const os::HWND dialog = os::FindWindowW(dialog_class, nullptr);
      ASSERT_TRUE(dialog && os::IsWindowVisible(dialog));
      EXPECT_FALSE(os::IsWindowEnabled(parent_hwnd_)) << "the parent stays usable under a modal dialog";
      if (check) check(dialog);
      const std::optional<Rect> r = Find(dialog, control);
      ASSERT_TRUE(r && r->visible) << control;
      driver_.Click((r->left + r->right) / 2, (r->top + r->bottom) / 2);
    });
  }

  // An idle step of the dialog's loop: a click on one of its controls.
  void ClickIn(const wchar_t* dialog_class, const std::string& control) {
    driver_.WhenIdle([=, this] {
      const os::HWND dialog = os::FindWindowW(dialog_class, nullptr);
      ASSERT_NE(dialog, nullptr);
      const std::optional<Rect> r = Find(dialog, control);
      ASSERT_TRUE(r && r->visible) << control;
      driver_.Click((r->left + r->right) / 2, (r->top + r->bottom) / 2);
    });
  }

  os::gui::HeadlessDriver driver_;
  std::unique_ptr<skin_viewer::LayoutWindow> parent_;
  os::HWND parent_hwnd_ = nullptr;
};

TEST_F(DialogsTest, MessageBoxGivesTheResultOfTheButtonClicked) {
  const struct {
    const char* button;
    int result;
  } cases[] = {{"confirm_btn", kBoxConfirm}, {"cancel_btn", kBoxCancel}, {"close_btn", kBoxClose}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    AnswerWith(L"varorud_idarova_messagebox", c.button);
    EXPECT_EQ(ShowTinyMessageBox(parent_hwnd_, "quit_install_card", "installing_card", L"退出安装", L"确定？",
                                 DefaultSupportGroupConfig(), L"退出", L"取消"),
              c.result);
    EXPECT_TRUE(os::IsWindowEnabled(parent_hwnd_));
    EXPECT_EQ(os::FindWindowW(L"varorud_idarova_messagebox", nullptr), nullptr);
  }
}

TEST_F(DialogsTest, TipWithoutCancelShowsOneConfirmButtonPlacedAlone) {
  AnswerWith(L"varorud_idarova_messagebox", "confirm_btn", [](os::HWND box) {
    const auto cancel = Find(box, "cancel_btn");
    const auto confirm = Find(box, "confirm_btn");
    ASSERT_TRUE(cancel && confirm);
    EXPECT_FALSE(cancel->visible);
    os::RECT window{};
    os::GetWindowRect(box, &window);
    // The feedback link (32 + 17 px, then 2 + 75 px) and the confirm button's
    // own margin of 130 px.
    EXPECT_EQ(confirm->left - window.left, 32 + 17 + 2 + 75 + 130);
  });
  EXPECT_EQ(ShowTinyMessageBox(parent_hwnd_, "removeable_tip_card", "custom_install_card", L"安装建议", L"E盘",
                               DefaultSupportGroupConfig(), L"确定", L""),
            kBoxConfirm);
}

TEST_F(DialogsTest, FeedbackBoxGivesTheResultOfTheButtonClicked) {
  const struct {
    const char* button;
    int result;
  } cases[] = {{"joinkx_btn", 1}, {"forum_btn", 2}, {"close_btn", 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    // No diagnosis upload from a test: the option is cleared first.
    ClickIn(L"varorud_idarova_feedback_box", "diagnosis_option");
    ClickIn(L"varorud_idarova_feedback_box", c.button);
    EXPECT_EQ(ShowFeedbackTipBox(parent_hwnd_, "installing_card", DefaultSupportGroupConfig()), c.result);
  }
}

TEST_F(DialogsTest, FolderPickerReturnsTheTypedFolderAndNothingOnCancel) {
  FolderPickerDialog picker;
  const struct {
    const wchar_t* typed;
    const char* button;
    std::optional<std::wstring> result;
  } cases[] = {
      {L"D:\\Games", "ok_btn", L"D:\\Games"},
      {L"  E:\\Apps ", "ok_btn", L"E:\\Apps"},
      {L"D:\\Games", "cancel_btn", std::nullopt},
      {L"   ", "ok_btn", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(os::WideToUtf8(c.typed) + " " + c.button);
    ClickIn(L"varorud_idarova_folder_picker", "path_edit");
    driver_.WhenIdle([&, this] {
      for (const wchar_t* ch = c.typed; *ch; ++ch) driver_.Char(*ch);
    });
    ClickIn(L"varorud_idarova_folder_picker", c.button);
    EXPECT_EQ(picker.Pick(parent_hwnd_, L"", 0x43), c.result);
  }
}

TEST_F(DialogsTest, FolderPickerListsTheDrivesAndOpensFoldersToPick) {
  ASSERT_TRUE(os::ConfigureDrive(os::DefaultDrive(L'D')));
  for (const wchar_t* folder : {L"C:\\Games", L"C:\\Games\\Vexqo", L"C:\\apps"})
    ASSERT_TRUE(os::CreateDirectoryW(folder));
  ASSERT_TRUE(os::CloseHandle(
      os::CreateFileW(L"C:\\Games\\notes.txt", os::GENERIC_WRITE, 0, nullptr, os::CREATE_ALWAYS, 0, nullptr)));
  const wchar_t* kPicker = L"varorud_idarova_folder_picker";
  // Each step: what the list and the edit show, then a click.
  struct Step {
    std::vector<std::string> entries;  // folder_item_0, 1, ... ("" first: the list has "..")
    std::string edit;
    std::string click;
  };
  const std::vector<Step> steps = {
      {{"C:\\", "D:\\"}, "", "folder_item_0"},  // the remote Z: is no place to install to
      {{"", "apps", "Games"}, "C:\\", "folder_item_1"},
      {{"", "Vexqo"}, "C:\\Games", "up_item"},  // files are not listed
      {{"", "apps", "Games"}, "C:\\", "up_item"},
      {{"C:\\", "D:\\"}, "C:\\", "folder_item_0"},  // the drives again; the edit keeps its path
      {{"", "apps", "Games"}, "C:\\", "folder_item_1"},
      {{"", "Vexqo"}, "C:\\Games", "ok_btn"},
  };
  for (const Step& step : steps) {
    driver_.WhenIdle([=, this] {
      SCOPED_TRACE(step.click);
      const os::HWND dialog = os::FindWindowW(kPicker, nullptr);
      ASSERT_NE(dialog, nullptr);
      const bool up = !step.entries.empty() && step.entries[0].empty();
      const auto up_item = Find(dialog, "up_item");
      EXPECT_EQ(up_item.has_value(), up);
      std::vector<std::string> shown;
      if (up) shown.push_back("");
      for (int i = 0;; ++i) {
        const auto item = Find(dialog, "folder_item_" + std::to_string(i));
        if (!item) break;
        EXPECT_TRUE(item->visible);
        shown.push_back(item->text);
      }
      EXPECT_EQ(shown, step.entries);
      EXPECT_EQ(Find(dialog, "path_edit")->text, step.edit);
      const auto target = Find(dialog, step.click);
      ASSERT_TRUE(target && target->visible);
      driver_.Click((target->left + target->right) / 2, (target->top + target->bottom) / 2);
    });
  }
  FolderPickerDialog picker;
  EXPECT_EQ(picker.Pick(parent_hwnd_, L"", 0x43), std::optional<std::wstring>(L"C:\\Games"));
}

}  // namespace
