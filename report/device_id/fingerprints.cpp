/*
 * Collects the machine's MAC address and the processor's brand, and gives their MD5 and lower-case
 * hexadecimal forms. The MAC comes from a ranked choice over the adapter list, then a NetBIOS
 * fallback, then a fixed fallback address. GetMacAddress reaches NetBIOS only when the adapter
 * list yields no non-zero address.
 */
#include "report/device_id/fingerprints.h"

#include "os/base/text.h"
#include "os/net/netbios.h"
#include "platform/system_probes.h"
#include "platform/text_utils.h"

namespace RVMacID {
namespace {

bool IsZero(const MacAddress& mac) {
  for (std::uint8_t b : mac)
    if (b != 0) return false;
  return true;
}

}  // namespace

int AdapterRank(const os::NetAdapter& adapter) {
  // Prefix test: rfind from position 0 matches only at the start of the instance id.
  const bool pci = adapter.pnp_instance_id.rfind("PCI", 0) == 0;
  if (adapter.media_sub_type == 1) return pci ? 0 : 2;
  if (adapter.media_sub_type == 2) return 1;
  return 3;
}

bool ChooseAdapterMac(const std::vector<os::NetAdapter>& adapters, MacAddress* mac) {
  MacAddress chosen{};
  // Starting at 3 means a later adapter must rank 0 to 2 to replace the first one.
  int chosen_rank = 3;
  for (const os::NetAdapter& adapter : adapters) {
    const int rank = AdapterRank(adapter);
    const bool wired_or_ppp = adapter.type == os::IF_TYPE_ETHERNET_CSMACD || adapter.type == os::IF_TYPE_PPP;
    // While the chosen address is still zero, any adapter replaces it, whatever its type or rank.
    // Example: a wireless Ethernet adapter (rank 1) comes first, then a wired PCI one (rank 0);
    // the second replaces the first.
    if (IsZero(chosen) || (wired_or_ppp && rank < chosen_rank)) {
      chosen = adapter.address;
      chosen_rank = rank;
    }
  }
  if (IsZero(chosen)) return false;
  *mac = chosen;
  return true;
}

bool GetAdaptersMac(MacAddress* mac) { return ChooseAdapterMac(os::GetNetAdapters(), mac); }

bool GetNetbiosMac(MacAddress* mac) {
  const std::vector<std::uint8_t> lanas = os::NetbiosEnumLanas();
  // Reverse order: the LANA listed last is asked first.
  for (auto lana = lanas.rbegin(); lana != lanas.rend(); ++lana) {
    MacAddress address{};
    if (!os::NetbiosResetLana(*lana) || !os::NetbiosAdapterAddress(*lana, &address) || IsZero(address)) continue;
    *mac = address;
    return true;
  }
  return false;
}

MacAddress GetMacAddress() {
  MacAddress mac{};
  // mac is written only on success, so a failed adapter pass leaves it zero for the NetBIOS pass.
  return GetAdaptersMac(&mac) || GetNetbiosMac(&mac) ? mac : kFallbackMac;
}

std::string ReadCpuBrand() {
  std::string brand;
  GetCpuBrandAndVendor(nullptr, &brand);
  return brand;
}

std::string MacHex(const MacAddress& mac) { return os::ToLowerA(BytesToHexUpper(mac.data(), mac.size())); }

std::string Md5Hex(std::string_view text) {
  const auto digest = Md5Bytes(text);
  return os::ToLowerA(BytesToHexUpper(digest.data(), digest.size()));
}

std::array<std::uint8_t, 16> Md5Bytes(std::string_view text) {
  Md5Context context;
  context.Update(text.data(), static_cast<std::uint32_t>(text.size()));
  std::array<std::uint8_t, 16> digest{};
  context.Final(digest.data());
  return digest;
}

}  // namespace RVMacID
