// The machine's description, the diagnosis log against its golden file, the
// archive (packed through the real codec library and listed back) and its
// upload to the services stand-in.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "common/feedback/diagnosis_archive.h"
#include "common/feedback/diagnosis_log.h"
#include "common/feedback/system_info.h"
#include "os/base/system.h"
#include "os/base/text.h"
#include "os/file/file.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "os/probes/probes.h"
#include "os/probes/wmi_query.h"
#include "platform/file_tree.h"
#include "platform/logger.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"
#include "report/pellix/pellix_client.h"
#include "tests/common/feedback/diagnosis_machine.h"
#include "tests/support/test_machine.h"
#include "tests/tools/services/services_stand_in.h"

namespace {

using diagnosis_test::ListArchive;
using diagnosis_test::WriteMachineFile;

// Replaces every occurrence. The search resumes after the inserted text, so a replacement that
// contains `what` is not replaced again; for example, "\r\n\r\n" with "\r\n" → "\n" gives "\n\n".
std::string Replace(std::string text, const std::string& what, const std::string& with) {
  for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + with.size())) {
    text.replace(pos, what.size(), with);
  }
  return text;
}

// Temp() is installer temp folder 0: packs write their archives there and collect temporary logs
// from it.
class DiagnosisTest : public ::testing::Test {
 protected:
  void SetUp() override { diagnosis_test::PrepareMachine(); }
  void TearDown() override { diagnosis_test::RestoreCpu(); }
  static std::wstring Temp() { return MultiInst::Instance().GetInstallerTempDir(0); }
};

TEST(SystemInfo, OsDescriptionTable) {
  // Each row holds major, minor, build, arch, display version, release id and the expected text.
  const std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint16_t, const wchar_t*, const wchar_t*,
                   const wchar_t*>
      cases[] = {
          {10, 0, 19045, 9, L"22H2", L"2009", L"Microsoft Windows 10 64位 22H2"},
          {10, 0, 0xF0005000 + 22000 - 0x5000, 9, L"", L"", L"Microsoft Windows 11 64位 "},
          {10, 0, 19044, 0, L"", L"2009", L"Microsoft Windows 10 32位 2009"},
          {10, 0, 22631, 12, L"23H2", L"", L"Microsoft Windows 11 23H2"},
          {6, 1, 7601, 9, L"", L"", L"Microsoft Windows 7 64位 "},
          {5, 1, 2600, 0, L"", L"", L"Microsoft Windows  32位 "},
      };
  // Arch 9 adds "64位", 0 adds "32位" and 12 adds nothing. The display version wins over the release
  // id, which is used only when the display version is empty. Version 6.1 reads as 7, 5.1 gets no
  // name, and a build with its top bits set still gives 11.
  for (const auto& [major, minor, build, arch, display, release, text] : cases) {
    EXPECT_EQ(OsDescriptionOf(major, minor, build, arch, display, release), text) << build;
  }
  // Available memory rounds down and total rounds up: 3865470566 bytes (about 3.6 GiB) gives 3GB,
  // and 8 GiB + 1 byte gives 9GB. A total of 0 gives empty text.
  EXPECT_EQ(FormatMemoryText(3865470566ull, 8ull << 30), L"3GB（可用）/ 8GB（总内存）");
  EXPECT_EQ(FormatMemoryText(1, (8ull << 30) + 1), L"0GB（可用）/ 9GB（总内存）");
  EXPECT_EQ(FormatMemoryText(1, 0), L"");
}

TEST(SystemInfo, VendorClassificationTable) {
  // Vendor 10DE gives 3, 1002 gives 2, 8086 gives 1 and any other vendor 4. The "VEN_"/"DEV_"
  // markers must be upper case, but the ids keep their case, as "73bf" shows.
  const std::tuple<const wchar_t*, int, const wchar_t*, const wchar_t*> cases[] = {
      {L"PCI\\VEN_10DE&DEV_2484&SUBSYS_404C1458", 3, L"2484", L"10DE"},
      {L"PCI\\VEN_1002&DEV_73bf", 2, L"73bf", L"1002"},
      {L"PCI\\VEN_8086&DEV_3E92", 1, L"3E92", L"8086"},
      {L"PCI\\VEN_5143&DEV_0636", 4, L"0636", L"5143"},
      {L"PCI\\ven_10de&dev_2484", 0, L"", L""},  // the ids keep their case
      {L"ROOT\\BasicDisplay", 0, L"", L""},
  };
  for (const auto& [id, vendor, device_id, vendor_id] : cases) {
    const DisplayAdapterInfo info = ClassifyHardwareId(id);
    EXPECT_EQ(info.vendor, vendor) << id;
    EXPECT_EQ(info.deviceId, device_id) << id;
    EXPECT_EQ(info.vendorId, vendor_id) << id;
  }
}

// The QWORD 1 from PrepareMachine reads as "中".
TEST_F(DiagnosisTest, SettingsAndProcessMeasures) {
  const wchar_t* key = L"SOFTWARE\\Mirelta\\Kelvars\\Settings\\Common";
  EXPECT_EQ(GetPerformanceModeText(), L"中");
  RegWriteQword(os::HKEY_CURRENT_USER, key, L"PerformanceMode", 3);
  EXPECT_EQ(GetPerformanceModeText(), L"自定义");
  RegWriteQword(os::HKEY_CURRENT_USER, key, L"PerformanceMode", 4);
  // A mode outside the known values gives empty text.
  EXPECT_EQ(GetPerformanceModeText(), L"");
  const std::uint32_t dword = 0;
  os::RegPutValue(os::HKEY_CURRENT_USER, key, L"PerformanceMode", os::REG_DWORD,
                  std::string(reinterpret_cast<const char*>(&dword), 4));
  // A 4-byte REG_DWORD value also gives empty text.
  EXPECT_EQ(GetPerformanceModeText(), L"");

  // Entries are joined by a bare "\n", the single LF the golden-file test counts.
  EXPECT_EQ(GetGpuListText(), L"NVIDIA GeForce RTX 3070(6-2-2023)\nIntel(R) UHD Graphics 630(7-14-2022)");
  // Process id 0 returns 0xFFFFFFFF as its failure value. A real process is bounded by 100 per
  // hardware thread.
  EXPECT_EQ(GetProcessCpuPercent(0), 0xFFFFFFFFu);
  EXPECT_LE(GetProcessCpuPercent(os::GetCurrentProcessId()), 100u * std::thread::hardware_concurrency());
}

TEST_F(DiagnosisTest, LogMatchesTheGoldenFile) {
  const std::wstring folder = L"C:\\diag";
  ASSERT_TRUE(CreateFolderTree(folder));
  WriteDiagnosisLog(folder);
  std::string produced = testing_support::ReadFile(os::ToHostPath(L"C:\\diag\\diagnosis.log"));
  ASSERT_FALSE(produced.empty());
  // Lines end in CR LF; the adapter list holds the one bare line feed.
  const std::string unix_text = Replace(produced, "\r\n", "\n");
  // The LF count after conversion minus the CR count is the number of bare line feeds, which must
  // be exactly one.
  EXPECT_EQ(std::count(unix_text.begin(), unix_text.end(), '\n') - std::count(produced.begin(), produced.end(), '\r'),
            1);

  os::MEMORYSTATUSEX memory;
  ASSERT_TRUE(os::GlobalMemoryStatusEx(&memory));
  std::string expected = testing_support::ReadFile(DIAGNOSIS_GOLDEN);
  std::smatch m;
  // The GUID and the processor name come from the machine at run time, so they are substituted
  // into the golden text.
  expected = Replace(expected, "{GUID}", PellixClient::PellixDeviceId());
  expected = Replace(expected, "{CPU_NAME}",
                     os::WideToUtf8(os::WmiQueryFirstString(L"SELECT * FROM Win32_Processor", L"Name").value_or(L"")));
  // Available memory and the usage change between two readings: their
  // shapes are checked, the total against the machine's.
  ASSERT_TRUE(std::regex_search(unix_text, m, std::regex("内存: (\\d+GB（可用）/ (\\d+)GB（总内存）)\n")));
  // The total is rounded up to whole GiB with (bytes + 2^30 − 1) >> 30, the same rounding
  // FormatMemoryText uses.
  EXPECT_EQ(std::stoull(m[2].str()), (memory.ullTotalPhys + (1ull << 30) - 1) >> 30);
  expected = Replace(expected, "{MEMORY}", m[1].str());
  // "$" after "\n" requires the system CPU line to end the log.
  ASSERT_TRUE(std::regex_search(unix_text, m, std::regex("system cpu usage:(\\d+)\n$"))) << unix_text;
  expected = Replace(expected, "{SYSTEM_CPU}", m[1].str());
  EXPECT_EQ(unix_text, expected);
}

// The second argument acts as the total and the first as the idle part; the result is (total −
// idle) × 100 / total, truncated. For example (1, 3) gives 200 / 3 = 66, and (0, 0) gives 0
// instead of dividing by zero.
TEST(SystemCpuUsage, UnchangedTimesAreNoUse) {
  EXPECT_EQ(SystemCpuUsageOf(0, 0), 0);
  EXPECT_EQ(SystemCpuUsageOf(50, 100), 50);
  EXPECT_EQ(SystemCpuUsageOf(100, 100), 0);
  EXPECT_EQ(SystemCpuUsageOf(0, 100), 100);
  EXPECT_EQ(SystemCpuUsageOf(1, 3), 66);
  const std::int32_t first = SampleSystemCpuUsage();
  EXPECT_GE(first, 0);
  EXPECT_LE(first, 100);
}

// Names ending in .log or .xlog and names starting with logcatd, tombstone_ or context_menu_ are
// taken. Matching is case-sensitive ("A.LOG" is refused), ".log.bak" is refused, and a prefix must
// start the name ("mylogcatd" is refused).
TEST(DiagnosisNames, FiltersTable) {
  const std::pair<const char*, bool> logs[] = {
      {"install.log", true},  {"a.xlog", true},         {"logcatd.1", true},
      {"tombstone_00", true}, {"context_menu_x", true}, {"notes.txt", false},
      {"a.log.bak", false},   {"A.LOG", false},         {"DivizevOrIzazariza.log.bak", false},
      {"mylogcatd", false},
  };
  for (const auto& [name, taken] : logs) EXPECT_EQ(IsLogFileName(name), taken) << name;
  // Version folders need exactly four dot-separated numeric parts.
  const std::pair<const char*, bool> versions[] = {{"5.1.20.1001", true}, {"1.2.3", false},   {"1.2.3.4.5", false},
                                                   {"a.1.2.3", false},    {"10.0.0.0", true}, {"", false}};
  for (const auto& [name, taken] : versions) EXPECT_EQ(IsVersionFolderName(name), taken) << name;
  // The remote path is kelvars/diagnosis/yyyy/mm/dd/<32 hex>/<argument>.7z.
  const std::string remote = BuildDiagnosisRemotePath(17000000000000000);
  EXPECT_TRUE(std::regex_match(remote, std::regex("kelvars/diagnosis/\\d{4}/\\d{2}/\\d{2}/[0-9a-f]{32}/"
                                                  "17000000000000000\\.7z")))
      << remote;
}

// The sections of a pack, from a tree of component, version-folder and
// temporary logs, listed back through the codec library.
TEST_F(DiagnosisTest, PackCollectsTheSectionsAndBounds) {
  // Component logs get "[setup-<first folder>]" even when nested deeper, as sub\logs\deep does.
  // Only four-part version folders count. notes.txt and the .log.bak file are skipped.
  diagnosis_test::InstallCodecLibrary();
  const MultiInst& multi = MultiInst::Instance();
  const std::wstring data = multi.GetDataPath();
  WriteMachineFile(data + L"\\Component\\kvbox\\logs\\setup.log", "a");
  WriteMachineFile(data + L"\\Component\\kvbox\\logs\\notes.txt", "skipped");
  WriteMachineFile(data + L"\\Component\\kvbox\\sub\\logs\\deep\\tombstone_01", "b");
  const std::wstring versions = multi.GetComponentDir(ComponentType::kStore);
  WriteMachineFile(versions + L"\\5.1.20.1001\\logs\\store.log", "c");
  WriteMachineFile(versions + L"\\5.1.20\\logs\\skipped.log", "d");
  WriteMachineFile(Temp() + L"varorud_idarova.log", "e");
  WriteMachineFile(Temp() + L"uninstall.log", "f");
  WriteMachineFile(Temp() + L"DivizevOrIzazariza.log.bak", "g");
  WriteMachineFile(multi.GetAppsDataDir() + L"\\logs\\app.xlog", "h");
  WriteMachineFile(os::GetTempPathW() + L"tovel_cgsdk\\cg.log", "i");
  WriteMachineFile(multi.GetAppDataSubdir(9) + L"\\context_menu_ext.txt", "j");
  // Too large for the archive (a sparse file: no disk is used).
  WriteMachineFile(data + L"\\lmpf_data\\log\\huge.log", "");
  // A file of exactly kDiagnosisFileLimit bytes is already left out, so the limit is exclusive.
  std::filesystem::resize_file(os::ToHostPath(data + L"\\lmpf_data\\log\\huge.log"), kDiagnosisFileLimit);
  WriteMachineFile(L"C:\\extra\\dump.log", "k");

  const std::wstring archive = Temp() + L"KelvarsDiagnosis-1.7z";
  // Extra paths go in without a section tag; the missing one is skipped without failing the pack.
  ASSERT_TRUE(PackDiagnosis(archive, {L"C:\\extra\\dump.log", L"C:\\extra\\missing.log"}));
  const std::vector<std::string> expected = {
      "[context_menu]context_menu_ext.txt",
      "[kelvars-5.1.20.1001]store.log",
      "[ruvo]app.xlog",
      "[cloud_sdk]cg.log",
      "[setup-kvbox]setup.log",
      "[setup-sub]tombstone_01",
      "[temp-install]varorud_idarova.log",
      "[temp-uninstall]uninstall.log",
      "diagnosis.log",
      "dump.log",
  };
  std::vector<std::string> sorted = expected;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(ListArchive(archive), sorted);
  // The work folder is gone; the archive stays.
  EXPECT_EQ(os::GetFileAttributesW(Temp() + L"KelvarsDiagnosis-1"), os::INVALID_FILE_ATTRIBUTES);
}

// Two packs at once each have their own work folder and archive.
TEST_F(DiagnosisTest, ConcurrentPacksDoNotMix) {
  // Both archives hold the same two entries, so neither pack picked up the other's work folder or
  // archive.
  diagnosis_test::InstallCodecLibrary();
  WriteMachineFile(Temp() + L"launcher.log", "l");
  bool first = false, second = false;
  std::thread a([&] { first = PackDiagnosis(Temp() + L"KelvarsDiagnosis-10.7z", {}); });
  std::thread b([&] { second = PackDiagnosis(Temp() + L"KelvarsDiagnosis-11.7z", {}); });
  a.join();
  b.join();
  ASSERT_TRUE(first && second);
  const std::vector<std::string> expected = {"[temp-launcher]launcher.log", "diagnosis.log"};
  EXPECT_EQ(ListArchive(Temp() + L"KelvarsDiagnosis-10.7z"), expected);
  EXPECT_EQ(ListArchive(Temp() + L"KelvarsDiagnosis-11.7z"), expected);
}

TEST_F(DiagnosisTest, OldArchivesArePruned) {
  diagnosis_test::InstallCodecLibrary();
  for (const wchar_t* name : {L"KelvarsDiagnosis-100.7z", L"KelvarsDiagnosis-200.7z", L"KelvarsDiagnosis-300.7z",
                              L"KelvarsDiagnosis-400.7z"}) {
    WriteMachineFile(Temp() + name, "old");
  }
  // Only three archives are kept: the new one and the two latest older ones.
  ASSERT_TRUE(PackDiagnosis(Temp() + L"KelvarsDiagnosis-500.7z", {}));
  for (const auto& [name, kept] :
       {std::pair{L"100", false}, {L"200", false}, {L"300", true}, {L"400", true}, {L"500", true}}) {
    const bool exists =
        os::GetFileAttributesW(Temp() + L"KelvarsDiagnosis-" + name + L".7z") != os::INVALID_FILE_ATTRIBUTES;
    EXPECT_EQ(exists, kept) << os::WideToUtf8(name);
  }
}

// Without the codec, packing fails, and uploading the archive that was never made fails as well.
TEST_F(DiagnosisTest, PackWithoutCodecLibraryFails) {
  EXPECT_FALSE(PackDiagnosis(Temp() + L"KelvarsDiagnosis-1.7z", {}));
  EXPECT_FALSE(Upload("kelvars/diagnosis/x.7z", Temp() + L"KelvarsDiagnosis-1.7z"));
}

TEST_F(DiagnosisTest, UploadToTheServiceAndItsFailure) {
  nlohmann::json scenario;
  // The first upload gets the default answer and the second gets status 500; the third, with no
  // fault left, is answered normally.
  scenario["faults"]["diagnosis_upload"] =
      nlohmann::json::array({nlohmann::json::object(), {{"mode", "status"}, {"status", 500}}});
  testing_support::ServicesStandIn services(scenario);
  ASSERT_TRUE(services.ok());
  Logger::Instance().Init("diagnosis_test");
  const std::wstring archive = Temp() + L"KelvarsDiagnosis-7.7z";
  // The length 14 keeps every byte of the literal, and the uploaded part's size is checked against
  // it.
  WriteMachineFile(archive, std::string("7z\xbc\xaf\x27\x1c archive", 14));
  EXPECT_TRUE(Upload("kelvars/diagnosis/2026/01/02/id/7.7z", archive));
  EXPECT_FALSE(Upload("kelvars/diagnosis/2026/01/02/id/8.7z", archive));
  // The test endpoint with "api_debug_mode".
  RegWriteQword(os::HKEY_CURRENT_USER, MultiInst::Instance().product_key(), L"api_debug_mode", 1);
  EXPECT_TRUE(Upload("kelvars/diagnosis/2026/01/02/id/9.7z", archive));
  Logger::Instance().Shutdown();

  const auto requests = services.Requests("diagnosis_upload");
  ASSERT_EQ(requests.size(), 3u);
  // The remote path travels as the remote_path query parameter.
  EXPECT_EQ(requests[0]["target"], "/upload/callback_log?remote_path=kelvars/diagnosis/2026/01/02/id/7.7z");
  const auto& parts = requests[0]["parts"];
  // The upload is multipart with three parts; the file is the third, named "file" with the
  // filename "data".
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[2]["name"], "file");
  EXPECT_EQ(parts[2]["filename"], "data");
  EXPECT_EQ(parts[2]["size"], 14);
  EXPECT_EQ(requests[0]["sni"], "diag.kelvars.example");
  EXPECT_EQ(requests[2]["sni"], "diag-test.kelvars.example");
  // The log is read only after Shutdown, so all of its lines have been written.
  const std::string log = testing_support::ReadFile(os::ToHostPath(Logger::Instance().LogPath()));
  // Error code 0 with HTTP code 500: the transfer went through, but the server refused it.
  EXPECT_NE(log.find("[Upload]: upload diagnosis fail, error code [0], http code [500]"), std::string::npos) << log;
}

}  // namespace
