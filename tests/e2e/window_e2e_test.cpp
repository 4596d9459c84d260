// The installer's main window through the real RuzivivEzodidori.exe, shown on
// the remote headless back end and clicked by the test like a user: the
// services stand-in serves the fake components, and the test reads every
// control it clicks or checks by name from the running program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "os/base/machine.h"
#include "os/net/network.h"
#include "os/registry/registry.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"
#include "platform/service_hosts.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/impl/install/peer_process.h"
#include "tests/report/wire/collector_support.h"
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

// The install common keys every card and element event carries.
const std::vector<std::string> kInstallCommon = {
    "appid",       "apptype", "channel_id",  "build_id",    "installer_version", "from_source",
    "new_install", "exp_id",  "sdk_product", "engine_type", "brand_code"};

// The events of one name (all card and element events when empty).
std::vector<nlohmann::json> Events(const std::vector<nlohmann::json>& events, const std::string& name) {
  std::vector<nlohmann::json> out;
  for (const auto& e : events)
    if (e["event"] == name) out.push_back(e);
  return out;
}

// The events of one card (and element, when given).
std::vector<nlohmann::json> Of(const std::vector<nlohmann::json>& events, const std::string& card,
                               const std::string& element = "") {
  std::vector<nlohmann::json> out;
  for (const auto& e : events)
    if (e.value("card_id", "") == card && (element.empty() || e.value("element_id", "") == element)) out.push_back(e);
  return out;
}

// "<event> <card> <element>" of each event, one a line.
std::string Signatures(const std::vector<nlohmann::json>& events) {
  std::string out;
  for (const auto& e : events)
    out += e["event"].get<std::string>() + " " + e.value("card_id", "") + " " + e.value("element_id", "") + "\n";
  return out;
}

std::string Lines(const std::vector<std::string>& rows) {
  std::string out;
  for (const auto& row : rows) out += row + "\n";
  return out;
}

// One card's rows of one event, in the order it reports them.
std::vector<std::string> Rows(const std::string& event, const std::string& card,
                              const std::vector<std::string>& elements) {
  std::vector<std::string> out;
  for (const auto& element : elements) out.push_back(event + " " + card + " " + element);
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

  void SetUp() override {
    InstallE2ETest::SetUp();
    collector_ = std::make_unique<wire_test::Collector>(collector_dir_.path(), "ok", 900);
    ASSERT_NE(collector_->port(), 0);
    ASSERT_TRUE(os::SetNetworkMapping(hosts::kReport, 8081, "127.0.0.1", collector_->port()));
  }

  // The run's card and element events as the collector received them, in
  // the order the client numbered them, each a map of its parameters with
  // the event's name as "event". Waits for the process's end event first.
  std::vector<nlohmann::json> CardEvents() {
    auto ended = [&] {
      for (const auto& e : collector_->Events())
        if (e.value("event_code", "") == "installer_stage" && e["params"]["state"] == "0" &&
            e["params"]["begin"] == "0")
          return true;
      return false;
    };
    EXPECT_TRUE(testing_support::WaitUntil(ended, std::chrono::seconds(60))) << "the run's end never arrived";
    std::vector<nlohmann::json> out;
    std::set<std::string> log_ids;
    for (const auto& e : collector_->Events()) {
      const std::string code = e.value("event_code", "");
      if (code != "dt_imp" && code != "dt_imp_end" && code != "dt_clck") continue;
      if (!log_ids.insert(e["params"].value("log_id", "")).second) continue;  // a resent one
      nlohmann::json p = e["params"];
      p["event"] = code;
      out.push_back(p);
    }
    std::sort(out.begin(), out.end(), [](const nlohmann::json& a, const nlohmann::json& b) {
      return std::stoll(a.value("seq", "0")) < std::stoll(b.value("seq", "0"));
    });
    return out;
  }

  GuiDriver gui_;
  std::unique_ptr<InstallerRun> run_;
  testing_support::TempDir collector_dir_;
  std::unique_ptr<wire_test::Collector> collector_;
};

TEST_F(WindowE2ETest, ClickedThroughInstallGoesToTheChosenFolderWithoutTheUntickedLink) {
  // Two carousel pictures of the install parameters, served beside the
  // components.
  const std::string picture = testing_support::ReadFile(KELVARS_CAROUSEL_PICTURE);
  ASSERT_FALSE(picture.empty());
  StartServices({}, 600, {{"carousel_a.png", picture}, {"carousel_b.png", picture}});
  const GuiWindow main = Start({"--engine-type", "1", "--from-source",
                                R"({"carousel_image_url":["https://dl.kelvars.example/components/carousel_a.png",)"
                                R"("https://dl.kelvars.example/components/carousel_b.png"]})"});
  ASSERT_FALSE(main.hwnd.empty());
  EXPECT_EQ(main.right - main.left, 664);
  EXPECT_EQ(main.bottom - main.top, 480);
  // The program's icon (resource 101): the platform's mark, a blue tile, at
  // the system icon size.
  std::istringstream icon(gui_.Request("icon " + main.hwnd));
  std::string ok;
  int icon_width = 0, icon_height = 0;
  std::string centre;
  icon >> ok >> icon_width >> icon_height >> centre;
  EXPECT_EQ(icon_width, 32);
  EXPECT_EQ(icon_height, 32);
  ASSERT_EQ(centre.size(), 8u) << centre;
  const unsigned argb = std::stoul(centre, nullptr, 16);
  EXPECT_EQ(argb >> 24, 0xFFu);
  EXPECT_GT(argb & 0xFF, (argb >> 16) & 0xFF) << centre;  // more blue than red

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
  // The carousel: the downloaded pictures for the entries there are (once
  // both are in), the skin's for the others.
  std::string picture_shown;
  EXPECT_TRUE(testing_support::WaitUntil([&] {
    if (!gui_.Click(main, "carousel_1_btn")) return false;
    picture_shown = gui_.Control(main, "display_card")->bkimage;
    return picture_shown.ends_with("\\install-resources\\Kelvars\\carousel_1.png");
  })) << picture_shown;
  ASSERT_TRUE(gui_.Click(main, "carousel_0_btn"));
  EXPECT_TRUE(gui_.Control(main, "display_card")->bkimage.ends_with("\\install-resources\\Kelvars\\carousel_0.png"));
  ASSERT_TRUE(gui_.Click(main, "carousel_2_btn"));
  EXPECT_EQ(gui_.Control(main, "display_card")->bkimage, "img/carousel_2.png");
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

  // The cards and clicks as the collector received them: every row in the
  // order the user met it.
  const auto events = CardEvents();
  const std::vector<std::string> start_rows = {"close_btn",        "mini_btn",    "install_btn",
                                               "authorize_option", "terms_label", "expand_btn"};
  const std::vector<std::string> custom_rows = {"browse_btn", "start_menu_option", "desktop_link_option",
                                                "auto_start_option"};
  const std::vector<std::string> installing_rows = {"close_btn", "mini_btn", "feedback_icon", "feedback_label"};
  const std::vector<std::string> complete_rows = {"close_btn", "mini_btn", "complete_btn"};
  std::vector<std::string> want;
  auto add = [&](const std::vector<std::string>& rows) { want.insert(want.end(), rows.begin(), rows.end()); };
  add(Rows("dt_imp", "install_start_card", start_rows));
  add({"dt_clck install_start_card authorize_option", "dt_clck install_start_card expand_btn"});
  add(Rows("dt_imp", "custom_install_card", custom_rows));
  add({"dt_clck custom_install_card browse_btn", "dt_clck custom_install_card desktop_link_option"});
  add(Rows("dt_imp_end", "install_start_card", start_rows));
  add(Rows("dt_imp_end", "custom_install_card", custom_rows));
  add(Rows("dt_imp", "installing_card", installing_rows));
  add({"dt_clck install_start_card install_btn"});
  add(Rows("dt_imp_end", "installing_card", installing_rows));
  add(Rows("dt_imp", "install_complete_card", complete_rows));
  add({"dt_clck install_complete_card complete_btn"});
  add(Rows("dt_imp_end", "install_complete_card", complete_rows));
  EXPECT_EQ(Signatures(events), Lines(want));
  for (const auto& e : events) {
    EXPECT_EQ(e["page_id"], "popup_install");
    for (const auto& key : kInstallCommon) EXPECT_TRUE(e.contains(key)) << e.dump() << " lacks " << key;
    EXPECT_EQ(e.value("engine_type", ""), "1");
    EXPECT_EQ(e.value("new_install", ""), "1");
    // Dialog parameters only on dialog cards.
    EXPECT_FALSE(e.contains("source_card_id")) << e.dump();
  }
  const auto shown = Events(events, "dt_imp");
  const auto left = Events(events, "dt_imp_end");
  const auto clicks = Events(events, "dt_clck");
  for (const auto& e : Of(shown, "install_start_card")) EXPECT_EQ(e["legacy"], "0");
  // "setup" on its own element only, and as the option stood.
  for (const auto& e : Of(shown, "install_start_card"))
    EXPECT_EQ(e.contains("setup"), e["element_id"] == "authorize_option") << e.dump();
  EXPECT_EQ(Of(shown, "install_start_card", "authorize_option")[0]["setup"], "disable");
  EXPECT_EQ(Of(left, "install_start_card", "authorize_option")[0]["setup"], "enable");
  EXPECT_EQ(Of(clicks, "install_start_card", "authorize_option")[0]["setup"], "enable");
  for (const auto& e : Of(shown, "custom_install_card"))
    EXPECT_EQ(e.value("setup", ""), e["element_id"] == "browse_btn" ? "" : "enable") << e.dump();
  EXPECT_EQ(Of(left, "custom_install_card", "desktop_link_option")[0]["setup"], "disable");
  EXPECT_EQ(Of(clicks, "custom_install_card", "desktop_link_option")[0]["setup"], "disable");
  EXPECT_FALSE(Of(clicks, "custom_install_card", "browse_btn")[0].contains("setup"));
  const auto install = Of(clicks, "install_start_card", "install_btn")[0];
  EXPECT_EQ(install["setup_create_desktop_link"], "disable");
  EXPECT_EQ(install["setup_create_start_menu_link"], "enable");
  EXPECT_EQ(install["setup_auto_start_market"], "enable");
  // The installing card: "legacy" "0" on its title buttons; the result and
  // the time only when it is left.
  for (const auto& e : Of(shown, "installing_card")) {
    EXPECT_EQ(e.value("legacy", "-"), e["element_id"] == "close_btn" || e["element_id"] == "mini_btn" ? "0" : "-");
    EXPECT_FALSE(e.contains("duration_time") || e.contains("error_code")) << e.dump();
  }
  for (const auto& e : Of(left, "installing_card")) {
    EXPECT_EQ(e["error_code"], "0");
    EXPECT_GT(std::stoll(e["duration_time"].get<std::string>()), 0) << e.dump();
  }
  // The complete card: the window finishes at once, so "legacy" is "1".
  for (const auto& e : Of(shown, "install_complete_card")) EXPECT_EQ(e["legacy"], "1");
  EXPECT_EQ(Of(clicks, "install_complete_card", "complete_btn")[0]["legacy"], "1");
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
  // No shortcuts after a failed run.
  EXPECT_EQ(Log().find("shortcut:"), std::string::npos);
}

TEST_F(WindowE2ETest, CloseDuringTheInstallAsksAndAConfirmedQuitEndsCleanly) {
  // The update request hangs: the run is in its first stage when the user
  // closes the window.
  StartServices([](nlohmann::json& s) { s["faults"]["client_update"] = {{"mode", "stall"}, {"times", 1}}; });
  ListeningPeer sdk(KELVARS_FAKE_SDK, 20001, true);
  ASSERT_TRUE(sdk.ready());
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
  const auto events = CardEvents();
  const auto quit = Of(events, "quit_install_card");
  const std::vector<std::string> rows = {"close_btn", "confirm_btn", "cancel_btn"};
  std::vector<std::string> want;
  auto add = [&](const std::vector<std::string>& part) { want.insert(want.end(), part.begin(), part.end()); };
  add(Rows("dt_imp", "quit_install_card", rows));
  add({"dt_clck quit_install_card cancel_btn"});
  add(Rows("dt_imp_end", "quit_install_card", rows));
  add(Rows("dt_imp", "quit_install_card", rows));
  add({"dt_clck quit_install_card confirm_btn"});
  add(Rows("dt_imp_end", "quit_install_card", rows));
  EXPECT_EQ(Signatures(quit), Lines(want));
  for (const auto& e : quit) {
    EXPECT_EQ(e["source_card_id"], "installing_card");
    EXPECT_TRUE(e.contains("error_code"));
    EXPECT_EQ(e.contains("duration_time"), e["event"] == "dt_clck" && e["element_id"] == "confirm_btn") << e.dump();
  }
  EXPECT_EQ(Of(Events(events, "dt_clck"), "installing_card", "close_btn").size(), 2u);
  const int code = run_->code();
  EXPECT_TRUE(code == 102 || code == 103) << code << "\n" << Log();
  // The SDK process heard of the cancel of the running install once (the
  // question answered with "取消" told it nothing).
  const auto states = sdk.Packets(80005);
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(states[0]["data"].get<std::string>())["state"], "cancel_install");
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
  // Shown again, with a new store URL that is taken although it comes with
  // "show".
  ASSERT_EQ(send_50004(R"({"app_id":"","pseudo_protocol":"kelvars://client/fromSdk","show":true})"), 0);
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
  EXPECT_NE(Log().find("open store \"kelvars://client/fromSdk\""), std::string::npos) << Log();

  // The SDK page's two cards.
  const auto events = CardEvents();
  std::vector<std::string> want = Rows("dt_imp", "install_start_card",
                                       {"install_btn", "cancel_btn", "authorize_option", "terms_label", "close_btn"});
  want.push_back("dt_clck install_start_card authorize_option");
  want.push_back("dt_clck install_start_card install_btn");
  for (const auto& row : Rows("dt_imp_end", "install_start_card",
                              {"install_btn", "cancel_btn", "authorize_option", "terms_label", "close_btn"}))
    want.push_back(row);
  for (const char* event : {"dt_imp", "dt_imp_end"})
    for (const auto& row : Rows(event, "installing_card", {"none_element", "close_btn"})) want.push_back(row);
  EXPECT_EQ(Signatures(events), Lines(want)) << Log();
  for (const auto& e : events) {
    EXPECT_EQ(e["page_id"], "popup_sdk_install");
    EXPECT_EQ(e.value("sdk_product", ""), "Sarnu");
    // "legacy" on the start card's rows and on its install click only.
    const bool legacy =
        e["card_id"] == "install_start_card" && (e["event"] != "dt_clck" || e["element_id"] == "install_btn");
    EXPECT_EQ(e.value("legacy", "-"), legacy ? "0" : "-") << e.dump();
  }
  for (const auto& e : Of(Events(events, "dt_imp_end"), "installing_card")) EXPECT_EQ(e["error_code"], "0");
}

TEST_F(WindowE2ETest, AppFollowsThroughTheStoreAndTheWindowCompletesWhenTheStoreEnds) {
  // The store installs the app after the platform: its states fill the bar
  // above the platform's 18 %, and the window completes once the store has
  // gone.
  StartServices();
  const GuiWindow main =
      Start({"--engine-type", "1", "--app-id", "com.example.game", "--from-source", R"({"install_priority":1})"});
  ASSERT_FALSE(main.hwnd.empty());
  ClickInstall(main);
  const std::filesystem::path store_record = os::MachineRoot() / "peers" / "10001.global.jsonl";
  ASSERT_TRUE(
      testing_support::WaitUntil([&] { return std::filesystem::exists(store_record); }, std::chrono::seconds(200)))
      << Log();
  auto send_state = [](const std::string& state, const std::string& progress) {
    const nlohmann::json body = {{"app_id", "com.example.game"}, {"state", state},   {"progress", progress},
                                 {"completed_size", ""},         {"total_size", ""}, {"download_speed", ""},
                                 {"is_installing_engine", false}};
    return RunPeer(KELVARS_FAKE_SDK, {"send", "10008", "50001", body.dump(), "1"}, true);
  };
  std::optional<testing_support::GuiControl> label;
  ASSERT_EQ(send_state("app_downloading", "0.5"), 0);
  EXPECT_TRUE(testing_support::WaitUntil([&] {
    label = gui_.Control(main, "installing_precent_label");
    return label && label->text.starts_with("59.00% 正在下载");
  })) << (label ? label->text : "");
  EXPECT_EQ(gui_.Control(main, "installing_progress")->value, 59);
  // A progress that is no number changes nothing.
  ASSERT_EQ(send_state("app_downloading", "half"), 0);
  ASSERT_EQ(send_state("app_downloading", "0.75"), 0);
  EXPECT_TRUE(testing_support::WaitUntil([&] { return gui_.Control(main, "installing_progress")->value == 79; }));
  EXPECT_FALSE(run_->WaitFor(std::chrono::milliseconds(0)));  // the window waits for the store

  // The store ends: within two of the wait's 5 s looks the window completes.
  testing_support::WriteFile(os::MachineRoot() / "peers" / "stop", "1");
  const auto stopped = std::chrono::steady_clock::now();
  ASSERT_TRUE(run_->WaitFor(std::chrono::seconds(60))) << Log();
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(30));
  EXPECT_EQ(run_->code(), 0) << Log();
  ExpectInstalled();
  const auto events = CardEvents();
  EXPECT_EQ(Of(Events(events, "dt_imp_end"), "installing_card").size(), 4u);
  EXPECT_EQ(Of(Events(events, "dt_imp"), "install_complete_card").size(), 3u);
  EXPECT_EQ(Of(Events(events, "dt_clck"), "install_complete_card", "complete_btn").size(), 1u);
}

TEST_F(WindowE2ETest, OptionsTheConfigurationTurnsOffStartUnticked) {
  StartServices();
  ListeningPeer sdk(KELVARS_FAKE_SDK, 20001, true);
  ASSERT_TRUE(sdk.ready());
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
  // Nothing ran, so nothing was cancelled; the consent given by the
  // configuration counts as given.
  EXPECT_TRUE(sdk.Packets(80005).empty());
  const auto events = CardEvents();
  const auto start = Of(Events(events, "dt_imp"), "install_start_card", "authorize_option");
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(start[0]["setup"], "enable");
  EXPECT_EQ(Of(Events(events, "dt_imp"), "custom_install_card", "desktop_link_option").at(0)["setup"], "disable");
}

}  // namespace
}  // namespace engine_test
