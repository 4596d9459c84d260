// The feedback path end to end: the installer fails at a component's setup,
// the feedback action packs the platform's logs (listed back through the
// codec library against the table of names the fixture tree gives),
// uploads the archive to the services stand-in, opens the feedback page and
// leaves the support text on the clipboard.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "os/base/machine.h"
#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/registry/registry.h"
#include "os/shell/clipboard.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"
#include "platform/url_encode.h"
#include "tests/common/feedback/diagnosis_machine.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/impl/install/peer_process.h"
#include "tests/support/wait.h"

namespace engine_test {
namespace {

namespace fs = std::filesystem;

class FeedbackE2ETest : public InstallE2ETest {
 protected:
  void SetUp() override {
    InstallE2ETest::SetUp();
    testing_support::WriteFile(os::MachineRoot() / "system.json", R"({"event_journal": false})");
    // The platform's logs from earlier runs: the setup log of a component
    // this run does not unpack again, a
    // version folder's and one that is no version folder.
    const std::wstring data = MultiInst::Instance().GetDataPath();
    diagnosis_test::WriteMachineFile(data + L"\\Component\\runtime\\logs\\runtime_setup.log", "setup ran\n");
    diagnosis_test::WriteMachineFile(data + L"\\Component\\runtime\\logs\\readme.txt", "not a log\n");
    const std::wstring versions = MultiInst::Instance().GetInstallPath() + L"\\Application";
    diagnosis_test::WriteMachineFile(versions + L"\\5.0.0.1\\logs\\store.log", "old store\n");
    diagnosis_test::WriteMachineFile(versions + L"\\5.0.0\\logs\\skipped.log", "no version folder\n");
    // The default browser: a program that records the URL it is given.
    const fs::path browser = os::MachineRoot() / "browser.sh";
    testing_support::WriteFile(browser, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$KELVARS_MACHINE_ROOT/opened.txt\"\n");
    fs::permissions(browser, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    os::RegPutValue(os::HKEY_CLASSES_ROOT, L"https\\shell\\open\\command", L"", os::REG_SZ,
                    os::WideToUtf16le(L"\"" + os::FromHostPath(browser) + L"\" \"%1\"", true));
    ::setenv("KELVARS_FAKE_SETUP_EXIT_engine", "3", 1);
  }
  void TearDown() override {
    ::unsetenv("KELVARS_FAKE_SETUP_EXIT_engine");
    InstallE2ETest::TearDown();
  }
  // The driver's run against the stand-in (a fault for the upload when
  // given); its exit code.
  int RunWithFeedback(const nlohmann::json& upload_fault) {
    StartServices([this, &upload_fault](nlohmann::json& s) {
      s["upload_dir"] = uploads_.path().string();
      if (!upload_fault.is_null()) s["faults"]["diagnosis_upload"] = upload_fault;
    });
    return RunPeer(KELVARS_FEEDBACK_DRIVER, kSilentInstall, true, std::chrono::seconds(300));
  }
  static std::string Clipboard() {
    const auto bytes = os::ReadClipboardBytes(os::CF_TEXT);
    return bytes ? std::string(bytes->c_str()) : std::string();
  }
  testing_support::TempDir uploads_;
};

TEST_F(FeedbackE2ETest, FailedInstallSendsTheDiagnosisArchive) {
  const int code = RunWithFeedback(nullptr);
  ASSERT_GT(code, 0) << Log();

  const auto requests = services_->Requests("diagnosis_upload");
  ASSERT_EQ(requests.size(), 1u) << Log();
  const std::string target = requests[0]["target"];
  std::smatch m;
  ASSERT_TRUE(std::regex_match(target, m,
                               std::regex("/upload/callback_log\\?remote_path=(kelvars/diagnosis/\\d{4}/\\d{2}/\\d{2}/"
                                          "[0-9a-f]{32}/(\\d+)\\.7z)")))
      << target;
  const std::string remote = m[1].str();
  const auto& parts = requests[0]["parts"];
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[2]["name"], "file");
  EXPECT_EQ(parts[2]["filename"], "data");

  // What arrived is the archive: listed through the codec library.
  const fs::path received = uploads_.path() / (m[2].str() + ".7z");
  ASSERT_TRUE(fs::exists(received));
  EXPECT_EQ(diagnosis_test::ListArchive(os::FromHostPath(received)),
            (std::vector<std::string>{"[kelvars-5.0.0.1]store.log", "[setup-runtime]runtime_setup.log",
                                      "[temp-install]varorud_idarova.log", "diagnosis.log"}));

  // The support text, and the feedback page that carries the remote path.
  const std::string clipboard = Clipboard();
  EXPECT_TRUE(std::regex_match(clipboard, std::regex("Diagnosis Path: " + remote + "\nChannel Id: 2000\ncode-" +
                                                     std::to_string(code) + "(-d[0-3]--?\\d+){4}")))
      << clipboard;
  std::string opened;
  EXPECT_TRUE(testing_support::WaitUntil(
      [&] {
        opened = testing_support::ReadFile(os::MachineRoot() / "opened.txt");
        return !opened.empty() && opened.back() == '\n';
      },
      std::chrono::seconds(20)));
  EXPECT_NE(opened.find("https://support.kelvars.example/product/"), std::string::npos) << opened;
  EXPECT_NE(opened.find("&customInfo=" + UrlEncode("kelvars-install|" + remote + "|null|null|null|0")),
            std::string::npos)
      << opened;
  EXPECT_EQ(Log().find("upload diagnosis fail"), std::string::npos);
}

TEST_F(FeedbackE2ETest, RefusedUploadIsLogged) {
  const int code = RunWithFeedback({{"mode", "status"}, {"status", 500}});
  ASSERT_GT(code, 0);
  EXPECT_EQ(services_->Requests("diagnosis_upload").size(), 1u);
  EXPECT_NE(Log().find("[Upload]: upload diagnosis fail, error code [0], http code [500]"), std::string::npos) << Log();
  EXPECT_EQ(Clipboard().rfind("Diagnosis Path: kelvars/diagnosis/", 0), 0u);
}

}  // namespace
}  // namespace engine_test
