// The test side of the fake device-identity library (fake_dravi.cpp): its
// files, and its control exports reached through the module table.
#pragma once
#include <string>

#include "os/kernel/module.h"

namespace fake_dravi {

struct Counts {
  int a1 = 0, b = 0, c = 0;
};
struct LastCall {
  std::string key, params;
  int flag = -1;
};

// Copies the library (with or without "a1") into a folder of the machine
// as "dravi.dll"; the folder is made. Returns the file's Windows path.
std::wstring Install(const std::wstring& folder, bool with_init = true);

// Control of a loaded copy.
void SetA1Result(os::HMODULE module, int result);
void SetBResult(os::HMODULE module, int result);
void SetIds(os::HMODULE module, const char* first, const char* second);
Counts GetCounts(os::HMODULE module);
LastCall GetLastCall(os::HMODULE module);
bool Complete(os::HMODULE module);

}  // namespace fake_dravi
