/*
 * Reports the running program's file path and bare name, and the folder of whichever module
 * contains GetCurrentModuleDir, found through that function's own address.
 */
#include "platform/module_path.h"

#include "os/file/path.h"
#include "os/kernel/resources.h"

std::wstring GetModulePath() { return os::GetModuleFileNameW(); }

std::wstring GetModuleName() { return os::wpath::FileName(GetModulePath()); }

std::wstring GetCurrentModuleDir() {
  try {
    std::wstring file = os::GetModuleFileNameFromAddress(reinterpret_cast<const void*>(&GetCurrentModuleDir));
    if (file.empty()) return {};
    return os::wpath::Parent(file);
  } catch (...) {
    return {};
  }
}
