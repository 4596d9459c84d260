/*
 * Finds running processes whose executable name matches, through os::FindProcessesByName, and
 * either opens each one with full access or returns the first id; an exception yields what was
 * gathered so far, or 0.
 */
#include "platform/process_lookup.h"

#include "os/kernel/process.h"

std::vector<os::HANDLE> OpenProcessesByName(const std::wstring& name) {
  std::vector<os::HANDLE> handles;
  if (name.empty()) return handles;
  try {
    for (const auto& pe : os::FindProcessesByName(name)) {
      // A process that cannot be opened is skipped, so the result may hold fewer handles than
      // there were matches.
      if (os::HANDLE h = os::OpenProcess(os::PROCESS_ALL_ACCESS, false, pe.process_id)) handles.push_back(h);
    }
  } catch (...) {
  }
  return handles;
}

std::uint32_t FindProcessIdByName(const std::wstring& name) {
  if (name.empty()) return 0;
  try {
    auto found = os::FindProcessesByName(name);
    return found.empty() ? 0 : found.front().process_id;
  } catch (...) {
    return 0;
  }
}
