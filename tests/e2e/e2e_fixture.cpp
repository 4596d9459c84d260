#include "tests/e2e/e2e_fixture.h"

#include <fmt/format.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "os/base/machine.h"
#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/registry/registry.h"
#include "platform/multi_inst.h"
#include "platform/process_lookup.h"
#include "platform/registry_values.h"
#include "platform/text_utils.h"
#include "tests/impl/install/peer_process.h"

namespace engine_test {

namespace fs = std::filesystem;

// Returns nullopt on timeout, the exit code on a normal exit, and -2 when the installer ended any
// other way. A non-empty console path gets stdout with stderr merged into it.
std::optional<int> RunInstaller(const std::vector<std::string>& args, std::chrono::seconds limit,
                                const fs::path& console) {
  testing_support::ChildOptions options = PeerOptions(true);
  if (!console.empty()) options.OutFile(console).MergeErr();
  testing_support::ChildProcess installer(KELVARS_INSTALLER_EXE, args, options);
  const auto exit = installer.WaitExit(limit);
  if (!exit) return std::nullopt;
  return exit->exited() ? exit->code() : -2;
}

// ---- InstallerRun ----

InstallerRun::InstallerRun(const std::vector<std::string>& args) {
  // The reaper takes the installer path as its first argument, followed by the installer's own
  // arguments.
  std::vector<std::string> argv{KELVARS_INSTALLER_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  reaper_ = std::make_unique<testing_support::ChildProcess>(
      KELVARS_TEST_REAPER, argv, testing_support::ChildOptions().PipeOut().Env({"KELVARS_ELEVATED=1"}));
  const std::string line = reaper_->ReadLine(std::chrono::seconds(30));
  // The reaper's first line is "pid <n>". Without it within 30 s, installer_ is never set, and
  // Kill sends nothing.
  if (line.rfind("pid ", 0) == 0) installer_ = std::atoi(line.c_str() + 4);
}

InstallerRun::~InstallerRun() {
  // A zero limit only polls for a status line, so Kill runs only when the outcome is still
  // unknown.
  if (reaper_ && !WaitFor(std::chrono::milliseconds(0))) Kill();
  if (reaper_ && !WaitAllEnded(std::chrono::seconds(60))) ADD_FAILURE() << "processes of the run did not end";
}

bool InstallerRun::WaitFor(std::chrono::milliseconds limit) {
  // code_ of -1 means the outcome is not known yet; once it is set, later calls return without
  // reading.
  if (code_ != -1) return true;
  if (!reaper_) return false;
  // "exit <code>" or "signal <n>"; nothing while the installer runs.
  const std::string line = reaper_->ReadLine(limit);
  // "exit 3" gives code_ 3, and "signal 9" gives -2, the same value RunInstaller uses. An empty
  // line on timeout leaves code_ at -1.
  if (line.rfind("exit ", 0) == 0)
    code_ = std::atoi(line.c_str() + 5);
  else if (line.rfind("signal ", 0) == 0)
    code_ = -2;
  return code_ != -1;
}

void InstallerRun::Kill() {
  // Only the installer is killed; the reaper is left to report the signal and exit.
  if (installer_ > 0 && code_ == -1) ::kill(installer_, SIGKILL);
}

bool InstallerRun::WaitAllEnded(std::chrono::seconds limit) {
  if (!reaper_) return true;
  // The installer gets the limit first, then the stop file tells any store it started to end.
  WaitFor(limit);
  // A store that the run started listens until it is told to stop.
  std::ofstream(PeersDir() / "stop") << "1";
  const bool ended = reaper_->WaitExit(limit).has_value();
  // If the reaper has not exited, both the installer and the reaper are killed outright.
  if (!ended) {
    Kill();
    reaper_->Kill9();
  }
  std::error_code ec;
  // The stop file is removed so that a store started by a later run does not find it and stop at
  // once.
  fs::remove(PeersDir() / "stop", ec);
  // Resetting the reaper makes later WaitAllEnded calls return true at once, so the destructor
  // does not wait twice.
  reaper_.reset();
  return ended;
}

// ---- InstallE2ETest ----

void InstallE2ETest::SetUp() {
  MultiInst::Instance().Init(L"Kelvars");
  PrepareMachine();
  // The component generator's output is discarded; only its exit status and the components.json it
  // writes are used.
  const std::string command = fmt::format("python3 '{}' '{}' --store-exe '{}' > /dev/null", KELVARS_FAKE_COMPONENTS,
                                          components_.path().string(), StoreExe());
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(components_.path() / "components.json");
  manifest_ = nlohmann::json::parse(in);
}

namespace {

// Gone, or a zombie nobody has reaped yet.
bool ProcessEnded(int pid) {
  // Signal 0 only probes for the process; a failure counts as gone. In /proc stat the state letter
  // follows the last ")", found with rfind because the command name may itself contain ")". An
  // unreadable file gives empty text and counts as ended.
  if (::kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t paren = text.rfind(')');
  return paren == std::string::npos || (paren + 2 < text.size() && text[paren + 2] == 'Z');
}

}  // namespace

void InstallE2ETest::TearDown() {
  // The stop file stays until the root goes: a store the installer started
  // just before it ended may not have made the peers' folder or recorded its
  // start yet, and must find the file when it does.
  std::error_code ec;
  // The folder is created so the stop file can be written even when no store has made it yet.
  fs::create_directories(PeersDir(), ec);
  std::ofstream(PeersDir() / "stop") << "1";
  EXPECT_TRUE(WaitUntil([] { return FindProcessIdByName(L"DurarorEdava.exe") == 0; }, std::chrono::seconds(20)));
  for (const auto& entry : fs::directory_iterator(PeersDir(), ec)) {
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      // Parsing without exceptions: a malformed line becomes a discarded value, fails is_object
      // and is skipped.
      const auto record = nlohmann::json::parse(line, nullptr, false);
      if (record.is_object() && record.value("event", "") == "start" && record.contains("pid")) {
        const int pid = record["pid"].get<int>();
        EXPECT_TRUE(WaitUntil([pid] { return ProcessEnded(pid); }, std::chrono::seconds(20))) << pid;
      }
    }
  }
}

std::string InstallE2ETest::StoreExe() { return KELVARS_STORE_EXE; }

void InstallE2ETest::PrepareMachine() {
  const fs::path system32 = os::ToHostPath(L"C:\\Windows\\System32");
  fs::create_directories(system32);
  fs::copy_file(KELVARS_REG_EXE, system32 / "reg", fs::copy_options::overwrite_existing);
  fs::copy_file(KELVARS_WMIC_EXE, system32 / "wmic", fs::copy_options::overwrite_existing);
}

void InstallE2ETest::StartServices(const std::function<void(nlohmann::json&)>& change, double max_life_s,
                                   const std::map<std::string, std::string>& more_files) {
  nlohmann::json scenario = {{"version", "5.1.20.1001"}, {"exp_id", "exp-7"}, {"components", nlohmann::json::array()}};
  std::map<std::string, std::string> files = more_files;
  for (const auto& c : manifest_) {
    scenario["components"].push_back(
        {{"name", c["name"]}, {"type", c["type"]}, {"file", c["file"]}, {"version", c["version"]}});
    files[c["file"]] = testing_support::ReadFile(components_.path() / c["file"].get<std::string>());
  }
  if (change) change(scenario);
  services_ = std::make_unique<testing_support::ServicesStandIn>(scenario, files, max_life_s);
  ASSERT_TRUE(services_->ok());
}

std::string InstallE2ETest::Log() {
  return testing_support::ReadFile(os::ToHostPath(GetMakerTempDir() + L"\\Kelvars\\varorud_idarova.log"));
}

std::vector<nlohmann::json> InstallE2ETest::SetupLog() {
  std::vector<nlohmann::json> setups;
  std::ifstream in(os::MachineRoot() / "fake-components" / "setup.log");
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) setups.push_back(nlohmann::json::parse(line));
  return setups;
}

void InstallE2ETest::ExpectInstalled(const std::wstring& version) const {
  const MultiInst& inst = MultiInst::Instance();
  EXPECT_TRUE(inst.IsInstalled());
  EXPECT_FALSE(inst.InstallUnfinished());
  const std::wstring install_root = inst.GetInstallPath();
  // The setups' payloads: the store under Application and its version, the
  // engine in its own folder, the subsystem under Image.
  const fs::path app = os::ToHostPath(install_root + L"\\Application");
  for (const char* f : {"Uninstall.exe", "ZeruzudEzererod.exe", "resources/icon/apk.ico",
                        "5.1.20.1001/DurarorEdava.exe", "5.1.20.1001/Kelvars.exe", "5.1.20.1001/store_ui_dll.dll"})
    EXPECT_TRUE(fs::exists(app / f)) << f;
  for (const std::wstring& folder : {std::wstring(L"C:\\Program Files\\ZadavedAvu"), install_root + L"\\Image"}) {
    std::error_code ec;
    // A folder that is missing makes is_empty report an error, which fails just as an empty folder
    // does.
    EXPECT_FALSE(fs::is_empty(os::ToHostPath(folder), ec) || ec) << os::WideToUtf8(folder);
  }

  for (os::HKEY hive : {os::HKEY_LOCAL_MACHINE, os::HKEY_CURRENT_USER}) {
    EXPECT_EQ(RegReadString(hive, kProductKey, L"Version", L""), version);
    EXPECT_EQ(RegReadString(hive, L"SOFTWARE\\ZadavedAvu", L"Version", L""), L"2.4.0.17");
    EXPECT_EQ(RegReadString(hive, std::wstring(kProductKey) + L"\\Image", L"Version", L""), L"11.0.3.8");
  }
  EXPECT_EQ(RegReadString(os::HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath", L""), install_root);
  EXPECT_EQ(RegReadString(os::HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayVersion", L""), version);
  EXPECT_EQ(RegReadString(os::HKEY_LOCAL_MACHINE, kUninstallKey, L"UninstallString", L""),
            L"\"" + install_root + L"\\Application\\Uninstall.exe\" --oem-uninstall=0");
  EXPECT_EQ(RegReadString(os::HKEY_CLASSES_ROOT, L"Kelvars", L"", L""), L"Kelvars class");

  // Only archives with their MD5 are left where the engine takes them from.
  const std::wstring downloads = inst.GetDataPath() + L"\\Component";
  for (const auto& c : manifest_) {
    const std::wstring archive = downloads + L"\\" + os::Utf8ToWide(c["file"].get<std::string>());
    // An archive that is absent is accepted; one that is present must match its manifest MD5,
    // compared without regard to case.
    if (fs::exists(os::ToHostPath(archive))) {
      EXPECT_TRUE(os::EqualsNoCaseA(ComputeFileMd5Hex(archive), c["md5"].get<std::string>())) << c["file"];
    }
  }
}

}  // namespace engine_test
