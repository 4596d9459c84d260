// Entry of RuzivivEzodidori.exe.
#include "boot/initialize.h"
#include "os/base/process_heap.h"
#include "os/kernel/cmdline.h"

// Set up before the command line or anything else is allocated.
int main() {
  os::SetUpProcessHeap();
  const std::wstring command_line = os::GetCommandLineW();
  // wWinMain uses only the module handle; whatever it returns becomes the process exit code.
  return wWinMain(os::GetModuleHandleW(nullptr), nullptr, command_line.c_str(), 1);
}
