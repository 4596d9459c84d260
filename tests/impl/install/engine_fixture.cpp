/*
 * Prepares each engine test's simulated machine and builds the inputs the tests hand to the
 * engine. SetUp must run first: it fixes the folders in the global config, which DownloadDir,
 * DataRoot and InstallRoot map to host paths, and it sets the short waits that MakeEngine passes
 * on. MakeComponents builds archives and records with the fake component script, PlaceArchives
 * copies the archives into the download folder, and SetupLog reads back what the fake setups
 * wrote.
 */
#include "tests/impl/install/engine_fixture.h"

#include <fmt/format.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "global_config/global_config.h"
#include "os/base/machine.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "platform/logger.h"
#include "platform/multi_inst.h"
#include "platform/text_utils.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;

namespace engine_test {

// Reads a locked copy, so the engine may keep adding states meanwhile; equal neighbours fold into
// one, e.g. kinds 1,6,6,6,7 give 1,6,7.
std::vector<int> Kinds(RecordingFront& front) {
  std::vector<int> kinds;
  for (const auto& s : front.Copy(front.states))
    if (kinds.empty() || kinds.back() != s.kind) kinds.push_back(s.kind);
  return kinds;
}

void EngineTest::SetUp() {
  ::setenv("KELVARS_ELEVATED", "1", 1);
  // MultiInst is set up before install_root is assigned below, because that value comes from its
  // default_install_dir.
  MultiInst::Instance().Init(L"Kelvars");
  Logger::Instance().Init("varorud_idarova");
  g_global_config->folders.download_directory = std::wstring(L"C:\\KelvarsDownloads");
  g_global_config->folders.install_root = MultiInst::Instance().default_install_dir();
  g_global_config->folders.data_root = std::wstring(L"C:\\DorudizAvav");
  g_global_config->options.engine_type = 1;
  fs::create_directories(DownloadDir());
  // The fake setups call the machine's reg tool.
  const fs::path system32 = Host(L"C:\\Windows\\System32");
  fs::create_directories(system32);
  // Overwriting lets a copy left by an earlier test stand in the way without making the copy
  // throw.
  fs::copy_file(KELVARS_REG_EXE, system32 / "reg", fs::copy_options::overwrite_existing);

  // Millisecond waits keep retries, file waits and setup polling quick in tests.
  timings_.retry_pause = std::chrono::milliseconds(20);
  timings_.file_wait = {2, std::chrono::milliseconds(20)};
  timings_.setup.limit = std::chrono::seconds(60);
  timings_.setup.poll = std::chrono::milliseconds(20);
}

std::unique_ptr<Install> EngineTest::MakeEngine() {
  auto engine = std::make_unique<Install>(front_);
  engine->set_timings(timings_);
  return engine;
}

std::vector<FakeComponent> EngineTest::MakeComponents(const std::string& extra_args) {
  auto dir = std::make_unique<testing_support::TempDir>();
  const std::string command = fmt::format("python3 '{}' '{}' --store-exe '{}' {} > /dev/null", KELVARS_FAKE_COMPONENTS,
                                          dir->path().string(), KELVARS_STORE_EXE, extra_args);
  // A nonzero exit of the script counts as a test failure; the redirect hides its output.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(dir->path() / "components.json");
  std::vector<FakeComponent> out;
  for (const auto& j : nlohmann::json::parse(in)) {
    FakeComponent c;
    c.record.name = j["name"];
    c.record.type = static_cast<ComponentType>(j["type"].get<int>());
    c.record.version = j["version"];
    c.record.size = j["size"];
    c.record.md5 = j["md5"];
    c.archive = dir->path() / j["file"].get<std::string>();
    out.push_back(c);
  }
  // The temporary folder lives as long as the fixture, because each archive path points into it.
  temp_dirs_.push_back(std::move(dir));
  return out;
}

void EngineTest::PlaceArchives(const std::vector<FakeComponent>& components) {
  for (const auto& c : components)
    fs::copy_file(c.archive, DownloadDir() / c.archive.filename(), fs::copy_options::overwrite_existing);
}

std::vector<data::Component> EngineTest::Records(const std::vector<FakeComponent>& components) {
  std::vector<data::Component> out;
  for (const auto& c : components) out.push_back(c.record);
  return out;
}

fs::path EngineTest::Host(const std::wstring& windows_path) { return os::ToHostPath(windows_path); }
fs::path EngineTest::DownloadDir() const { return Host(g_global_config->folders.download_directory.Get()); }
fs::path EngineTest::DataRoot() const { return Host(g_global_config->folders.data_root.Get()); }
fs::path EngineTest::InstallRoot() const { return Host(g_global_config->folders.install_root.Get()); }

std::vector<nlohmann::json> EngineTest::SetupLog() const {
  std::vector<nlohmann::json> out;
  // Before any setup has run there is no log file, so the stream fails and the result is empty;
  // blank lines are skipped.
  std::ifstream in(os::MachineRoot() / "fake-components" / "setup.log");
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(nlohmann::json::parse(line));
  return out;
}

}  // namespace engine_test
