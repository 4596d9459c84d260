/*
 * Turns the fingerprints into a stable 16-byte device id kept in an INI store. GenerateDeviceId
 * hashes the fingerprints and reads the store when it is a file. DecideIdStore then either accepts
 * config1 or chooses whether a new derivation takes in the CPU brand. A new id is the MD5 of the
 * derivation material, and the store is rewritten whole. The store is read through the profile API
 * but written as a complete file, so any other content in it is replaced.
 */
#include "report/device_id/seq_id_generator.h"

#include "os/base/text.h"
#include "os/file/file.h"
#include "os/file/file_contents.h"
#include "os/file/path.h"
#include "os/file/profile.h"
#include "platform/file_tree.h"

namespace RVMacID {
namespace {

constexpr os::DWORD kStoreValueBuffer = 33;  // 32 characters and the NUL

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

std::string DiskText(const DiskIdentity& disk) { return disk.serial + disk.model + disk.revision; }

// Every text value comes through a 33-byte buffer, so it is at most 32 characters. A missing key
// gives "" and a missing config5 gives 0.
StoredIds ReadIdStore(const std::wstring& path) {
  const std::string file = os::WideToAnsi(path);
  const auto value = [&](const char* key) {
    return os::GetPrivateProfileStringA("Profile", key, "", kStoreValueBuffer, file);
  };
  StoredIds stored;
  stored.config1 = value("config1");
  stored.config2 = value("config2");
  stored.config3 = value("config3");
  stored.config4 = value("config4");
  stored.config5 = os::GetPrivateProfileIntA("Profile", "config5", 0, file);
  return stored;
}

bool WriteIdStore(const std::wstring& path, const DeviceId& id, const FingerprintHashes& hashes) {
  const std::string text = "[Profile]\r\nconfig1=" + DeviceIdHex(id) + "\r\nconfig2=" + hashes.mac +
                           "\r\nconfig3=" + hashes.disk + "\r\nconfig4=" + hashes.cpu + "\r\nconfig5=1\r\n";
  return os::WriteWholeFile(path, text);
}

}  // namespace

FingerprintHashes HashFingerprints(const Fingerprints& f) {
  FingerprintHashes hashes;
  hashes.mac = Md5Hex(MacHex(f.mac));
  if (f.disk) hashes.disk = Md5Hex(DiskText(*f.disk));
  if (!f.cpu_brand.empty()) hashes.cpu = Md5Hex(f.cpu_brand);
  return hashes;
}

StoreDecision DecideIdStore(const StoredIds& stored, const FingerprintHashes& hashes, int present) {
  // Without a 32-character id, nothing is accepted and the brand is left out of a new derivation.
  if (stored.config1.size() != 32) return {};
  const bool match = os::EqualsNoCaseA(stored.config4, hashes.cpu) &&
                     (os::EqualsNoCaseA(stored.config2, hashes.mac) || os::EqualsNoCaseA(stored.config3, hashes.disk));
  const int stored_count =
      (stored.config2.empty() ? 0 : 1) + (stored.config3.empty() ? 0 : 1) + (stored.config4.empty() ? 0 : 1);
  // Example: config2 to config4 are all stored (count 3) and MAC, disk and brand are present (3).
  // A stored CPU hash equal to the current one, plus a matching MAC or disk hash, is enough. With
  // only the MAC and CPU hashes stored (2) but a disk now present (3), the id is refused even on a
  // match.
  const bool candidate = match && present <= stored_count;
  // Reaching the last return needs config5 0, a brand present, config2 or config3 empty, present 1
  // or 2, and present at least stored_count. The store is then refused and the brand joins the
  // derivation.
  if (stored.config5 != 0 || hashes.cpu.empty() || (!stored.config2.empty() && !stored.config3.empty()) ||
      present == 3 || present < stored_count)
    return {candidate, false};
  return {false, true};
}

DeviceId ParseStoredId(const std::string& config1) {
  DeviceId id{};
  // The loop also stops at the text's end, so a short config1 leaves its trailing bytes 0.
  for (std::size_t i = 0; i < id.size() && 2 * i + 1 < config1.size(); ++i)
    id[i] = static_cast<std::uint8_t>(HexDigit(config1[2 * i]) * 16 + HexDigit(config1[2 * i + 1]));
  return id;
}

DeviceId DeriveDeviceId(const Fingerprints& f, bool include_cpu_brand) {
  std::string material = MacHex(f.mac);
  if (f.disk) material += DiskText(*f.disk);
  if (include_cpu_brand) material += f.cpu_brand;
  return Md5Bytes(material);
}

std::string DeviceIdHex(const DeviceId& id) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t b : id) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0xF];
  }
  return hex;
}

std::wstring IdStorePath() {
  return os::wpath::Join(os::GetKnownFolder(os::KnownFolder::kRoamingAppData), L"Mirelta\\pellix\\GlobalMgr.db");
}

Fingerprints CSeqIDGenerator::ReadFingerprints() {
  Fingerprints f;
  f.mac = GetMacAddress();
  f.disk = ReadDiskIdentity();
  f.cpu_brand = ReadCpuBrand();
  return f;
}

DeviceId CSeqIDGenerator::GenerateDeviceId(const Fingerprints& f) {
  const FingerprintHashes hashes = HashFingerprints(f);
  // The MAC always counts because GetMacAddress always returns an address.
  const int present = 1 + (f.disk ? 1 : 0) + (f.cpu_brand.empty() ? 0 : 1);

  const std::wstring path = IdStorePath();
  // A folder that cannot be made turns off both reading and writing the store.
  const bool folder_ready = CreateFolderTree(os::wpath::Parent(path));
  const os::DWORD attributes = os::GetFileAttributesW(path);
  bool include_cpu_brand = false;
  // Only an existing path that is not a directory is read; INVALID_FILE_ATTRIBUTES covers a
  // missing file.
  if (folder_ready && attributes != os::INVALID_FILE_ATTRIBUTES && (attributes & os::FILE_ATTRIBUTE_DIRECTORY) == 0) {
    const StoredIds stored = ReadIdStore(path);
    const StoreDecision decision = DecideIdStore(stored, hashes, present);
    if (decision.accept) return ParseStoredId(stored.config1);
    include_cpu_brand = decision.include_cpu_brand;
  }
  const DeviceId id = DeriveDeviceId(f, include_cpu_brand);
  // The write result is ignored: an id that cannot be stored is still returned.
  if (folder_ready) WriteIdStore(path, id, hashes);
  return id;
}

}  // namespace RVMacID
