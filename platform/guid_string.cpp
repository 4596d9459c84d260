/*
 * Formats a new GUID as the 8-4-4-4-12 hex groups; the first two bytes of data4 make the fourth
 * group.
 */
#include "platform/guid_string.h"

#include <fmt/format.h>

#include "os/base/system.h"

std::string NewGuidString() {
  os::Guid g = os::NewGuid();
  return fmt::format("{:08X}-{:04X}-{:04X}-{:02X}{:02X}-{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}", g.data1, g.data2,
                     g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6],
                     g.data4[7]);
}
