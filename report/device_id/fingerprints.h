// The machine's hardware fingerprints behind the device id: a network
// adapter's address, the first physical disk's identity and the processor's
// brand, with the digest and hexadecimal forms the id store keeps.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/net/net_adapters.h"
#include "report/device_id/disk_identity.h"

namespace RVMacID {

using MacAddress = std::array<std::uint8_t, 6>;

// The address used when no adapter gives one: 9F-8D-8B-6F-7A-4D.
inline constexpr MacAddress kFallbackMac = {0x9F, 0x8D, 0x8B, 0x6F, 0x7A, 0x4D};

// Rank of an adapter by its connection entry, lower is better:
//   0 wired ("MediaSubType" 1) on PCI, 1 wireless (2), 2 wired elsewhere,
//   3 anything else.
int AdapterRank(const os::NetAdapter& adapter);
// Walks the adapters in list order: the first one is taken whatever it is;
// a later one replaces it only when it is Ethernet or PPP and ranks strictly
// better. False when the chosen address is all zeros (or there is none).
// Any number of adapters.
bool ChooseAdapterMac(const std::vector<os::NetAdapter>& adapters, MacAddress* mac);
// ChooseAdapterMac over the machine's adapter list.
bool GetAdaptersMac(MacAddress* mac);
// The NetBIOS route: each LANA from the last listed to the first is reset
// and asked for its adapter status; the first non-zero address ends the
// search. False when none gives one.
bool GetNetbiosMac(MacAddress* mac);
// The adapter list's address, else NetBIOS's, else the fixed fallback;
// always an address.
MacAddress GetMacAddress();

// The processor's brand string (leading blanks kept); empty when missing.
std::string ReadCpuBrand();

// 12 lower-case hexadecimal digits: 00-1A-2B-3C-4D-5E -> "001a2b3c4d5e".
std::string MacHex(const MacAddress& mac);
// The MD5 digest of the text's bytes as 32 lower-case hexadecimal digits.
std::string Md5Hex(std::string_view text);
// The raw 16-byte MD5 digest.
std::array<std::uint8_t, 16> Md5Bytes(std::string_view text);

}  // namespace RVMacID
