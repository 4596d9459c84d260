/*
 * Records which known partner the installer ran for by OR-ing that partner's bit into the
 * OemCounter QWORD under the product's HKLM key. Instance registers a process-state reset that
 * clears counted_, so each process state counts once.
 */
#include "common/db/oem_partner_counter.h"

#include "os/base/process_state.h"
#include "os/registry/registry.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"

OemPartnerCounter& OemPartnerCounter::Instance() {
  static OemPartnerCounter counter;
  static const bool reset_added = [] {
    // A new process has its turn again.
    os::AddProcessStateReset([] { counter.counted_.store(false); });
    return true;
  }();
  (void)reset_added;
  return counter;
}

OemPartnerCounter::OemPartnerCounter() : bits_{{"vxq", 1}, {"yurno", 2}, {"ostrel", 4}, {"kxgame", 8}} {}

void OemPartnerCounter::Count(std::string_view partner) {
  // The first call of a state claims the turn, even for an unknown partner; later calls do
  // nothing.
  if (counted_.exchange(true)) return;
  const auto it = bits_.find(partner);
  if (it == bits_.end()) return;
  const std::wstring key = MultiInst::Instance().GetRegistryKey(ComponentType::kOther);
  const std::uint64_t old_value = RegReadQword(os::HKEY_LOCAL_MACHINE, key, L"OemCounter", 0);
  // Bits build up across runs: a stored 1 with partner bit 4 gives 5, and a bit already set skips
  // the write.
  const std::uint64_t new_value = old_value | it->second;
  if (new_value != old_value) RegWriteQword(os::HKEY_LOCAL_MACHINE, key, L"OemCounter", new_value);
}
