// The install path choice over configured drive tables.
#include "global_config/install_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/file/path.h"
#include "platform/disk_probes.h"
#include "tests/platform/disk_fixture.h"

using namespace disk_test;

namespace {

// Each helper takes a spec by value and returns the changed copy, so they nest, as in
// OnDisk(Usb(Ssd(...)), 4).
os::DriveSpec Usb(os::DriveSpec d) {
  d.bus_type = os::BusTypeUsb;
  return d;
}
os::DriveSpec OnDisk(os::DriveSpec d, os::DWORD device) {
  d.device_number = device;
  return d;
}
os::DriveSpec Fs(os::DriveSpec d, const wchar_t* name) {
  d.file_system = name;
  return d;
}
// An empty optional makes that probe's query fail on the drive's disk.
os::DriveSpec Probes(os::DriveSpec d, std::optional<bool> trim, std::optional<bool> penalty,
                     std::optional<std::uint16_t> rate) {
  d.trim_enabled = trim;
  d.seek_penalty = penalty;
  d.rotation_rate = rate;
  return d;
}

// Expected results: install and data letters, the SSD letter that was chosen (0 when none was),
// and every letter counted as solid state, in order.
struct Scenario {
  const char* name;
  std::vector<os::DriveSpec> drives;
  bool elevated;
  wchar_t install_letter;
  wchar_t data_letter;
  wchar_t ssd_drive_letter;
  std::wstring ssd_drives;
};

// These are the expectations: an SSD holds the install folder only from 21 GiB free, since 21 GiB
// minus one byte sends it to D: while C: stays listed as solid state; data goes to the drive with
// the most free space; USB, FAT32 and full SSDs are passed over; with no candidate, the largest
// fixed drive is used, and C: when nothing qualifies.
std::vector<Scenario> Scenarios() {
  const auto none = std::nullopt;
  // Worked ties: two 100 GiB SSDs put the install on C:, the first disk, and the data on D:, the
  // later letter. On disk 4, the largest volume E: is on USB, so the disk gives no SSD choice even
  // though F: is listed; F: still wins as the largest fixed drive.
  return {
      {"SsdC100HddD500", {Ssd(L'C', 100 * kGiB), Hdd(L'D', 500 * kGiB)}, true, L'C', L'D', L'C', L"C"},
      {"SsdWithExactly20GiB", {Ssd(L'C', 20 * kGiB + kGiB - 1), Hdd(L'D', 500 * kGiB)}, true, L'D', L'D', 0, L"C"},
      {"SsdWith21GiB", {Ssd(L'C', 21 * kGiB), Hdd(L'D', 500 * kGiB)}, true, L'C', L'D', L'C', L"C"},
      {"UsbSsdNeitherChosenNorListed", {Hdd(L'C', 100 * kGiB), Usb(Ssd(L'E', 300 * kGiB))}, true, L'C', L'C', 0, L""},
      {"NotElevatedStillFindsTheSsd", {Ssd(L'C', 100 * kGiB), Hdd(L'D', 500 * kGiB)}, false, L'C', L'D', L'C', L"C"},
      {"AllQueriesFailIsNotSolidState",
       {Probes(Ssd(L'C', 100 * kGiB), none, none, none), Hdd(L'D', 500 * kGiB)},
       true,
       L'D',
       L'D',
       0,
       L""},
      {"TrimOffAloneIsNotSolidState",
       {Probes(Ssd(L'C', 100 * kGiB), false, none, none), Hdd(L'D', 50 * kGiB)},
       true,
       L'C',
       L'C',
       0,
       L""},
      {"TrimOffWithoutSeekPenaltyIsSolidState",
       {Probes(Ssd(L'C', 100 * kGiB), false, false, none), Hdd(L'D', 500 * kGiB)},
       true,
       L'C',
       L'D',
       L'C',
       L"C"},
      {"Rotation7200IsNotSolidState",
       {Probes(Ssd(L'C', 100 * kGiB), true, none, std::uint16_t{7200}), Hdd(L'D', 500 * kGiB)},
       true,
       L'D',
       L'D',
       0,
       L""},
      {"SeekPenaltyBeatsTrim",
       {Probes(Ssd(L'C', 100 * kGiB), true, true, none), Hdd(L'D', 50 * kGiB)},
       true,
       L'C',
       L'C',
       0,
       L""},
      {"TiesFirstDiskForSsdLaterLetterForData",
       {Ssd(L'C', 100 * kGiB), Ssd(L'D', 100 * kGiB)},
       true,
       L'C',
       L'D',
       L'C',
       L"CD"},
      {"TieOfTwoVolumesOfOneSsdGoesToLowerLetter",
       {Hdd(L'C', 10 * kGiB), OnDisk(Ssd(L'D', 100 * kGiB), 5), OnDisk(Ssd(L'E', 100 * kGiB), 5)},
       true,
       L'D',
       L'E',
       L'D',
       L"DE"},
      {"LargestSsdVolumeOnUsbDropsTheDisk",
       {Hdd(L'C', 100 * kGiB), OnDisk(Usb(Ssd(L'E', 300 * kGiB)), 4), OnDisk(Ssd(L'F', 200 * kGiB), 4)},
       true,
       L'F',
       L'F',
       0,
       L"F"},
      {"FatSsdIsNotChosen", {Ssd(L'C', 100 * kGiB), Fs(Ssd(L'D', 900 * kGiB), L"FAT32")}, true, L'C', L'C', L'C', L"C"},
      {"ReFSAndLowerCaseNamesCount",
       {Hdd(L'C', 10 * kGiB), Fs(Ssd(L'D', 100 * kGiB), L"refs")},
       true,
       L'D',
       L'D',
       L'D',
       L"D"},
      {"FullSsdFallsBackToLargest", {Ssd(L'C', 0), Hdd(L'D', 10 * kGiB)}, true, L'D', L'D', 0, L"C"},
      {"NothingQualifiesGivesC",
       {Fs(Hdd(L'C', 100 * kGiB), L"FAT32"), Usb(Hdd(L'D', 500 * kGiB))},
       true,
       L'C',
       L'C',
       0,
       L""},
  };
}

// Names the case in test listings.
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

}  // namespace

class InstallPathTable : public testing::TestWithParam<Scenario> {};

// Builds each scenario's drive table on a fresh machine and checks all three roots against the
// expected letters.
TEST_P(InstallPathTable, ChoosesRootsFromTheDriveTable) {
  const Scenario& s = GetParam();
  DriveMachine machine;
  for (const auto& d : s.drives) ASSERT_TRUE(os::ConfigureDrive(d));
  // The NotElevated scenario shows that the choice of SSD does not need elevation.
  os::SetElevatedOverride(s.elevated);

  InstallPathChoice choice = ChooseInstallPaths();

  EXPECT_EQ(choice.install_root, std::wstring{s.install_letter} + L":\\Program Files\\Mirelta\\Kelvars");
  EXPECT_EQ(choice.data_root, std::wstring{s.data_letter} + L":\\DorudizAvav");
  EXPECT_EQ(choice.download_directory, std::wstring{s.data_letter} + L":\\DorudizAvav\\Component");
  EXPECT_EQ(choice.ssd_drive_letter, s.ssd_drive_letter);
  EXPECT_EQ(std::wstring(choice.ssd_drives.begin(), choice.ssd_drives.end()), s.ssd_drives);

  // Choosing creates nothing on the drives.
  for (const auto& d : s.drives) {
    // Every configured drive's host folder must stay empty; the letter is cast to char only to
    // label a failure.
    auto host = os::DriveTable::HostDir(d.letter);
    EXPECT_TRUE(std::filesystem::is_empty(host)) << static_cast<char>(d.letter);
  }
}

// The scenario name becomes the test's suffix, so it must be a valid identifier.
INSTANTIATE_TEST_SUITE_P(Drives, InstallPathTable, testing::ValuesIn(Scenarios()),
                         [](const testing::TestParamInfo<Scenario>& info) { return info.param.name; });

TEST(InstallPath, DefaultMachineInstallsOnC) {
  DriveMachine machine;
  InstallPathChoice choice = ChooseInstallPaths();
  EXPECT_EQ(choice.install_root, L"C:\\Program Files\\Mirelta\\Kelvars");
  EXPECT_EQ(choice.data_root, L"C:\\DorudizAvav");
  EXPECT_EQ(std::wstring(choice.ssd_drives.begin(), choice.ssd_drives.end()), L"C");
}

// C: and E: are on disk 9 and D: on disk 3; the CD-ROM F: and G:, which has no device number, are
// left out of every group. Groups follow letter order, so disk 9 comes first.
TEST(DiskGroups, GroupsFixedDrivesByDiskInFirstMetOrder) {
  DriveMachine machine;
  ASSERT_TRUE(os::ConfigureDrive(OnDisk(Hdd(L'C', kGiB), 9)));
  ASSERT_TRUE(os::ConfigureDrive(OnDisk(Ssd(L'D', kGiB - 1), 3)));
  ASSERT_TRUE(os::ConfigureDrive(OnDisk(Ssd(L'E', kGiB), 9)));
  os::DriveSpec cd = Ssd(L'F', kGiB);
  cd.type = os::DRIVE_CDROM;
  ASSERT_TRUE(os::ConfigureDrive(cd));
  os::DriveSpec virt = Ssd(L'G', kGiB);
  virt.device_number.reset();
  ASSERT_TRUE(os::ConfigureDrive(virt));
  os::SetElevatedOverride(false);

  FixedDriveGroups groups = GroupFixedDrivesByDevice();
  ASSERT_EQ(groups.groups.size(), 2u);
  EXPECT_EQ(groups.groups[0].device_number, 9u);
  EXPECT_EQ(groups.groups[0].letters, (std::vector<wchar_t>{L'C', L'E'}));
  EXPECT_EQ(groups.groups[1].device_number, 3u);
  EXPECT_EQ(groups.groups[1].letters, (std::vector<wchar_t>{L'D'}));
  // ssd_letters stays empty until FindLargestSsdVolume fills it.
  EXPECT_TRUE(groups.ssd_letters.empty());

  // Each call appends the solid-state letters again; volumes under 1 GiB
  // free give no candidate.
  EXPECT_FALSE(groups.FindLargestSsdVolume(false).has_value());
  EXPECT_FALSE(groups.FindLargestSsdVolume(true).has_value());
  // Two calls, one with each argument, append D: twice, and neither returns a volume.
  EXPECT_EQ(groups.ssd_letters, (std::vector<wchar_t>{L'D', L'D'}));
}

// A seek penalty or a rotation rate above 1 marks a disk as rotating, even over TRIM or a rate of
// 1; TRIM on, a rate of 1, or TRIM off together with no seek penalty marks it as solid state; TRIM
// off alone, a rate of 0, or no answers at all leave it unknown.
TEST(DiskGroups, SolidStateVerdictTable) {
  DriveMachine machine;
  const auto none = std::nullopt;
  struct Case {
    std::optional<bool> trim, penalty;
    std::optional<std::uint16_t> rate;
    SolidStateVerdict verdict;
  };
  const Case cases[] = {
      {true, false, std::uint16_t{1}, SolidStateVerdict::kSolidState},
      {none, none, none, SolidStateVerdict::kUnknown},
      {false, none, none, SolidStateVerdict::kUnknown},
      {true, none, none, SolidStateVerdict::kSolidState},
      {false, false, none, SolidStateVerdict::kSolidState},
      {none, none, std::uint16_t{1}, SolidStateVerdict::kSolidState},
      {none, none, std::uint16_t{0}, SolidStateVerdict::kUnknown},
      {true, none, std::uint16_t{7200}, SolidStateVerdict::kRotating},
      {true, true, std::uint16_t{1}, SolidStateVerdict::kRotating},
      {none, true, none, SolidStateVerdict::kRotating},
  };
  int i = 0;
  for (const Case& c : cases) {
    // Each case reconfigures C:, which sits on disk 0, so the verdict for disk 0 reflects that
    // case's probes only.
    ASSERT_TRUE(os::ConfigureDrive(Probes(Ssd(L'C', kGiB), c.trim, c.penalty, c.rate)));
    EXPECT_EQ(TestSolidStateDisk(0), c.verdict) << "case " << i;
    ++i;
  }
  EXPECT_EQ(TestSolidStateDisk(42), SolidStateVerdict::kUnknown) << "no such disk";
}
