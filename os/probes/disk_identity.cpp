/*
 * Finds a physical disk's serial, model and revision by drive number and packs them into a storage
 * device descriptor. The number indexes the configuration's physical_disks array when there is
 * one, else the sorted whole-disk names of /sys/block, which FromSys reads.
 * QueryStorageDeviceDescriptor builds on QueryPhysicalDiskIdentity, so both give nothing for the
 * same drives.
 */
#include "os/probes/disk_identity.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "os/probes/machine_config.h"

namespace fs = std::filesystem;

namespace os {
namespace {

// Trims blanks, line ends and the NUL padding of /sys attributes.
std::string Trim(std::string s) {
  // Trailing blanks go first, then leading ones are cut in one substr, so a string of only blanks
  // ends empty.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0'; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && blank(s[i])) ++i;
  return s.substr(i);
}

// The serial of a unit serial number page: a 4-byte header, then the text.
std::string SerialFromVpdPage80(const std::string& page) {
  if (page.size() < 4) return {};
  // Byte 3 is the text length; substr clamps it to the bytes actually read, so a length past the
  // end yields just the rest.
  const std::size_t length = static_cast<unsigned char>(page[3]);
  return Trim(page.substr(4, length));
}

bool IsPhysicalDisk(const std::string& name) {
  for (const char* prefix : {"loop", "ram", "zram", "dm-", "md", "sr", "fd", "nbd"})
    if (name.rfind(prefix, 0) == 0) return false;
  return true;
}

std::vector<std::string> HostDisks() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/sys/block", ec)) {
    const std::string name = entry.path().filename().string();
    if (IsPhysicalDisk(name)) names.push_back(name);
  }
  // Sorting makes a drive number the name's index in this list; an unreadable /sys/block leaves
  // the list empty, so no drive exists.
  std::sort(names.begin(), names.end());
  return names;
}

PhysicalDiskIdentity FromSys(const std::string& name) {
  const fs::path block = fs::path("/sys/block") / name;
  const fs::path device = block / "device";
  PhysicalDiskIdentity id;
  // Each text takes its first non-empty source: the block serial, then the device serial, then the
  // VPD page; the revision falls back from rev to firmware_rev.
  id.serial = Trim(ReadSmallFile(block / "serial"));
  if (id.serial.empty()) id.serial = Trim(ReadSmallFile(device / "serial"));
  if (id.serial.empty()) id.serial = SerialFromVpdPage80(ReadSmallFile(device / "vpd_pg80"));
  id.model = Trim(ReadSmallFile(device / "model"));
  id.revision = Trim(ReadSmallFile(device / "rev"));
  if (id.revision.empty()) id.revision = Trim(ReadSmallFile(device / "firmware_rev"));
  return id;
}

}  // namespace

std::optional<PhysicalDiskIdentity> QueryPhysicalDiskIdentity(int drive_number) {
  if (drive_number < 0) return std::nullopt;
  PhysicalDiskIdentity id;
  const nlohmann::json config = MachineConfig();
  const auto listed = config.find("physical_disks");
  // A configuration array replaces /sys entirely, even when it is shorter than the host's disk
  // list; a non-object entry counts as no drive.
  if (listed != config.end() && listed->is_array()) {
    if (static_cast<std::size_t>(drive_number) >= listed->size()) return std::nullopt;
    const nlohmann::json& disk = (*listed)[static_cast<std::size_t>(drive_number)];
    if (!disk.is_object()) return std::nullopt;
    id.serial = disk.value("serial", "");
    id.model = disk.value("model", "");
    id.revision = disk.value("revision", "");
  } else {
    const std::vector<std::string> disks = HostDisks();
    if (static_cast<std::size_t>(drive_number) >= disks.size()) return std::nullopt;
    id = FromSys(disks[static_cast<std::size_t>(drive_number)]);
  }
  if (id.serial.empty() && id.model.empty()) return std::nullopt;
  return id;
}

std::optional<std::vector<std::uint8_t>> QueryDiskIdentifyData(int) { return std::nullopt; }

namespace {

constexpr std::size_t kDescriptorHead = 40;

void PutDword(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Appends the text with its zero byte and points the offset field at it.
void PutText(std::vector<std::uint8_t>& out, std::size_t offset_field, const std::string& text) {
  // An empty text writes nothing, so its offset keeps the zero the head was filled with; otherwise
  // the offset is the buffer size before appending, where the text starts.
  if (text.empty()) return;
  PutDword(out, offset_field, static_cast<std::uint32_t>(out.size()));
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

// "S3Z9N" -> "3S9Z N" (each pair exchanged) -> "3353395a204e".
std::string AtaSerialHex(std::string serial) {
  if (serial.size() % 2 != 0) serial += ' ';
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < serial.size(); i += 2) {
    // The second character of each pair is written first, and each character becomes two hex
    // digits.
    for (const char c : {serial[i + 1], serial[i]}) {
      hex += kDigits[static_cast<unsigned char>(c) >> 4];
      hex += kDigits[static_cast<unsigned char>(c) & 0xF];
    }
  }
  return hex;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> QueryStorageDeviceDescriptor(int drive_number) {
  const auto id = QueryPhysicalDiskIdentity(drive_number);
  if (!id) return std::nullopt;
  std::vector<std::uint8_t> out(kDescriptorHead, 0);
  PutDword(out, 0, kDescriptorHead);
  PutText(out, 16, id->model);
  PutText(out, 20, id->revision);
  PutText(out, 24, id->serial.empty() ? std::string() : AtaSerialHex(id->serial));
  // Size is written last so it covers every text: model "AB" at 40 with its zero, then serial "S3"
  // as "3353" with its zero at 43, gives 48.
  PutDword(out, 4, static_cast<std::uint32_t>(out.size()));
  return out;
}

}  // namespace os
