/*
 * Answers every NetBIOS request as a machine with no LANA at all would.
 */
#include "os/net/netbios.h"

namespace os {

std::vector<std::uint8_t> NetbiosEnumLanas() { return {}; }

bool NetbiosResetLana(std::uint8_t) { return false; }

bool NetbiosAdapterAddress(std::uint8_t, std::array<std::uint8_t, 6>*) { return false; }

}  // namespace os
