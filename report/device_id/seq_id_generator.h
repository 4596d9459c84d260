// The device id: 16 bytes that stay the same for one machine across runs.
// They are derived from the hardware fingerprints and kept in the per-user
// store "<roaming AppData>\Mirelta\pellix\GlobalMgr.db" (an INI file) with
// MD5 hashes of the fingerprints; while the fingerprints still match, the
// stored id is given back.
//
// Store:  [Profile]
//         config1=<id, 32 lower-case hexadecimal digits>
//         config2=<MAC hash>   config3=<disk hash>   config4=<CPU hash>
//         config5=1
// (one per line, CR LF). A missing disk identity or CPU brand hashes to the
// empty text.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "report/device_id/fingerprints.h"

namespace RVMacID {

using DeviceId = std::array<std::uint8_t, 16>;

struct Fingerprints {
  MacAddress mac{};
  std::optional<DiskIdentity> disk;
  std::string cpu_brand;  // empty when missing
};

struct FingerprintHashes {
  std::string mac;   // MD5 of MacHex
  std::string disk;  // MD5 of serial + model + revision; empty when missing
  std::string cpu;   // MD5 of the brand; empty when missing
};
FingerprintHashes HashFingerprints(const Fingerprints& fingerprints);

// The store's values as its reader gives them (texts at most 32 characters).
struct StoredIds {
  std::string config1, config2, config3, config4;
  int config5 = 0;
};

struct StoreDecision {
  bool accept = false;             // the stored id stands
  bool include_cpu_brand = false;  // the derivation takes the CPU brand too
};
// Whether the stored id stands for the current fingerprints; present is how
// many of MAC, disk and CPU brand there are now (the MAC always counts).
// config1 must have 32 characters. The values match when config4 equals the
// CPU hash and config2 the MAC hash or config3 the disk hash (without case;
// empty equals empty); a match stands unless more fingerprints are present
// now than the store holds hashes of. A store from before the CPU brand was
// hashed (config5 0, config2 or config3 empty, a brand present, fewer than
// three fingerprints, no fewer than stored) is rejected, and the new id
// takes the brand in.
StoreDecision DecideIdStore(const StoredIds& stored, const FingerprintHashes& hashes, int present);

// config1 as 16 bytes, two digits each; a character that is not a
// hexadecimal digit counts as 0.
DeviceId ParseStoredId(const std::string& config1);
// MD5 of MacHex, then serial, model and revision when the disk is known,
// then the CPU brand when include_cpu_brand.
DeviceId DeriveDeviceId(const Fingerprints& fingerprints, bool include_cpu_brand);
// 32 lower-case hexadecimal digits.
std::string DeviceIdHex(const DeviceId& id);

// "<roaming AppData>\Mirelta\pellix\GlobalMgr.db".
std::wstring IdStorePath();

class CSeqIDGenerator {
 public:
  virtual ~CSeqIDGenerator() = default;

  // The machine's fingerprints now.
  static Fingerprints ReadFingerprints();
  // The stored id when the store stands for these fingerprints, else a
  // freshly derived one, which is then stored. A store that cannot be made is
  // no error: the id is derived and not stored.
  static DeviceId GenerateDeviceId(const Fingerprints& fingerprints);
  static DeviceId GenerateDeviceId() { return GenerateDeviceId(ReadFingerprints()); }
};

}  // namespace RVMacID
