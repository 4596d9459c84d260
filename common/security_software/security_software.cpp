/*
 * Reduces the display names of the installed antivirus products to one number by matching them
 * against a table of name fragments. Only the store's process runs the detection, on a background
 * thread, and stores the result in the registry. Every process reads the value back through an
 * atomic cache, which a process-state reset clears together with the started flag.
 */
#include "common/security_software/security_software.h"

#include <atomic>
#include <set>
#include <thread>

#include "os/base/process_state.h"
#include "os/base/text.h"
#include "os/probes/security_products.h"
#include "platform/module_path.h"
#include "platform/multi_inst.h"
#include "platform/registry_values.h"

namespace {

constexpr wchar_t kValueName[] = L"SecuritySoftwareType";

std::atomic<std::int32_t> g_cache{-1};
std::atomic<bool> g_detect_started{false};

bool IsStoreProcess() {
  std::wstring name = GetModuleName();
  for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(c));
  // The test is a substring match on the module's name after it is folded to lower case.
  return name.find(L"duraroredava") != std::wstring::npos;
}

std::wstring ProductKey() { return MultiInst::Instance().GetRegistryKey(ComponentType::kOther); }

}  // namespace

const std::vector<std::pair<std::wstring, std::int32_t>>& SecuritySoftwareCodeTable() {
  static const std::vector<std::pair<std::wstring, std::int32_t>> table = {
      {L"瑞星", 1000}, {L"金山", 100}, {L"Tarnik", 1}, {L"360", 10}, {L"火绒", 10000}};
  return table;
}

std::uint64_t SecuritySoftwareCodeOf(const std::vector<std::wstring>& display_names) {
  std::uint64_t sum = 0;
  std::set<std::int32_t> counted;
  for (const std::wstring& name : display_names) {
    for (const auto& [fragment, code] : SecuritySoftwareCodeTable()) {
      if (name.find(fragment) == std::wstring::npos) continue;
      // A code of 0 adds nothing, and a code already counted is skipped: two names that both match
      // the row with code 10 give 10, not 20.
      if (code != 0 && counted.insert(code).second) sum += static_cast<std::uint64_t>(code);
      break;
    }
  }
  return sum;
}

bool DetectSecuritySoftware() {
  const std::optional<std::vector<std::wstring>> names = os::QueryAntiVirusProductNames();
  if (!names) return false;
  RegWriteQword(os::HKEY_LOCAL_MACHINE, ProductKey(), kValueName, SecuritySoftwareCodeOf(*names));
  return true;
}

std::int32_t GetSecuritySoftwareType() {
  static const bool reset_added = [] {
    os::AddProcessStateReset([] {
      g_cache.store(-1);
      g_detect_started.store(false);
    });
    return true;
  }();
  (void)reset_added;
  const std::int32_t cached = g_cache.load();
  if (cached != -1) return cached;
  // The exchange lets only the first caller in each process start the thread.
  if (IsStoreProcess() && !g_detect_started.exchange(true)) std::thread([] { DetectSecuritySoftware(); }).detach();
  // A result of 0 is not cached, so later calls read the value once the detection has stored it.
  if (!HklmQwordValueExists(ProductKey(), kValueName)) return 0;
  const auto value = static_cast<std::int32_t>(RegReadQword(os::HKEY_LOCAL_MACHINE, ProductKey(), kValueName, 0));
  g_cache.store(value);
  return value;
}
