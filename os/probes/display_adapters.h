// The machine's display adapters (the display device class of the device
// manager on Windows).
//
// On Linux they are the PCI functions of class 0x03 (display controllers)
// under /sys/bus/pci/devices, in the order of their bus addresses. Each
// gets a Windows-shaped hardware id "PCI\VEN_vvvv&DEV_dddd&SUBSYS_ssssssss"
// (upper-case hex from the function's vendor, device and subsystem files),
// so callers can read the vendor and device from it as on Windows; the
// description is the device's name in the PCI id database
// (/usr/share/misc/pci.ids or /usr/share/hwdata/pci.ids) when one is
// installed, else "PCI display controller vvvv:dddd"; the driver version is
// the bound kernel driver's name with its module version when it has one;
// Linux keeps no driver dates (empty).
//
// The machine's configuration (<root>/system.json) can give the list in
// place of /sys, for tests and people:
//   "display_adapters": [{"description": "...", "hardware_id": "PCI\\VEN_10DE&DEV_2484",
//                         "driver_date": "1-1-2024", "driver_version": "31.0.15.5222"}]
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace os {

struct DisplayAdapter {
  std::wstring description;
  std::wstring hardware_id;
  std::wstring driver_date;
  std::wstring driver_version;
};

std::vector<DisplayAdapter> EnumerateDisplayAdapters();

// The /sys reading itself, on a folder laid out as /sys/bus/pci/devices and
// a PCI id database (either may be missing).
std::vector<DisplayAdapter> ReadPciDisplayAdapters(const std::filesystem::path& pci_devices,
                                                   const std::filesystem::path& pci_ids);

// EnumDisplayDevices: one entry per adapter output; here one per adapter.
// DeviceString is the adapter's description. False past the last one.
struct DISPLAY_DEVICEW {
  unsigned cb = 0;
  std::wstring DeviceName;
  std::wstring DeviceString;
};
inline constexpr unsigned EDD_GET_DEVICE_INTERFACE_NAME = 1;
bool EnumDisplayDevicesW(const wchar_t* device, unsigned index, DISPLAY_DEVICEW* out, unsigned flags);

}  // namespace os
