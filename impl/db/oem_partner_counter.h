// OemPartnerCounter: the partner products that have installed the platform,
// as bits of the REG_QWORD "OemCounter" under the HKLM product key ("vxq" 1,
// "yurno" 2, "ostrel" 4, "kxgame" 8; absent means 0). This installer only
// adds "vxq", after a completed install stage.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

class OemPartnerCounter {
 public:
  static OemPartnerCounter& Instance();

  // Once per process, whatever the partner: ORs the partner's bit into
  // "OemCounter" and writes only when the value changes. A partner outside
  // the map writes nothing. Registry failures are ignored.
  void Count(std::string_view partner);

 private:
  OemPartnerCounter();

  std::map<std::string, std::uint64_t, std::less<>> bits_;
  std::atomic<bool> counted_{false};
};
