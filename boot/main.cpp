// Entry of RuzivivEzodidori.exe.
#include "os/cmdline.h"
#include "os/text.h"
#include "platform/logger.h"

int main() {
  Logger::Instance().Init("varorud_idarova", std::ios::app);
  KLOG("[cmd]: {}", os::WideToUtf8(os::GetCommandLineW()));
  Logger::Instance().Shutdown();
  return 0;
}
