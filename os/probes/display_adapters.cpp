/*
 * Lists display adapters from the configuration's display_adapters array or else from the PCI
 * functions in /sys. ReadPciDisplayAdapters keeps functions whose class begins with 03, builds
 * each hardware id from HexField reads, and fills the name with PciDeviceName and the driver with
 * DriverVersion. EnumDisplayDevicesW enumerates anew on every call and maps an index to one
 * adapter.
 */
#include "os/probes/display_adapters.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <system_error>

#include "os/base/text.h"
#include "os/probes/machine_config.h"

namespace fs = std::filesystem;

namespace os {
namespace {

std::string Trim(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

// "0x10de" -> "10DE" (the low `digits` hex digits, upper case).
std::string HexField(const fs::path& file, std::size_t digits) {
  std::string text = Trim(ReadSmallFile(file));
  if (text.rfind("0x", 0) == 0) text = text.substr(2);
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  // Keeps the last digits: a class file holding "0x030000", read with 6 digits, gives "030000",
  // whose leading "03" the class test checks.
  if (text.size() > digits) text = text.substr(text.size() - digits);
  return text;
}

// The device's name in a pci.ids database: "vvvv  vendor" lines, then
// "\tdddd  device" lines under each vendor.
std::optional<std::string> PciDeviceName(const fs::path& pci_ids, const std::string& vendor,
                                         const std::string& device) {
  std::ifstream in(pci_ids);
  if (!in) return std::nullopt;
  std::string vendor_lower = vendor, device_lower = device;
  std::transform(vendor_lower.begin(), vendor_lower.end(), vendor_lower.begin(), ::tolower);
  std::transform(device_lower.begin(), device_lower.end(), device_lower.begin(), ::tolower);
  std::string line;
  bool in_vendor = false;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] != '\t') {
      // Reaching the next vendor line after a match ends the search, since a vendor's devices sit
      // directly under it.
      if (in_vendor) return std::nullopt;
      if (line.rfind("C ", 0) == 0) return std::nullopt;  // the class list follows the vendors
      in_vendor = line.rfind(vendor_lower + "  ", 0) == 0;
      continue;
    }
    // Lines with two leading tabs are subsystem entries and are skipped; the name starts after the
    // tab, the id and two spaces, so at index 7 for a 4-digit id.
    if (in_vendor && line.size() > 1 && line[1] != '\t' && line.rfind("\t" + device_lower + "  ", 0) == 0) {
      return line.substr(device_lower.size() + 3);
    }
  }
  return std::nullopt;
}

std::wstring DriverVersion(const fs::path& function) {
  std::error_code ec;
  const fs::path driver = fs::read_symlink(function / "driver", ec);
  if (ec) return {};
  const std::string name = driver.filename().string();
  // The module's version file supplies the version; without one the driver name stands alone.
  const std::string version = Trim(ReadSmallFile(fs::path("/sys/module") / name / "version"));
  return Utf8ToWide(version.empty() ? name : name + " " + version);
}

}  // namespace

std::vector<DisplayAdapter> ReadPciDisplayAdapters(const fs::path& pci_devices, const fs::path& pci_ids) {
  std::vector<fs::path> functions;
  std::error_code ec;
  // Listing stops at the first error, keeping the functions read so far; a missing folder gives no
  // adapters.
  for (fs::directory_iterator it(pci_devices, ec), end; !ec && it != end; it.increment(ec)) {
    functions.push_back(it->path());
  }
  std::sort(functions.begin(), functions.end());
  std::vector<DisplayAdapter> adapters;
  for (const fs::path& function : functions) {
    const std::string device_class = HexField(function / "class", 6);
    if (device_class.size() != 6 || device_class.rfind("03", 0) != 0) continue;
    const std::string vendor = HexField(function / "vendor", 4);
    const std::string device = HexField(function / "device", 4);
    // Each part is capped at four digits, so a size of 8 means both were read, and only then is
    // SUBSYS added.
    const std::string subsystem =
        HexField(function / "subsystem_device", 4) + HexField(function / "subsystem_vendor", 4);
    DisplayAdapter adapter;
    adapter.hardware_id = Utf8ToWide("PCI\\VEN_" + vendor + "&DEV_" + device +
                                     (subsystem.size() == 8 ? "&SUBSYS_" + subsystem : std::string()));
    const std::optional<std::string> name = PciDeviceName(pci_ids, vendor, device);
    adapter.description = Utf8ToWide(name ? *name : "PCI display controller " + vendor + ":" + device);
    adapter.driver_version = DriverVersion(function);
    adapters.push_back(std::move(adapter));
  }
  return adapters;
}

std::vector<DisplayAdapter> EnumerateDisplayAdapters() {
  const nlohmann::json config = MachineConfig();
  auto it = config.find("display_adapters");
  // A configuration array wins over /sys; non-object entries are skipped, and a missing or
  // non-string key gives an empty text, filled in field order description, hardware id, date,
  // version.
  if (it != config.end() && it->is_array()) {
    std::vector<DisplayAdapter> adapters;
    auto text = [](const nlohmann::json& entry, const char* key) {
      auto found = entry.find(key);
      return found != entry.end() && found->is_string() ? Utf8ToWide(found->get<std::string>()) : std::wstring();
    };
    for (const auto& entry : *it) {
      if (!entry.is_object()) continue;
      adapters.push_back({text(entry, "description"), text(entry, "hardware_id"), text(entry, "driver_date"),
                          text(entry, "driver_version")});
    }
    return adapters;
  }
  fs::path pci_ids = "/usr/share/misc/pci.ids";
  std::error_code ec;
  // The second path is used unchecked; if it is missing too, PciDeviceName returns nothing and the
  // fallback description applies.
  if (!fs::exists(pci_ids, ec)) pci_ids = "/usr/share/hwdata/pci.ids";
  return ReadPciDisplayAdapters("/sys/bus/pci/devices", pci_ids);
}

bool EnumDisplayDevicesW(const wchar_t* device, unsigned index, DISPLAY_DEVICEW* out, unsigned) {
  // Any non-null device fails, so only adapters are listed; flags are not read.
  if (device != nullptr || out == nullptr) return false;
  const std::vector<DisplayAdapter> adapters = EnumerateDisplayAdapters();
  if (index >= adapters.size()) return false;
  // Names count from 1: index 0 is \\.\DISPLAY1.
  out->DeviceName = L"\\\\.\\DISPLAY" + std::to_wstring(index + 1);
  out->DeviceString = adapters[index].description;
  return true;
}

}  // namespace os
