// The probes' Linux sources on fixture trees laid out as /sys, and the
// machine configuration that stands in where Linux has no answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "os/base/machine.h"
#include "os/kernel/event_log.h"
#include "os/probes/display_adapters.h"
#include "os/probes/power_status.h"
#include "os/probes/security_products.h"
#include "os/probes/wmi_query.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;

namespace {

// Each value gets a trailing newline, as files under /sys have.
void WriteFiles(const fs::path& folder, const std::map<std::string, std::string>& files) {
  for (const auto& [name, content] : files) testing_support::WriteFile(folder / name, content + "\n");
}

TEST(DisplayAdapters, PciDisplayFunctionsInBusOrder) {
  testing_support::TempDir dir;
  const fs::path devices = dir.path() / "devices";
  // Only the functions at 01:00.0 and 00:02.0 become adapters; the function at 00:1f.3, with class
  // 0x040300, is left out.
  WriteFiles(devices / "0000:01:00.0", {{"class", "0x030000"},
                                        {"vendor", "0x10de"},
                                        {"device", "0x2484"},
                                        {"subsystem_vendor", "0x1458"},
                                        {"subsystem_device", "0x404c"}});
  WriteFiles(devices / "0000:00:02.0", {{"class", "0x038000"}, {"vendor", "0x8086"}, {"device", "0x9a49"}});
  WriteFiles(devices / "0000:00:1f.3", {{"class", "0x040300"}, {"vendor", "0x8086"}, {"device", "0xa0c8"}});
  // Vendor lines are unindented, device lines have one tab and subsystem lines two tabs; "#"
  // starts a comment.
  testing_support::WriteFile(dir.path() / "pci.ids",
                             "# comment\n8086  Intel Corporation\n\t9a49  TigerLake-LP GT2 [Iris Xe Graphics]\n"
                             "10de  NVIDIA Corporation\n\t2484  GA104 [GeForce RTX 3070]\n\t\t1458 404c  sub\n");

  const auto adapters = os::ReadPciDisplayAdapters(devices, dir.path() / "pci.ids");
  ASSERT_EQ(adapters.size(), 2u);
  // The adapter at 00:02.0 comes first although it was written second: the list follows bus order.
  EXPECT_EQ(adapters[0].hardware_id, L"PCI\\VEN_8086&DEV_9A49");
  EXPECT_EQ(adapters[0].description, L"TigerLake-LP GT2 [Iris Xe Graphics]");
  // SUBSYS joins the subsystem device and then the subsystem vendor: 0x404c and 0x1458 give
  // 404C1458.
  EXPECT_EQ(adapters[1].hardware_id, L"PCI\\VEN_10DE&DEV_2484&SUBSYS_404C1458");
  // The description comes from the device line, not from the subsystem line "sub".
  EXPECT_EQ(adapters[1].description, L"GA104 [GeForce RTX 3070]");
  EXPECT_TRUE(adapters[1].driver_date.empty());

  // Without a database the ids name the device.
  const auto bare = os::ReadPciDisplayAdapters(devices, dir.path() / "missing.ids");
  ASSERT_EQ(bare.size(), 2u);
  // The fallback names the vendor and device ids in upper-case hex, joined by a colon.
  EXPECT_EQ(bare[1].description, L"PCI display controller 10DE:2484");
}

TEST(DisplayAdapters, MachineConfigurationReplacesTheBus) {
  // system.json under the machine root lists the adapters in place of the PCI bus; an entry may
  // carry only a description.
  testing_support::WriteFile(os::MachineRoot() / "system.json", R"({"display_adapters": [
      {"description": "Card A", "hardware_id": "PCI\\VEN_1002&DEV_73BF", "driver_date": "1-2-2024"},
      {"description": "Card B"}]})");
  const auto adapters = os::EnumerateDisplayAdapters();
  ASSERT_EQ(adapters.size(), 2u);
  EXPECT_EQ(adapters[0].driver_date, L"1-2-2024");
  os::DISPLAY_DEVICEW device;
  // Index 1 is the second configured adapter; index 2 is past the end, so the call fails.
  EXPECT_TRUE(os::EnumDisplayDevicesW(nullptr, 1, &device, os::EDD_GET_DEVICE_INTERFACE_NAME));
  EXPECT_EQ(device.DeviceString, L"Card B");
  EXPECT_FALSE(os::EnumDisplayDevicesW(nullptr, 2, &device, os::EDD_GET_DEVICE_INTERFACE_NAME));
}

TEST(PowerStatus, SuppliesTable) {
  struct Case {
    const char* name;
    std::map<std::string, std::map<std::string, std::string>> supplies;
    os::SYSTEM_POWER_STATUS expected;
  };
  const Case cases[] = {
      {"desktop without supplies", {}, {1, 128, 255, 0, 0xFFFFFFFFu, 0xFFFFFFFFu}},
      {"laptop on mains, charging",
       {{"AC", {{"type", "Mains"}, {"online", "1"}}},
        {"BAT0",
         {{"type", "Battery"},
          {"status", "Charging"},
          {"capacity", "57"},
          {"energy_now", "20000000"},
          {"energy_full", "50000000"},
          {"power_now", "10000000"}}}},
       {1, 8, 57, 0, 0xFFFFFFFFu, 18000}},
      {"laptop on battery",
       {{"AC", {{"type", "Mains"}, {"online", "0"}}},
        {"BAT0",
         {{"type", "Battery"},
          {"status", "Discharging"},
          {"capacity", "80"},
          {"charge_now", "3000000"},
          {"charge_full", "4000000"},
          {"current_now", "1500000"}}}},
       {0, 1, 80, 0, 7200, 9600}},
      {"battery low, rate unknown",
       {{"BAT1", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "4"}}}},
       {0, 4, 4, 0, 0xFFFFFFFFu, 0xFFFFFFFFu}},
      {"battery not present",
       {{"BAT0", {{"type", "Battery"}, {"present", "0"}}}},
       {1, 128, 255, 0, 0xFFFFFFFFu, 0xFFFFFFFFu}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir;
    // Each supply becomes a folder of its own, named like BAT0 or AC.
    for (const auto& [supply, files] : c.supplies) WriteFiles(dir.path() / supply, files);
    os::SYSTEM_POWER_STATUS status;
    // The reader succeeds even for an empty folder: no supplies is a valid desktop answer.
    ASSERT_TRUE(os::ReadPowerSupplies(dir.path(), &status));
    EXPECT_EQ(status.ACLineStatus, c.expected.ACLineStatus);
    EXPECT_EQ(status.BatteryFlag, c.expected.BatteryFlag);
    EXPECT_EQ(status.BatteryLifePercent, c.expected.BatteryLifePercent);
    // SystemStatusFlag is 0 in every case.
    EXPECT_EQ(status.SystemStatusFlag, 0);
    EXPECT_EQ(status.BatteryLifeTime, c.expected.BatteryLifeTime);
    EXPECT_EQ(status.BatteryFullLifeTime, c.expected.BatteryFullLifeTime);
  }
}

TEST(SecurityProducts, EmptyOnLinuxListedOrFailingByConfiguration) {
  // With no configuration the answer is an empty list, which is still a value.
  auto names = os::QueryAntiVirusProductNames();
  ASSERT_TRUE(names.has_value());
  EXPECT_TRUE(names->empty());
  testing_support::WriteFile(os::MachineRoot() / "system.json", R"({"security_products": ["360安全卫士", "Other"]})");
  names = os::QueryAntiVirusProductNames();
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(*names, (std::vector<std::wstring>{L"360安全卫士", L"Other"}));
  // A value that is not an array makes the query fail, so it returns no value at all.
  testing_support::WriteFile(os::MachineRoot() / "system.json", R"({"security_products": "fail"})");
  EXPECT_FALSE(os::QueryAntiVirusProductNames().has_value());
}

TEST(WmiQuery, ProcessorAndBoardOnly) {
  testing_support::WriteFile(os::MachineRoot() / "system.json", R"({"board_product": "B660M"})");
  // The board product comes from the machine configuration.
  EXPECT_EQ(os::WmiQueryFirstString(L"SELECT * FROM Win32_BaseBoard", L"Product"), L"B660M");
  // The processor name is read from the host and must be non-empty.
  const auto cpu = os::WmiQueryFirstString(L"SELECT * FROM Win32_Processor", L"Name");
  ASSERT_TRUE(cpu.has_value());
  EXPECT_FALSE(cpu->empty());
  // Any other property of the processor, or any other class, has no answer.
  EXPECT_FALSE(os::WmiQueryFirstString(L"SELECT * FROM Win32_Processor", L"Caption").has_value());
  EXPECT_FALSE(os::WmiQueryFirstString(L"SELECT * FROM Win32_VideoController", L"Name").has_value());
}

TEST(EventLog, SwitchedOffOrUnknownChannelFails) {
  // Turning the journal off in system.json makes every export fail, named channel or not.
  testing_support::WriteFile(os::MachineRoot() / "system.json", R"({"event_journal": false})");
  EXPECT_FALSE(os::EvtExportLog(L"System", L"", L"C:\\System.evtx", os::EvtExportLogChannelPath));
  EXPECT_EQ(os::LastError(), os::ERROR_EVT_CHANNEL_NOT_FOUND);
  EXPECT_FALSE(os::EvtExportLog(L"Security", L"", L"C:\\Security.evtx", os::EvtExportLogChannelPath));
}

}  // namespace
