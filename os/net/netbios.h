// NetBIOS, as far as a program asks it for adapter addresses: the LANA
// numbers of the machine (NCBENUM), the reset of one (NCBRESET) and its
// adapter status (NCBASTAT with the call name "*", whose first 6 bytes are
// the adapter's address).
//
// Linux has no NetBIOS interface: the enumeration lists no LANA, and a
// reset or a status query fails for every LANA.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace os {

std::vector<std::uint8_t> NetbiosEnumLanas();
bool NetbiosResetLana(std::uint8_t lana);
bool NetbiosAdapterAddress(std::uint8_t lana, std::array<std::uint8_t, 6>* address);

}  // namespace os
