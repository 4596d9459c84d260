// In-process engine tests: a machine with the product set up (folders,
// elevation, the reg tool where the fake setups look for it), a front end
// that records what the engine tells it, the fake components built by
// tools/fake_components, and short waits.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "impl/install/install.h"
#include "impl/install/install_interface.h"
#include "tests/impl/install/engine_test_support.h"
#include "tests/support/test_machine.h"

namespace engine_test {

// The kinds of the front end's records in order, consecutive repeats
// (progress) folded.
std::vector<int> Kinds(RecordingFront& front);

// A fake component archive on the host, with its record.
struct FakeComponent {
  data::Component record;
  std::filesystem::path archive;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // An engine with the recording front end and waits of milliseconds.
  std::unique_ptr<Install> MakeEngine();
  // Builds the three fake components (arguments of make_fake_components.py)
  // into a fresh folder; the records' urls are empty.
  std::vector<FakeComponent> MakeComponents(const std::string& extra_args = "");
  // Copies the archives into the download directory (a cache hit).
  void PlaceArchives(const std::vector<FakeComponent>& components);
  static std::vector<data::Component> Records(const std::vector<FakeComponent>& components);

  // Host paths of Windows paths of the machine.
  static std::filesystem::path Host(const std::wstring& windows_path);
  std::filesystem::path DownloadDir() const;
  std::filesystem::path DataRoot() const;
  std::filesystem::path InstallRoot() const;
  // The setups' records (one JSON object per run of a Setup.exe).
  std::vector<nlohmann::json> SetupLog() const;
  std::shared_ptr<RecordingFront> front_ = std::make_shared<RecordingFront>();
  InstallTimings timings_;

 private:
  std::vector<std::unique_ptr<testing_support::TempDir>> temp_dirs_;
};

}  // namespace engine_test
