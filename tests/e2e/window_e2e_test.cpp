// The installer's main window through the real RuzivivEzodidori.exe, shown on
// the remote headless back end and clicked by the test like a user: the
// services stand-in serves the fake components, and the test reads every
// control it clicks or checks by name from the running program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "os/registry/registry.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/impl/install/peer_process.h"
#include "tests/support/gui_driver.h"
#include "tests/support/wait.h"

namespace engine_test {
namespace {

using testing_support::GuiDriver;
using testing_support::GuiWindow;

constexpr char kMainClass[] = "varorud_idarova";
constexpr char kBoxClass[] = "varorud_idarova_messagebox";
constexpr char kPickerClass[] = "varorud_idarova_folder_picker";
constexpr char kSdkClass[] = "varorud_idarova_sdk";

// The card and element events the run reported ("report event: <name>
// {...}" lines of the log), in order.
std::vector<nlohmann::json> Events(const std::string& log, const std::string& name) {
  std::vector<nlohmann::json> events;
  const std::string marker = "report event: " + name + " {";
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find(marker);
    if (at == std::string::npos) continue;
    auto event = nlohmann::json::parse(line.substr(at + marker.size() - 1), nullptr, false);
    if (!event.is_discarded()) events.push_back(event);
  }
  return events;
}

// The events of one card (and element, when given).
std::vector<nlohmann::json> Of(const std::vector<nlohmann::json>& events, const std::string& card,
                               const std::string& element = "") {
  std::vector<nlohmann::json> out;
  for (const auto& e : events)
    if (e.value("card_id", "") == card && (element.empty() || e.value("element_id", "") == element)) out.push_back(e);
  return out;
}

class WindowE2ETest : public InstallE2ETest {
 protected:
  // Starts the installer with its windows on the test's driver and waits
  // for the main window.
  GuiWindow Start(const std::vector<std::string>& args, const char* window_class = kMainClass) {
    ::setenv("KELVARS_GUI", gui_.EnvEntry().substr(std::string("KELVARS_GUI=").size()).c_str(), 1);
    run_ = std::make_unique<InstallerRun>(args);
    EXPECT_TRUE(gui_.Accept()) << "the installer did not connect\n" << Log();
    const auto main = gui_.WaitWindow(window_class);
    EXPECT_TRUE(main.has_value()) << Log();
    return main.value_or(GuiWindow{});
  }
  bool Shown(const GuiWindow& w, const std::string& name) {
    const auto c = gui_.Control(w, name);
    return c && c->visible;
  }
  // Consent, then the install button.
  void ClickInstall(const GuiWindow& main) {
    ASSERT_TRUE(gui_.Click(main, "authorize_option"));
    ASSERT_TRUE(gui_.Control(main, "install_btn")->enabled);
    ASSERT_TRUE(gui_.Click(main, "install_btn"));
  }

  GuiDriver gui_;
  std::unique_ptr<InstallerRun> run_;
};

TEST_F(WindowE2ETest, ClickedThroughInstallGoesToTheChosenFolderWithoutTheUntickedLink) {
  StartServices();
  const GuiWindow main = Start({"--engine-type", "1"});
  ASSERT_FALSE(main.hwnd.empty());
  EXPECT_EQ(main.right - main.left, 664);
  EXPECT_EQ(main.bottom - main.top, 480);

  // The start card: no install before the consent.
  EXPECT_TRUE(Shown(main, "install_start_card"));
  EXPECT_FALSE(Shown(main, "custom_install_card"));
  EXPECT_FALSE(gui_.Control(main, "install_btn")->enabled);
  EXPECT_EQ(gui_.Control(main, "install_btn")->bkimage, "-");
  ASSERT_TRUE(gui_.Click(main, "authorize_option"));
  EXPECT_EQ(gui_.Control(main, "authorize_option")->selected, 1);
  EXPECT_TRUE(gui_.Control(main, "install_btn")->enabled);

  // The custom card: a taller window, the default location, all ticked.
  ASSERT_TRUE(gui_.Click(main, "expand_btn"));
  ASSERT_TRUE(Shown(main, "custom_install_card"));
  const auto taller = gui_.WaitWindow(kMainClass);
  ASSERT_TRUE(taller);
  EXPECT_EQ(taller->bottom - taller->top, 580);
  EXPECT_EQ(gui_.Control(main, "install_path_edit")->text, "C:\\Program Files\\Mirelta\\Kelvars");
  for (const char* option : {"start_menu_option", "desktop_link_option", "auto_start_option"})
    EXPECT_EQ(gui_.Control(main, option)->selected, 1) << option;

  // The folder picker: a folder typed and taken.
  ASSERT_TRUE(gui_.Click(main, "browse_btn"));
  const auto picker = gui_.WaitWindow(kPickerClass);
  ASSERT_TRUE(picker);
  ASSERT_TRUE(gui_.Click(*picker, "path_edit"));
  gui_.Type(L"C:\\Games");
  ASSERT_TRUE(gui_.Click(*picker, "ok_btn"));
  ASSERT_TRUE(gui_.WaitWindowGone(kPickerClass));
  EXPECT_EQ(gui_.Control(main, "install_path_edit")->text, "C:\\Games\\Kelvars");

  // No desktop link.
  ASSERT_TRUE(gui_.Click(main, "desktop_link_option"));
  EXPECT_EQ(gui_.Control(main, "desktop_link_option")->selected, 0);

  ASSERT_TRUE(gui_.Click(main, "install_btn"));
  EXPECT_TRUE(Shown(main, "installing_card"));
  EXPECT_FALSE(Shown(main, "install_start_card"));
  EXPECT_EQ(gui_.Control(main, "display_card")->bkimage, "img/carousel_0.png");
  // Progress while the window lasts; the run completes on its own.
  int highest = -1;
  testing_support::WaitUntil(
      [&] {
        const auto progress = gui_.Control(main, "installing_progress");
        if (!progress) return true;  // the window has gone
        highest = std::max(highest, progress->value);
        return false;
      },
      std::chrono::seconds(240));
  ASSERT_TRUE(run_->WaitFor(std::chrono::seconds(60))) << Log();
  EXPECT_EQ(run_->code(), 0) << Log();
  EXPECT_GT(highest, 0) << "no progress was shown";

  // The silent install's state, in the chosen folder.
  ExpectInstalled();
  EXPECT_EQ(RegReadString(os::HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath", L""), L"C:\\Games\\Kelvars");
  const std::string log = Log();
  EXPECT_NE(log.find("install root chosen: C:\\Games\\Kelvars"), std::string::npos) << log;
  EXPECT_EQ(log.find("desktop shortcut:"), std::string::npos) << log;
  EXPECT_NE(log.find("start-menu shortcut: saved"), std::string::npos) << log;
  EXPECT_NE(log.find("open store \"kelvars://"), std::string::npos) << log;

  // The cards and clicks as the analytics see them.
  const auto shown = Events(log, "dt_imp");
  const auto left = Events(log, "dt_imp_end");
  const auto clicks = Events(log, "dt_clck");
  const auto start = Of(shown, "install_start_card");
  ASSERT_EQ(start.size(), 6u) << log;
  for (const auto& e : start) {
    EXPECT_EQ(e["page_id"], "popup_install");
    EXPECT_EQ(e["legacy"], "0");
  }
  EXPECT_EQ(Of(shown, "install_start_card", "authorize_option")[0]["setup"], "disable");
  // Left after the consent: the option reports it.
  EXPECT_EQ(Of(left, "install_start_card", "authorize_option").at(0)["setup"], "enable");
  EXPECT_EQ(Of(clicks, "install_start_card", "authorize_option").at(0)["setup"], "enable");
  EXPECT_EQ(Of(shown, "custom_install_card").size(), 4u);
  EXPECT_EQ(Of(clicks, "custom_install_card", "desktop_link_option").at(0)["setup"], "disable");
  EXPECT_EQ(Of(clicks, "custom_install_card", "browse_btn").size(), 1u);
  const auto install = Of(clicks, "install_start_card", "install_btn");
  ASSERT_EQ(install.size(), 1u);
  EXPECT_EQ(install[0]["setup_create_desktop_link"], "disable");
  EXPECT_EQ(install[0]["setup_create_start_menu_link"], "enable");
  const auto installing_left = Of(left, "installing_card");
  ASSERT_EQ(installing_left.size(), 4u);
  for (const auto& e : installing_left) {
    EXPECT_EQ(e["error_code"], "0");
    EXPECT_TRUE(e.contains("duration_time"));
  }
  EXPECT_FALSE(Of(shown, "installing_card").at(0).contains("duration_time"));
  EXPECT_EQ(Of(shown, "install_complete_card").size(), 3u);
  EXPECT_EQ(Of(clicks, "install_complete_card", "complete_btn").at(0)["legacy"], "1");
  // The folder picker is no card of its own; the quit question was not asked.
  EXPECT_TRUE(Of(shown, "quit_install_card").empty());
}

TEST_F(WindowE2ETest, RefusedDownloadShowsTheNetworkFailureAndTheWindowStays) {
  StartServices([](nlohmann::json& s) {
    s["components"][1]["url"] = "https://dl.kelvars.example/components/not-there.7z";
    s["components"][1]["size"] = 1000;
    s["components"][1]["md5"] = "00000000000000000000000000000000";
  });
  const GuiWindow main = Start({"--engine-type", "1"});
  ASSERT_FALSE(main.hwnd.empty());
  ClickInstall(main);
  std::optional<testing_support::GuiControl> label;
  ASSERT_TRUE(testing_support::WaitUntil(
      [&] {
        label = gui_.Control(main, "installing_precent_label");
        return label && label->text == "网络下载失败，请检查网络后重新安装";
      },
      std::chrono::seconds(200)))
      << (label ? label->text : "") << Log();
  EXPECT_TRUE(gui_.Control(main, "close_btn")->enabled);
  EXPECT_FALSE(run_->WaitFor(std::chrono::milliseconds(0)));  // the window stays

  // Closing asks; quitting ends the run with the download's code.
  ASSERT_TRUE(gui_.Click(main, "close_btn"));
  const auto box = gui_.WaitWindow(kBoxClass);
  ASSERT_TRUE(box);
  EXPECT_EQ(gui_.Control(*box, "title_label")->text, "退出安装");
  ASSERT_TRUE(gui_.Click(*box, "confirm_btn"));
  ASSERT_TRUE(run_->WaitFor(std::chrono::seconds(30))) << Log();
  EXPECT_EQ(run_->code(), 2) << Log();
  EXPECT_FALSE(MultiInst::Instance().IsInstalled());
}

TEST_F(WindowE2ETest, CloseDuringTheInstallAsksAndAConfirmedQuitEndsCleanly) {
  // The update request hangs: the run is in its first stage when the user
  // closes the window.
  StartServices([](nlohmann::json& s) { s["faults"]["client_update"] = {{"mode", "stall"}, {"times", 1}}; });
  const GuiWindow main = Start({"--engine-type", "1"});
  ASSERT_FALSE(main.hwnd.empty());
  ClickInstall(main);
  ASSERT_TRUE(testing_support::WaitUntil([&] { return !services_->Requests("client_update").empty(); }));

  // "取消" keeps everything as it was.
  ASSERT_TRUE(gui_.Click(main, "close_btn"));
  auto box = gui_.WaitWindow(kBoxClass);
  ASSERT_TRUE(box);
  EXPECT_EQ(gui_.Control(*box, "content_label")->text, "确定要退出安装Mirelta Vexqo程序吗？");
  ASSERT_TRUE(gui_.Click(*box, "cancel_btn"));
  ASSERT_TRUE(gui_.WaitWindowGone(kBoxClass));
  EXPECT_TRUE(Shown(main, "installing_card"));
  EXPECT_FALSE(run_->WaitFor(std::chrono::milliseconds(0)));

  // "退出" stops the run and ends the program.
  ASSERT_TRUE(gui_.Click(main, "close_btn"));
  box = gui_.WaitWindow(kBoxClass);
  ASSERT_TRUE(box);
  ASSERT_TRUE(gui_.Click(*box, "confirm_btn"));
  ASSERT_TRUE(run_->WaitFor(std::chrono::seconds(30))) << Log();
  // Both questions were reported as dialog cards opened from the installing
  // card; only the quit carries the duration.
  const std::string log = Log();
  const auto quit_shown = Of(Events(log, "dt_imp"), "quit_install_card");
  ASSERT_EQ(quit_shown.size(), 6u) << log;
  EXPECT_EQ(quit_shown[0]["source_card_id"], "installing_card");
  EXPECT_EQ(Of(Events(log, "dt_clck"), "quit_install_card", "cancel_btn").size(), 1u);
  const auto confirmed = Of(Events(log, "dt_clck"), "quit_install_card", "confirm_btn");
  ASSERT_EQ(confirmed.size(), 1u);
  EXPECT_TRUE(confirmed[0].contains("duration_time"));
  EXPECT_FALSE(Of(Events(log, "dt_clck"), "quit_install_card", "cancel_btn")[0].contains("duration_time"));
  const int code = run_->code();
  EXPECT_TRUE(code == 102 || code == 103) << code << "\n" << Log();
  EXPECT_FALSE(MultiInst::Instance().IsInstalled());
  run_.reset();

  // Nothing half-done that a rerun cannot complete.
  ::unsetenv("KELVARS_GUI");
  const auto again = RunInstaller(kSilentInstall);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, 0) << Log();
  ExpectInstalled();
}

TEST_F(WindowE2ETest, SdkWindowIsShownAndHiddenByItsProcessAndTellsItTheInstallStates) {
  StartServices();
  ListeningPeer sdk(KELVARS_FAKE_SDK, 20001, true);
  ASSERT_TRUE(sdk.ready());
  const GuiWindow window = Start({"--install-ui", "1", "--sdk-product", "Sarnu", "--engine-type", "1"}, kSdkClass);
  ASSERT_FALSE(window.hwnd.empty());
  EXPECT_EQ(window.right - window.left, 606);
  EXPECT_EQ(window.bottom - window.top, 412);
  EXPECT_EQ(gui_.Control(window, "title_label")->text, "是否安装【Mirelta Vexqo】");
  EXPECT_FALSE(gui_.Control(window, "install_btn")->enabled);

  // 50004 hides and shows the window.
  auto send_50004 = [](const char* body) {
    return RunPeer(KELVARS_FAKE_SDK, {"send", "10008", "50004", body, "1"}, true);
  };
  ASSERT_EQ(send_50004(R"({"app_id":"","pseudo_protocol":"","show":false})"), 0);
  EXPECT_TRUE(gui_.WaitWindowGone(kSdkClass));
  ASSERT_EQ(send_50004(R"({"app_id":"","pseudo_protocol":"","show":true})"), 0);
  EXPECT_TRUE(gui_.WaitWindow(kSdkClass).has_value());

  ClickInstall(window);
  EXPECT_TRUE(Shown(window, "installing_card"));
  EXPECT_EQ(gui_.Control(window, "title_label")->text, "【Mirelta Vexqo】安装中");
  ASSERT_TRUE(run_->WaitFor(std::chrono::seconds(240))) << Log();
  EXPECT_EQ(run_->code(), 0) << Log();
  ExpectInstalled();

  // What the SDK process heard: the start with the window, then the end.
  std::vector<nlohmann::json> states;
  for (const auto& p : sdk.Packets(80005)) states.push_back(nlohmann::json::parse(p["data"].get<std::string>()));
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0]["state"], "start_install");
  EXPECT_EQ(states[0]["product_id"], "Sarnu");
  EXPECT_EQ(std::stoull(window.hwnd, nullptr, 16), states[0]["hwnd"].get<std::uint64_t>());
  EXPECT_EQ(states[1]["state"], "end_install");
  EXPECT_FALSE(states[1].contains("hwnd"));
}

TEST_F(WindowE2ETest, OptionsTheConfigurationTurnsOffStartUnticked) {
  StartServices();
  const GuiWindow main = Start({"--engine-type", "1", "--create-desktop-link", "0", "--auto-authorize", "1"});
  ASSERT_FALSE(main.hwnd.empty());
  EXPECT_EQ(gui_.Control(main, "authorize_option")->selected, 1);
  EXPECT_TRUE(gui_.Control(main, "install_btn")->enabled);
  ASSERT_TRUE(gui_.Click(main, "expand_btn"));
  EXPECT_EQ(gui_.Control(main, "desktop_link_option")->selected, 0);
  EXPECT_EQ(gui_.Control(main, "start_menu_option")->selected, 1);
  // Quitting before the install: nothing ran.
  ASSERT_TRUE(gui_.Click(main, "close_btn"));
  const auto box = gui_.WaitWindow(kBoxClass);
  ASSERT_TRUE(box);
  ASSERT_TRUE(gui_.Click(*box, "confirm_btn"));
  ASSERT_TRUE(run_->WaitFor(std::chrono::seconds(30))) << Log();
  EXPECT_EQ(run_->code(), 0);
  EXPECT_TRUE(services_->Requests("client_update").empty());
  EXPECT_FALSE(MultiInst::Instance().IsInstalled());
}

}  // namespace
}  // namespace engine_test
