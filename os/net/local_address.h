// The machine's own IPv4 address, as the platform's socket library would
// give it for the host's name: the first address of an interface that is up
// and not the loopback, first octet in the high byte; 0 when there is none.
//
// The platform resolves the host name, which may wait on a name server;
// here the interfaces are read directly (getifaddrs), which never waits, so
// a caller on a UI thread does not stall.
#pragma once
#include <cstdint>

namespace os {

std::uint32_t GetLocalIpv4Address();

}  // namespace os
