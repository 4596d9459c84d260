// Writability probe, the disk-image probes and the volume tests.
#include "platform/disk_probes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "os/file/path.h"
#include "os/registry/registry.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"
#include "tests/platform/disk_fixture.h"
#include "tests/support/wait.h"

using namespace disk_test;
namespace fs = std::filesystem;

namespace {

// Returns the names directly inside dir as a set, so comparisons ignore order.
std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

}  // namespace

// The probe leaves the drive root as it found it. If a file with the probe's own name already
// exists, the probe neither overwrites nor deletes it, and the check still succeeds with a
// lower-case drive letter.
TEST(WritabilityProbe, LeavesNothingBehindAndKeepsAUsersFile) {
  DriveMachine machine;
  fs::path c = os::DriveTable::HostDir(L'C');
  ASSERT_TRUE(IsDriveRootWritable(L'C'));
  EXPECT_TRUE(Listing(c).empty());

  // A user's file of the probe's name keeps its bytes; the probe still works.
  testing_support::WriteFile(c / "kelvars_temp.txt", "user data");
  testing_support::WriteFile(c / "other.txt", "more");
  ASSERT_TRUE(IsDriveRootWritable(L'c'));
  EXPECT_EQ(testing_support::ReadFile(c / "kelvars_temp.txt"), "user data");
  EXPECT_EQ(Listing(c), (std::set<std::string>{"kelvars_temp.txt", "other.txt"}));
}

// A read-only drive is reported not writable and keeps no leftover file. An unconfigured letter,
// and a configured drive whose host folder was removed, are also reported not writable.
TEST(WritabilityProbe, ReadOnlyOrMissingDrivesAreNotWritable) {
  DriveMachine machine;
  os::DriveSpec d = Ssd(L'D', 10 * kGiB);
  d.read_only = true;
  ASSERT_TRUE(os::ConfigureDrive(d));
  EXPECT_FALSE(IsDriveRootWritable(L'D'));
  EXPECT_TRUE(Listing(os::DriveTable::HostDir(L'D')).empty());
  EXPECT_FALSE(IsDriveRootWritable(L'Q'));
  // A drive whose host folder is gone.
  os::DriveSpec e = Ssd(L'E', 10 * kGiB);
  ASSERT_TRUE(os::ConfigureDrive(e));
  fs::remove(os::DriveTable::HostDir(L'E'));
  EXPECT_FALSE(IsDriveRootWritable(L'E'));
}

// The file-system name matches regardless of case ("ntfs", "REFS"), but only the upper-case drive
// letter is recognised, so 'c' gives false.
TEST(VolumeTests, FileSystemUsbAndLargestFree) {
  DriveMachine machine;
  ASSERT_TRUE(os::ConfigureDrive(Ssd(L'C', 40 * kGiB)));
  os::DriveSpec d = Ssd(L'D', 70 * kGiB);
  d.file_system = L"ntfs";
  ASSERT_TRUE(os::ConfigureDrive(d));
  os::DriveSpec e = Ssd(L'E', 90 * kGiB);
  e.file_system = L"REFS";
  e.bus_type = os::BusTypeUsb;
  ASSERT_TRUE(os::ConfigureDrive(e));

  EXPECT_TRUE(IsNtfsOrRefsVolume(L'C'));
  EXPECT_FALSE(IsNtfsOrRefsVolume(L'c'));
  EXPECT_TRUE(IsNtfsOrRefsVolume(L'D'));
  EXPECT_TRUE(IsNtfsOrRefsVolume(L'E'));
  EXPECT_FALSE(IsNtfsOrRefsVolume(L'Q'));
  EXPECT_EQ(GetVolumeFileSystemName(L'E'), std::optional<std::wstring>(L"REFS"));
  EXPECT_FALSE(GetVolumeFileSystemName(L'Q').has_value());
  EXPECT_TRUE(IsUsbVolume(L'E'));
  EXPECT_FALSE(IsUsbVolume(L'D'));
  EXPECT_FALSE(IsUsbVolume(L'Q'));

  // E has the most free space, 90 GiB, but sits on a USB bus and is passed over, so D with 70 GiB
  // is chosen.
  LargestFreeFixedDrive largest = FindLargestFreeFixedDrive();
  EXPECT_EQ(largest.letter, L'D');
  EXPECT_EQ(largest.free_bytes, 70 * kGiB);
}

// Unelevated, the query still reads the bus type of the drive the path names and creates none of
// the path's folders. An unknown drive or an empty path sets the stored answer to 0.
TEST(ImageDrive, BusTypeIsAskedWithoutElevationAndCreatesNothing) {
  DriveMachine machine;
  os::DriveSpec e = Ssd(L'E', 10 * kGiB);
  e.bus_type = os::BusTypeUsb;
  ASSERT_TRUE(os::ConfigureDrive(e));
  os::SetElevatedOverride(false);
  QueryImageDriveBusType(L"E:\\Kelvars\\Images");
  EXPECT_EQ(ImageDriveBusType(), os::BusTypeUsb);
  EXPECT_FALSE(fs::exists(os::DriveTable::HostDir(L'E') / "Kelvars"));
  QueryImageDriveBusType(L"Q:\\Images");
  EXPECT_EQ(ImageDriveBusType(), 0u);
  QueryImageDriveBusType(L"");
  EXPECT_EQ(ImageDriveBusType(), 0u);
}

namespace {

// Returns nullopt unless a REG_QWORD value exists, so the fallback 99 is returned only if the
// value disappears between the two calls.
std::optional<std::uint64_t> StoredVdiType(const std::wstring& key) {
  if (!HklmQwordValueExists(key, L"VDIImageDiscType")) return std::nullopt;
  return RegReadQword(os::HKEY_LOCAL_MACHINE, key, L"VDIImageDiscType", 99);
}

}  // namespace

TEST(ImageDrive, ProbeThreadWritesTheDiscTypeToTheRegistry) {
  DriveMachine machine;
  ASSERT_TRUE(os::ConfigureDrive(Ssd(L'C', 50 * kGiB)));
  ASSERT_TRUE(os::ConfigureDrive(Hdd(L'D', 500 * kGiB)));
  MultiInst::Instance().Init(L"Kelvars");
  const std::wstring kProductKey = MultiInst::Instance().product_key();
  // The component folder is on C:, the solid-state drive, so the probe is expected to store 1.
  ASSERT_EQ(os::wpath::RootName(MultiInst::Instance().GetComponentInstallDir(ComponentType::kAndroidSubsystem)), L"C:");

  // Nothing stored yet: 0 (or 1 if the thread was quick), and the probe
  // thread starts.
  std::int32_t first = GetVdiImageDiscType();
  EXPECT_TRUE(first == 0 || first == 1);
  std::optional<std::uint64_t> stored;
  testing_support::WaitUntil([&] { return (stored = StoredVdiType(kProductKey)).has_value(); },
                             std::chrono::seconds(10));
  ASSERT_TRUE(stored.has_value()) << "the probe thread did not write within 10 s";
  EXPECT_EQ(*stored, 1u);
  EXPECT_EQ(GetVdiImageDiscType(), 1);
  EXPECT_TRUE(Listing(os::DriveTable::HostDir(L'C')).empty()) << "the probe created a folder";

  // Images on the rotating drive, or on a drive whose disk answers nothing.
  ProbeVdiImageDiscType(L"D:\\Images", kProductKey);
  EXPECT_EQ(StoredVdiType(kProductKey), std::optional<std::uint64_t>(0));
  os::DriveSpec e = Ssd(L'E', 50 * kGiB);
  e.trim_enabled.reset();
  e.seek_penalty.reset();
  e.rotation_rate.reset();
  ASSERT_TRUE(os::ConfigureDrive(e));
  ProbeVdiImageDiscType(L"E:\\Images", kProductKey);
  EXPECT_EQ(StoredVdiType(kProductKey), std::optional<std::uint64_t>(0));
  ProbeVdiImageDiscType(L"C:\\Images", kProductKey);
  EXPECT_EQ(StoredVdiType(kProductKey), std::optional<std::uint64_t>(1));
}

TEST(FormatPath, FitsOrFails) {
  wchar_t buf[260];
  // FormatPathW returns the number of characters written. 259 characters plus the NUL fit a
  // 260-slot buffer; 260 characters do not, so it returns -1 and leaves the buffer as an empty
  // string.
  EXPECT_EQ(FormatPathW(buf, L"\\\\.\\{}:", L'C'), 6);
  EXPECT_EQ(std::wstring(buf), L"\\\\.\\C:");
  EXPECT_EQ(FormatPathW(buf, L"{}", std::wstring(259, L'x')), 259);
  EXPECT_EQ(FormatPathW(buf, L"{}", std::wstring(260, L'x')), -1);
  EXPECT_EQ(buf[0], L'\0');
}
