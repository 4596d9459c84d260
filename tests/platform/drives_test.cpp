// The drive table and the volume and disk queries of the stand-in layer.
#include "os/file/drives.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "tests/platform/disk_fixture.h"

using namespace disk_test;

namespace {

// Owns one device handle and closes it when the scope ends, so an ASSERT that returns early still
// releases it; a null handle from a failed open is skipped.
struct HandleCloser {
  os::HANDLE h;
  ~HandleCloser() {
    if (h) os::CloseHandle(h);
  }
};

}  // namespace

// With no drives configured, the machine reports C: as a fixed NTFS disk that is solid state and
// Z: as a remote drive.
TEST(DriveTable, DefaultMachineIsFixedNtfsSsdWithHostFreeSpace) {
  DriveMachine machine;
  // Bit n of the mask stands for letter 'A' + n, so bit 2 is C: and bit 25 is Z:; every other bit
  // is clear.
  EXPECT_EQ(os::GetLogicalDrives(), (1u << 2) | (1u << 25));  // C: and Z:
  EXPECT_EQ(os::GetDriveTypeW(L"C:\\"), os::DRIVE_FIXED);
  EXPECT_EQ(os::GetDriveTypeW(L"c:"), os::DRIVE_FIXED);
  EXPECT_EQ(os::GetDriveTypeW(L"Z:\\"), os::DRIVE_REMOTE);
  EXPECT_EQ(os::GetDriveTypeW(L"D:\\"), os::DRIVE_NO_ROOT_DIR);
  // Only a root answers: a path below the root gives the same DRIVE_NO_ROOT_DIR as an unknown
  // letter, while lower case and a missing backslash are accepted.
  EXPECT_EQ(os::GetDriveTypeW(L"C:\\Windows"), os::DRIVE_NO_ROOT_DIR);

  std::wstring fs_name;
  os::DWORD flags = 0;
  ASSERT_TRUE(os::GetVolumeInformationW(L"C:\\", nullptr, nullptr, nullptr, &flags, &fs_name));
  EXPECT_EQ(fs_name, L"NTFS");
  EXPECT_EQ(flags & os::FILE_READ_ONLY_VOLUME, 0u);

  std::uint64_t free_bytes = 0, total = 0;
  ASSERT_TRUE(os::GetDiskFreeSpaceExW(L"C:\\", &free_bytes, &total, nullptr));
  EXPECT_GT(total, 0u);
  EXPECT_LE(free_bytes, total);

  // PhysicalDrive0 is the disk under C:; a rotation rate of 1 marks non-rotating media, as in the
  // Windows storage query.
  HandleCloser disk{os::OpenDeviceW(L"\\\\?\\PhysicalDrive0", 0, os::FILE_SHARE_READ | os::FILE_SHARE_WRITE)};
  ASSERT_NE(disk.h, nullptr);
  bool trim = false, penalty = true;
  std::uint16_t rate = 0;
  EXPECT_TRUE(os::QueryTrimEnabled(disk.h, &trim));
  EXPECT_TRUE(trim);
  EXPECT_TRUE(os::QueryIncursSeekPenalty(disk.h, &penalty));
  EXPECT_FALSE(penalty);
  EXPECT_TRUE(os::QueryNominalRotationRate(disk.h, &rate));
  EXPECT_EQ(rate, 1);
}

TEST(DriveTable, ConfiguredDrivesMapPathsAndAnswerQueries) {
  DriveMachine machine;
  testing_support::TempDir elsewhere;
  // The test expects 500 GiB free and 510 GiB total, so the Hdd helper gives a total 10 GiB above
  // the free space it is given.
  os::DriveSpec d = Hdd(L'D', 500 * kGiB);
  d.host = elsewhere.path();
  d.file_system = L"FAT32";
  d.read_only = true;
  // An empty probe makes its query fail with ERROR_INVALID_FUNCTION, as checked further down.
  d.seek_penalty.reset();  // this query fails
  ASSERT_TRUE(os::ConfigureDrive(d));
  os::DriveSpec e = Ssd(L'E', 3 * kGiB);
  // Putting E: on device 0 makes it partition 2 of C:'s disk.
  e.device_number = 0;  // second volume of C:'s disk
  e.bus_type = os::BusTypeUsb;
  ASSERT_TRUE(os::ConfigureDrive(e));

  // C:, D:, E: and Z: give bits 2, 3, 4 and 25.
  EXPECT_EQ(os::GetLogicalDrives(), (1u << 2) | (1u << 3) | (1u << 4) | (1u << 25));
  // The mapper follows the table both ways.
  testing_support::WriteFile(elsewhere.path() / "note.txt", "x");
  // The letter and the file name match in any case; the reverse map gives an upper-case letter and
  // the name as it is stored on the host.
  EXPECT_EQ(os::ToHostPath(L"d:\\NOTE.txt"), elsewhere.path() / "note.txt");
  EXPECT_EQ(os::FromHostPath(elsewhere.path() / "note.txt"), L"D:\\note.txt");

  std::wstring fs_name;
  os::DWORD flags = 0;
  ASSERT_TRUE(os::GetVolumeInformationW(L"D:\\", nullptr, nullptr, nullptr, &flags, &fs_name));
  EXPECT_EQ(fs_name, L"FAT32");
  EXPECT_NE(flags & os::FILE_READ_ONLY_VOLUME, 0u);

  std::uint64_t free_bytes = 0, total = 0, total_free = 0;
  // A bare "D:" is accepted; with no quota, total_free equals the caller's free bytes.
  ASSERT_TRUE(os::GetDiskFreeSpaceExW(L"D:", &free_bytes, &total, &total_free));
  EXPECT_EQ(free_bytes, 500 * kGiB);
  EXPECT_EQ(total_free, 500 * kGiB);
  EXPECT_EQ(total, 510 * kGiB);
  // A drive that exists but a folder that does not gives ERROR_PATH_NOT_FOUND instead of a drive
  // error.
  EXPECT_FALSE(os::GetDiskFreeSpaceExW(L"D:\\missing", &free_bytes, nullptr, nullptr));
  EXPECT_EQ(os::LastError(), os::ERROR_PATH_NOT_FOUND);

  // Device numbers and partitions: C: and E: share disk 0.
  HandleCloser e_vol{os::OpenDeviceW(L"\\\\.\\E:", 0, 0)};
  // A volume handle answers device-number, extent and bus queries from the volume's spec.
  ASSERT_NE(e_vol.h, nullptr);
  os::STORAGE_DEVICE_NUMBER n;
  ASSERT_TRUE(os::QueryStorageDeviceNumber(e_vol.h, &n));
  EXPECT_EQ(n.DeviceNumber, 0u);
  EXPECT_EQ(n.PartitionNumber, 2u);
  std::vector<os::DISK_EXTENT> extents;
  ASSERT_TRUE(os::QueryVolumeDiskExtents(e_vol.h, &extents));
  ASSERT_EQ(extents.size(), 1u);
  EXPECT_EQ(extents[0].DiskNumber, 0u);
  os::DWORD bus = 0;
  ASSERT_TRUE(os::QueryStorageBusType(e_vol.h, &bus));
  EXPECT_EQ(bus, os::BusTypeUsb);

  // A failing query fails; the others answer.
  HandleCloser d_disk{os::OpenDeviceW(L"\\\\?\\PHYSICALDRIVE1", 0, 0)};
  // The disk name is matched without regard to case; disk 1 is D:'s disk, as the stored spec at
  // the end shows.
  ASSERT_NE(d_disk.h, nullptr);
  bool value = true;
  EXPECT_FALSE(os::QueryIncursSeekPenalty(d_disk.h, &value));
  EXPECT_EQ(os::LastError(), os::ERROR_INVALID_FUNCTION);
  std::uint16_t rate = 0;
  ASSERT_TRUE(os::QueryNominalRotationRate(d_disk.h, &rate));
  // The Hdd helper gives a 7200 rotation rate and TRIM off; these two still answer even though the
  // seek-penalty query fails.
  EXPECT_EQ(rate, 7200);
  ASSERT_TRUE(os::QueryTrimEnabled(d_disk.h, &value));
  EXPECT_FALSE(value);

  // The table file is what the configuration API wrote.
  std::ifstream in(machine.root() / "drives.json");
  // ConfigureDrive persisted the table as drives.json under the machine root.
  EXPECT_TRUE(in.good());
  // GetDrive reads back the stored spec, and the letter may be given in lower case.
  auto back = os::GetDrive(L'd');
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->host, elsewhere.path());
  EXPECT_FALSE(back->seek_penalty.has_value());
  EXPECT_EQ(back->rotation_rate, std::optional<std::uint16_t>(7200));
  EXPECT_EQ(back->device_number, std::optional<os::DWORD>(1));

  // Removing E:'s configuration leaves its host folder, and GetDrive keeps reporting the drive for
  // as long as that folder is there.
  ASSERT_TRUE(os::RemoveDriveConfig(L'E'));
  EXPECT_TRUE(os::GetDrive(L'E').has_value()) << "its folder still exists";
}

TEST(DriveTable, DeviceOpenRules) {
  DriveMachine machine;
  struct Case {
    const wchar_t* path;
    os::DWORD access;
    bool elevated;
    os::DWORD error;  // ERROR_SUCCESS: opens
  };
  const Case cases[] = {
      {L"\\\\.\\C:", 0, false, os::ERROR_SUCCESS},
      {L"\\\\?\\c:", os::GENERIC_READ, false, os::ERROR_SUCCESS},
      {L"\\\\.\\C:", os::GENERIC_READ | os::GENERIC_WRITE, false, os::ERROR_ACCESS_DENIED},
      {L"\\\\.\\C:", os::GENERIC_READ | os::GENERIC_WRITE, true, os::ERROR_SUCCESS},
      {L"\\\\.\\Q:", 0, true, os::ERROR_FILE_NOT_FOUND},
      {L"\\\\?\\PhysicalDrive0", 0, false, os::ERROR_SUCCESS},
      {L"\\\\?\\PhysicalDrive7", 0, true, os::ERROR_FILE_NOT_FOUND},
      {L"\\\\?\\PhysicalDriveX", 0, true, os::ERROR_INVALID_NAME},
      {L"C:", 0, true, os::ERROR_INVALID_NAME},
  };
  for (const Case& c : cases) {
    // Elevation is set before every open, so no case depends on the case before it.
    os::SetElevatedOverride(c.elevated);
    HandleCloser h{os::OpenDeviceW(c.path, c.access, os::FILE_SHARE_READ | os::FILE_SHARE_WRITE)};
    // Used only to label a failing expectation.
    std::string name = os::WideToUtf8(c.path);
    if (c.error == os::ERROR_SUCCESS) {
      EXPECT_NE(h.h, nullptr) << name;
    } else {
      EXPECT_EQ(h.h, nullptr) << name;
      EXPECT_EQ(os::LastError(), c.error) << name;
    }
  }
  // A query on a handle that is no device handle.
  os::DWORD bus = 0;
  // A null handle fails with ERROR_INVALID_HANDLE before any lookup.
  EXPECT_FALSE(os::QueryStorageBusType(nullptr, &bus));
  EXPECT_EQ(os::LastError(), os::ERROR_INVALID_HANDLE);
}

// A thread that holds the table maps every path by the table it read, until
// the process changes the table itself or the hold ends; a change made to
// the file by hand is seen at once by threads that hold nothing.
TEST(DriveTable, AHoldKeepsOneMapUntilTheProcessChangesIt) {
  DriveMachine machine;
  testing_support::TempDir first, second, third;
  const std::filesystem::path table = machine.root() / "drives.json";
  os::DriveSpec d = Ssd(L'D', kGiB);
  d.host = second.path();
  ASSERT_TRUE(os::ConfigureDrive(d));
  // Takes the file text that maps D: to the second folder, before D: is moved to the first, so a
  // hand edit can later put that text back.
  const std::string to_second = testing_support::ReadFile(table);
  d.host = first.path();
  ASSERT_TRUE(os::ConfigureDrive(d));
  // As a person or another process would: a new file put in place.
  auto write_by_hand = [&](const std::string& text) {
    testing_support::WriteFile(machine.root() / "drives.json.new", text);
    std::filesystem::rename(machine.root() / "drives.json.new", table);
  };
  // A fresh thread holds nothing, so it always maps by the table file as it is now.
  auto on_other_thread = [] {
    std::filesystem::path out;
    std::thread([&] { out = os::ToHostPath(L"D:\\x"); }).join();
    return out;
  };

  {
    // The hold takes its map from the first lookup, which sends D: to the first folder.
    os::DriveTableHold hold;
    EXPECT_EQ(os::ToHostPath(L"D:\\x"), first.path() / "x");
    write_by_hand(to_second);
    EXPECT_EQ(os::ToHostPath(L"D:\\x"), first.path() / "x");
    // The hand edit is seen by the other thread but not by the holding thread.
    EXPECT_EQ(on_other_thread(), second.path() / "x");
    { os::DriveTableHold inner; }
    EXPECT_EQ(os::ToHostPath(L"D:\\x"), first.path() / "x") << "the outer hold still holds";

    // The process's own change, made on another thread, is seen at once.
    d.host = third.path();
    // A change made through ConfigureDrive on any thread of this process replaces the holder's map
    // at once.
    std::thread([&] { EXPECT_TRUE(os::ConfigureDrive(d)); }).join();
    EXPECT_EQ(os::ToHostPath(L"D:\\x"), third.path() / "x");
    // A hand edit after the process's own change is again unseen while the hold lasts.
    write_by_hand(to_second);
    EXPECT_EQ(os::ToHostPath(L"D:\\x"), third.path() / "x");

    // So is another machine root.
    {
      testing_support::TempMachineRoot other;
      // D: is not configured under the new root, so it maps to an empty path.
      EXPECT_TRUE(os::ToHostPath(L"D:\\x").empty());
    }
    // Going back to the original root rereads the file, which by now holds the hand-written table
    // mapping D: to the second folder.
    EXPECT_EQ(os::ToHostPath(L"D:\\x"), second.path() / "x") << "read again on the way back";
  }
  d.host = first.path();
  ASSERT_TRUE(os::ConfigureDrive(d));
  write_by_hand(to_second);
  // With no hold, the last hand edit wins over the process's own earlier change.
  EXPECT_EQ(os::ToHostPath(L"D:\\x"), second.path() / "x") << "after the hold";
}
