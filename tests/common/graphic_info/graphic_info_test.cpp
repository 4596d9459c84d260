// The graphics cache and its probes: dxdiag dumps, the vendor rules, the
// card match, the OpenGL probe and demo checker through real processes
// (fake_gpu_probe.cpp under the programs' names), the NVIDIA profile
// through a fake driver library, and the power status.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/graphic_info/dxdiag_cards.h"
#include "common/graphic_info/gpu_vendor.h"
#include "common/graphic_info/graphic_info_detector.h"
#include "common/graphic_info/graphic_registry.h"
#include "common/graphic_info/opengl_probe.h"
#include "common/graphic_info/power_status.h"
#include "os/base/handle.h"
#include "os/base/machine.h"
#include "os/file/file.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/kernel/module.h"
#include "os/registry/registry.h"
#include "platform/file_tree.h"
#include "platform/interval_record.h"
#include "platform/multi_inst.h"
#include "platform/process_lookup.h"
#include "platform/registry_values.h"
#include "tests/support/test_machine.h"
#include "tests/support/wait.h"

namespace {

// Two cards; the second has no manufacturer line.
constexpr char kTwoCardsDump[] =
    "------------------\r\nSystem Information\r\n------------------\r\n"
    "      Card name: Before The Section\r\n"
    "---------------\r\nDisplay Devices\r\n---------------\r\n"
    "           Card name: Intel(R) UHD Graphics 630\r\n"
    "        Manufacturer: Intel Corporation\r\n"
    "      Driver Version: 31.0.101.2111\r\n"
    "   Driver Date/Size: 7/14/2022 8:00:00 PM, 35328 bytes\r\n"
    "           Card name: NVIDIA GeForce RTX 3070\r\n"
    "      Driver Version: 31.0.15.3623\r\n"
    "   Driver Date/Size: 6/2/2023\r\n"
    "-------------\r\nSound Devices\r\n-------------\r\n"
    "           Card name: Not A Display\r\n"
    "   Driver Date/Size: 1/1/2020, 1 bytes\r\n";

// Only cards after the Display Devices header count: the card before it and the one under Sound
// Devices are skipped, and each value keeps the space that followed its colon.
TEST(Dxdiag, DumpCardsTable) {
  const std::vector<DisplayCardInfo> cards = ParseDxdiagDump(kTwoCardsDump);
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0].name, " Intel(R) UHD Graphics 630");
  EXPECT_EQ(cards[0].manufacturer, " Intel Corporation");
  EXPECT_EQ(cards[0].driver_version, " 31.0.101.2111");
  // The date stops at the comma, so the size part after it is dropped.
  EXPECT_EQ(cards[0].driver_date, " 7/14/2022 8:00:00 PM");
  EXPECT_EQ(cards[1].name, " NVIDIA GeForce RTX 3070");
  // A card without a line does not inherit the previous card's value.
  EXPECT_EQ(cards[1].manufacturer, "");
  EXPECT_EQ(cards[1].driver_date, " 6/2/2023");
  // Without a Display Devices header no card is taken, even when card lines are present.
  EXPECT_TRUE(ParseDxdiagDump("Card name: X\nDriver Date/Size: 1\n").empty());
  // The log name is the program name with its .exe replaced by _dxdiag.log.
  EXPECT_EQ(MakeDxdiagLogName(L"DurarorEdava.exe"), L"DurarorEdava_dxdiag.log");
}

// The rows show that the renderer text also decides, since NVIDIA in the renderer beats an Intel
// vendor. NVIDIA matching keeps case while Microsoft matching ignores it, and empty input gives
// UNKNOWN.
TEST(GpuVendor, ClassificationTable) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"ATI Technologies Inc.", "Radeon RX 6600", "AMD"},
      {"Intel", "NVIDIA GeForce on Intel", "NVIDIA"},
      {"nvidia corporation", "geforce", "UNKNOWN"},
      {"microsoft corporation", "GDI Generic", "Microsoft"},
      {"Mesa", "llvmpipe (MICROSOFT basic)", "Microsoft"},
      {"Qualcomm", "Adreno", "Qualcomm"},
      {"", "", "UNKNOWN"},
  };
  for (const auto& [vendor, renderer, expected] : cases) {
    EXPECT_EQ(ClassifyGpuVendor(vendor, renderer), expected) << vendor << " / " << renderer;
  }
  // An empty fragment is found in any text.
  EXPECT_TRUE(ContainsNoCase("GeForce", ""));
  // Inserted text is not scanned again, so each .exe becomes .exe_ once: a.exe.exe gives
  // a.exe_.exe_.
  EXPECT_EQ(ReplaceAllW(L"a.exe.exe", L".exe", L".exe_"), L"a.exe_.exe_");
}

TEST(PowerStatus, RawStatusTable) {
  struct Case {
    RawPowerStatus raw;
    double fraction, seconds;
    bool on_ac, has_battery;
  };
  // Traced rows: 1,1 in the first two fields means on AC and 0,0 means off. Percent 100 gives 1.0
  // with 0 seconds, while 57 gives 0.57 with the sixth field, 9000, as seconds. An all-ones fifth
  // field off AC gives -1, and 255, 128, 255 reads as full, on AC and without a battery.
  const Case cases[] = {
      {{1, 1, 100, 0, 5000, 9000}, 1.0, 0.0, true, true},
      {{1, 1, 57, 0, 5000, 9000}, 0.57, 9000.0, true, true},
      {{0, 0, 57, 1, 0xFFFFFFFFu, 9000}, 0.57, -1.0, false, true},
      {{255, 128, 255, 0, 0xFFFFFFFFu, 0xFFFFFFFFu}, 1.0, 0.0, true, false},
  };
  for (const Case& c : cases) {
    PowerStatusInfo info;
    ApplyPowerStatus(c.raw, &info);
    EXPECT_DOUBLE_EQ(info.battery_fraction, c.fraction);
    EXPECT_DOUBLE_EQ(info.seconds_left, c.seconds);
    EXPECT_EQ(info.on_ac_power, c.on_ac);
    EXPECT_EQ(info.has_battery, c.has_battery);
    EXPECT_EQ(info.ac_line_status, c.raw.ac_line_status);
  }
  // On the real machine only a non-negative fraction is required.
  PowerStatusInfo real;
  GetPowerStatus(&real);
  EXPECT_GE(real.battery_fraction, 0.0);
}

class GraphicInfoTest : public ::testing::Test {
 protected:
  // Writes a store Version under the store's registry key and creates the store install folder,
  // where the doubles are copied.
  void SetUp() override {
    MultiInst::Instance().Init(L"Kelvars");
    RegWriteString(os::HKEY_CURRENT_USER, MultiInst::Instance().GetRegistryKey(ComponentType::kStore), L"Version",
                   L"5.1.0.1");
    store_dir_ = MultiInst::Instance().GetComponentInstallDir(ComponentType::kStore);
    ASSERT_TRUE(CreateFolderTree(store_dir_));
  }
  // The copied double picks its section of fake_probe.json by this file name, so the name decides
  // which program it acts as.
  void InstallDouble(const wchar_t* name) {
    ASSERT_TRUE(os::CopyFileW(os::FromHostPath(FAKE_GPU_PROBE), os::wpath::Join(store_dir_, name), false));
    os::SetFileHostMode(os::wpath::Join(store_dir_, name), 0755);
  }
  // Overwrites the whole config on each call; a name with no section falls back to exit 0, no
  // write and no sleep.
  static void Behave(const std::string& json) {
    testing_support::WriteFile(os::MachineRoot() / "fake_probe.json", json);
  }
  // Returns one line per start of any double; before the first start the file is absent and the
  // list is empty.
  static std::vector<std::string> Runs() {
    std::vector<std::string> runs;
    std::ifstream in(os::MachineRoot() / "probe_runs.txt");
    for (std::string line; std::getline(in, line);) runs.push_back(line);
    return runs;
  }
  std::wstring store_dir_;
};

TEST_F(GraphicInfoTest, ProbeRunsOnceInItsIntervalAndFillsTheCache) {
  InstallDouble(kOpenglProbeExeName);
  // The double exits with 1000 and writes the five OpenGL values before it ends.
  Behave(R"({"RorivizEdarozore.exe": {"exit": 1000, "write": true}})");
  GraphicInfoDetector& detector = GraphicInfoDetector::Instance();
  // Runs the probe; afterwards the snapshot holds what the double wrote.
  detector.EnsureOpenglInfo();
  GraphicInfoDetector::Values values = detector.Snapshot();
  EXPECT_TRUE(values.done);
  EXPECT_EQ(values.opengl_version, "4.6.0 NVIDIA 536.23");
  // The double writes no vendor class; NVIDIA is derived from the vendor and renderer texts it
  // wrote.
  EXPECT_EQ(values.gpu_vendor, "NVIDIA");
  EXPECT_EQ(values.opengl_major, 4);
  const std::vector<std::string> runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  // The probe gets the check flag and the test program's name on its command line.
  EXPECT_NE(runs[0].find("RorivizEdarozore.exe --check-opengl-process graphic_info_test"), std::string::npos)
      << runs[0];
  // The high-performance preference for the probe.
  EXPECT_EQ(RegReadString(os::HKEY_CURRENT_USER, L"Software\\Microsoft\\DirectX\\UserGpuPreferences",
                          os::wpath::Join(store_dir_, kOpenglProbeExeName), L""),
            L"GpuPreference=2;");
  // The run is recorded: the next refresh within 15 days starts nothing.
  const IntervalRecord record = MakeIntervalRecord(L"FetchOpenglInfoRorivizEdarozore.exe");
  // A nonzero value under the interval record marks the run.
  EXPECT_NE(RegReadQword(record.root, record.registry_key, record.name, 0), 0u);
  // Within the interval this refresh starts no probe, so the run count stays at one.
  detector.FetchOpenglInfo();
  EXPECT_EQ(Runs().size(), 1u);
}

// A probe that is still running after its 5 s is not started a second time.
TEST_F(GraphicInfoTest, SlowProbeGetsNoSecondCopy) {
  InstallDouble(kOpenglProbeExeName);
  // 7000 ms is longer than the 5 s the caller waits.
  Behave(R"({"RorivizEdarozore.exe": {"exit": 1000, "write": true, "sleep_ms": 7000}})");
  // 259 comes back while the double is still sleeping, and the run list shows a single start.
  EXPECT_EQ(RunOpenglProbe(GraphicInfoDetector::Instance()), 259u);
  EXPECT_EQ(Runs().size(), 1u);
  // The first copy is still alive after the call returns.
  const std::vector<os::HANDLE> running = OpenProcessesByName(kOpenglProbeExeName);
  ASSERT_EQ(running.size(), 1u);
  // Waiting it out keeps the running copy from reaching the next test.
  EXPECT_EQ(os::WaitForSingleObject(running[0], 30000), os::WAIT_OBJECT_0);
  os::CloseHandle(running[0]);
}

TEST_F(GraphicInfoTest, DemoResultKeepsOnlyTheCheckersAnswer) {
  const std::wstring env = MultiInst::Instance().GetEnvKey();
  // 12345 comes back only when the value is absent, so it shows that nothing was stored.
  auto stored = [&env] { return RegReadQword(os::HKEY_LOCAL_MACHINE, env, L"OpenglDemoResult", 12345); };
  // Missing checker: nothing stored.
  EXPECT_EQ(RunOpenglChecker(), 1);
  EXPECT_EQ(stored(), 12345u);
  // A file that is no program: the start fails, nothing is stored.
  testing_support::WriteFile(os::ToHostPath(os::wpath::Join(store_dir_, kOpenglCheckerExeName)), "not a program");
  EXPECT_EQ(RunOpenglChecker(), 1);
  EXPECT_EQ(stored(), 12345u);
  // The checker's own exit code is the result, negative ones too.
  InstallDouble(kOpenglCheckerExeName);
  Behave(R"({"opengl_checker.exe": {"exit": 3}})");
  // With nothing stored the first call answers unknown. The stored 3 appears later without another
  // call, so the checker's result is written asynchronously.
  EXPECT_EQ(GetOpenglDemoResult(), kOpenglDemoUnknown);
  ASSERT_TRUE(testing_support::WaitUntil([&] { return stored() == 3u; }, std::chrono::seconds(30)));
  EXPECT_EQ(GetOpenglDemoResult(), 3);
  // With 0 stored, RunOpenglChecker returns 0 and the run list still holds only the single checker
  // start.
  RegWriteQword(os::HKEY_LOCAL_MACHINE, env, L"OpenglDemoResult", 0);
  EXPECT_EQ(RunOpenglChecker(), 0);
  EXPECT_EQ(Runs().size(), 1u);
}

TEST_F(GraphicInfoTest, CardsMatchTheOpenglVendor) {
  const std::wstring key = GraphicInfoKey(false);
  GraphicRegWriteString(L"OpenglVendor", false, "NVIDIA Corporation");
  GraphicRegWriteString(L"OpenglRenderer", false, "NVIDIA GeForce RTX 3070/PCIe/SSE2");
  GraphicInfoDetector& detector = GraphicInfoDetector::Instance();
  // Before any matching, the count is 1.
  EXPECT_EQ(detector.Snapshot().card_count, 1);
  // The NVIDIA card matches the OpenGL vendor and supplies the driver version; the Intel card
  // becomes the second card and is stored with its date.
  detector.MatchCards(ParseDxdiagDump(kTwoCardsDump));
  const GraphicInfoDetector::Values values = detector.Snapshot();
  EXPECT_EQ(values.driver_version, " 31.0.15.3623");
  EXPECT_EQ(values.second_renderer, " Intel(R) UHD Graphics 630");
  EXPECT_EQ(values.second_vendor, " Intel Corporation");
  EXPECT_EQ(values.card_count, 2);
  EXPECT_EQ(GraphicRegReadString(L"SecondGCDriverPublishDate", true), " 7/14/2022 8:00:00 PM");
  EXPECT_EQ(GraphicRegReadQword(L"GraphicCardCount", true), 2u);
  EXPECT_TRUE(detector.HasStoredCardCount());

  // A stored count below 1 loads as 1; larger counts load unchanged.
  for (const auto& [stored, loaded] : {std::pair{0, 1}, {1, 1}, {3, 3}}) {
    GraphicRegWriteQword(L"GraphicCardCount", true, stored);
    detector.LoadCardInfo();
    EXPECT_EQ(detector.Snapshot().card_count, loaded) << stored;
  }
}

TEST_F(GraphicInfoTest, NvidiaProfileThroughTheDriverLibrary) {
  // Without nvapi64.dll in the system folder the profile cannot be applied.
  EXPECT_FALSE(ApplyNvidiaProfile(L"C:\\x\\RorivizEdarozore.exe"));  // no driver library
  const std::wstring library = os::wpath::Join(os::GetKnownFolder(os::KnownFolder::kSystem), L"nvapi64.dll");
  ASSERT_TRUE(CreateFolderTree(os::wpath::Parent(library)));
  ASSERT_TRUE(os::CopyFileW(os::FromHostPath(FAKE_NVAPI_LIB), library, false));
  // This handle reaches the library's control exports. Its log holds ApplyNvidiaProfile's calls,
  // so both use the same loaded copy.
  os::HMODULE control = os::LoadLibraryW(library.c_str());
  ASSERT_NE(control, nullptr);
  auto log = [control] {
    char text[4096] = {};
    os::ProcAs<void (*)(char*, int)>(os::GetProcAddress(control, "fake_nvapi_log"))(text, sizeof text);
    return std::string(text);
  };
  EXPECT_TRUE(ApplyNvidiaProfile(L"C:\\x\\RorivizEdarozore.exe"));
  // The value written for setting 20C1221E is 2 below six hardware threads and 0 otherwise.
  const std::string threaded = std::thread::hardware_concurrency() < 6 ? "set:20C1221E=2;" : "set:20C1221E=0;";
  // For a new profile the lookup fails, then the profile and application are created, four
  // settings are set, the changes are saved and the session is destroyed.
  EXPECT_EQ(log(),
            "init;find:RorivizEdarozore Nvidia Profile;profile:RorivizEdarozore Nvidia Profile@69652;"
            "app:RorivizEdarozore.exe|RorivizEdarozore;" +
                threaded + "set:10F9DC80=1;set:10F9DC81=1;set:10F9DC84=0;save;destroy;");
  // An existing profile is reused: only the settings are written again.
  os::ProcAs<void (*)(int)>(os::GetProcAddress(control, "fake_nvapi_profile_exists"))(1);
  // The log is never cleared, so only the part after this length belongs to the second call.
  const std::size_t before = log().size();
  EXPECT_TRUE(ApplyNvidiaProfile(L"C:\\x\\RorivizEdarozore.exe"));
  // The lookup now succeeds, so no profile or application is created.
  EXPECT_EQ(log().substr(before), "init;find:RorivizEdarozore Nvidia Profile;" + threaded +
                                      "set:10F9DC80=1;set:10F9DC81=1;set:10F9DC84=0;save;destroy;");
}

}  // namespace
