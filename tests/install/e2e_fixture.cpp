#include "tests/install/e2e_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "os/base/machine.h"
#include "os/base/text.h"
#include "os/file/path.h"
#include "os/registry/registry.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"
#include "platform/text_utils.h"
#include "tests/engine/peer_process.h"

namespace engine_test {

namespace fs = std::filesystem;

// RunPeer's -1 (timed out and killed) and -2 (ended by a signal) both become nullopt, so a value
// here is always a real exit code.
std::optional<int> RunInstaller(const std::vector<std::string>& args, std::chrono::seconds limit) {
  const int code = RunPeer(KELVARS_INSTALLER_EXE, args, true, limit);
  if (code < 0) return std::nullopt;
  return code;
}

// ---- InstallerRun ----

namespace {

// The reaper's exit status for an installer that a signal ended.
constexpr int kSignalled = 254;

}  // namespace

InstallerRun::InstallerRun(const std::vector<std::string>& args) {
  // Everything the children need is made before fork: only calls that are
  // safe after fork in a threaded process run in them.
  std::vector<std::string> argv{KELVARS_INSTALLER_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  // Copies the parent environment without any KELVARS_ELEVATED entry, then adds exactly one "=1",
  // so the installer always starts elevated.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("KELVARS_ELEVATED=", 0) != 0) env.emplace_back(*e);
  env.emplace_back("KELVARS_ELEVATED=1");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int fds[2];
  // Close-on-exec keeps the pipe out of the installer once execve succeeds. If the pipe cannot be
  // made, the constructor returns before forking.
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  reaper_ = ::fork();
  if (reaper_ == 0) {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    // Only execve and _exit run in the grandchild, using the arrays prepared above; status 127
    // means the exec failed.
    const pid_t installer = ::fork();
    if (installer == 0) {
      ::execve(raw[0], raw.data(), envp.data());
      ::_exit(127);
    }
    (void)!::write(fds[1], &installer, sizeof installer);
    int code = kSignalled;
    int status = 0;
    // Every adopted process is waited for; the reaper ends with the last.
    for (pid_t ended; (ended = ::waitpid(-1, &status, 0)) > 0;) {
      if (ended == installer) {
        code = WIFEXITED(status) ? WEXITSTATUS(status) : kSignalled;
        (void)!::write(fds[1], &code, sizeof code);
      }
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  status_pipe_ = fds[0];
  // read returns 0 if the reaper ends without writing, because every write end is closed by then.
  // That, or a failed fork, leaves installer_ at -1, so Kill does nothing.
  if (reaper_ < 0 || ::read(status_pipe_, &installer_, sizeof installer_) != sizeof installer_) installer_ = -1;
}

// A zero-limit WaitFor only checks whether the exit code has already arrived. If it has not, the
// installer is killed, and then up to 60 s are allowed for every process of the run to end.
InstallerRun::~InstallerRun() {
  if (reaper_ > 0 && !WaitFor(std::chrono::milliseconds(0))) Kill();
  if (reaper_ > 0 && !WaitAllEnded(std::chrono::seconds(60))) ADD_FAILURE() << "processes of the run did not end";
  if (status_pipe_ >= 0) ::close(status_pipe_);
}

bool InstallerRun::WaitFor(std::chrono::milliseconds limit) {
  // code_ stays -1 until the single status write is read, and is cached after that because the
  // pipe carries it only once.
  if (code_ != -1) return true;
  if (status_pipe_ < 0) return false;
  pollfd p{status_pipe_, POLLIN, 0};
  // A limit of 0 polls without waiting; a timeout or an error returns false and leaves code_
  // unknown.
  if (::poll(&p, 1, static_cast<int>(limit.count())) != 1) return false;
  int code = 0;
  if (::read(status_pipe_, &code, sizeof code) != sizeof code) return false;
  // 254 from the reaper becomes -2, the same convention RunPeer uses for a signal.
  code_ = code == kSignalled ? -2 : code;
  return true;
}

void InstallerRun::Kill() {
  // Only while no exit code has arrived, so a pid that has already been reported as ended is never
  // signalled.
  if (installer_ > 0 && code_ == -1) ::kill(installer_, SIGKILL);
}

// The limit is applied twice, once to the installer's code and once to the reaper, so a 60 s limit
// can take up to about 120 s before the forced kill.
bool InstallerRun::WaitAllEnded(std::chrono::seconds limit) {
  if (reaper_ <= 0) return true;
  WaitFor(limit);
  // A store that the run started listens until it is told to stop.
  std::ofstream(PeersDir() / "stop") << "1";
  int status = 0;
  const bool ended = WaitUntil([&] { return ::waitpid(reaper_, &status, WNOHANG) == reaper_; }, limit);
  if (!ended) {
    Kill();
    ::kill(reaper_, SIGKILL);
    ::waitpid(reaper_, &status, 0);
  }
  std::error_code ec;
  // The error_code overload keeps a missing stop file from throwing.
  fs::remove(PeersDir() / "stop", ec);
  // With -1 a second call returns true at once, and the destructor does not wait again.
  reaper_ = -1;
  return ended;
}

// ---- InstallE2ETest ----

void InstallE2ETest::SetUp() {
  MultiInst::Instance().Init(L"Kelvars");
  PrepareMachine();
  // The script writes the archives and components.json into components_; its output is discarded,
  // and any non-zero status fails the setup.
  const std::string command = fmt::format("python3 '{}' '{}' --store-exe '{}' > /dev/null", KELVARS_FAKE_COMPONENTS,
                                          components_.path().string(), StoreExe());
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(components_.path() / "components.json");
  manifest_ = nlohmann::json::parse(in);
}

namespace {

// Gone, or a zombie nobody has reaped yet.
bool ProcessEnded(int pid) {
  // Signal 0 only checks whether the pid exists. The process state is the field after the last ')'
  // and a space, because the command name in parentheses may itself contain ')'. A missing stat
  // file gives empty text and counts as ended.
  if (::kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t paren = text.rfind(')');
  return paren == std::string::npos || (paren + 2 < text.size() && text[paren + 2] == 'Z');
}

}  // namespace

void InstallE2ETest::TearDown() {
  std::error_code ec;
  // Without a peers folder no peer ever started, so there is nothing to stop.
  if (!fs::is_directory(PeersDir(), ec)) return;
  std::ofstream(PeersDir() / "stop") << "1";
  for (const auto& entry : fs::directory_iterator(PeersDir(), ec)) {
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      // Parsing without exceptions turns a bad line into a discarded value, which is_object then
      // skips.
      const auto record = nlohmann::json::parse(line, nullptr, false);
      if (record.is_object() && record.value("event", "") == "start" && record.contains("pid")) {
        const int pid = record["pid"].get<int>();
        // Each peer that recorded a start with a pid gets up to 20 s to exit after the stop file
        // is written.
        EXPECT_TRUE(WaitUntil([pid] { return ProcessEnded(pid); }, std::chrono::seconds(20))) << pid;
      }
    }
  }
  fs::remove(PeersDir() / "stop", ec);
}

std::string InstallE2ETest::StoreExe() { return KELVARS_STORE_EXE; }

void InstallE2ETest::PrepareMachine() {
  const fs::path system32 = os::ToHostPath(L"C:\\Windows\\System32");
  fs::create_directories(system32);
  fs::copy_file(KELVARS_REG_EXE, system32 / "reg", fs::copy_options::overwrite_existing);
  fs::copy_file(KELVARS_WMIC_EXE, system32 / "wmic", fs::copy_options::overwrite_existing);
}

void InstallE2ETest::StartServices(const std::function<void(nlohmann::json&)>& change, double max_life_s) {
  nlohmann::json scenario = {{"version", "5.1.20.1001"}, {"exp_id", "exp-7"}, {"components", nlohmann::json::array()}};
  std::map<std::string, std::string> files;
  for (const auto& c : manifest_) {
    scenario["components"].push_back(
        {{"name", c["name"]}, {"type", c["type"]}, {"file", c["file"]}, {"version", c["version"]}});
    // Archive bytes are keyed by file name, so two manifest entries sharing a file name keep one
    // copy.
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
    EXPECT_FALSE(fs::is_empty(os::ToHostPath(folder), ec) || ec) << os::WideToUtf8(folder);
  }

  // Product, engine and subsystem versions must match in both hives.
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
  // An archive may have been removed; only the archives still present are checked,
  // case-insensitively, against the manifest's MD5.
  for (const auto& c : manifest_) {
    const std::wstring archive = downloads + L"\\" + os::Utf8ToWide(c["file"].get<std::string>());
    if (fs::exists(os::ToHostPath(archive))) {
      EXPECT_TRUE(os::EqualsNoCaseA(ComputeFileMd5Hex(archive), c["md5"].get<std::string>())) << c["file"];
    }
  }
}

}  // namespace engine_test
