// Helper program of config_test: completes the configuration at start-up as
// the installer does (its own parameter block, its own command line) and
// prints what it got as one JSON line on standard output.
#include <iostream>
#include <nlohmann/json.hpp>

#include "global_config/global_config.h"
#include "os/base/text.h"
#include "platform/multi_inst.h"

int main() {
  MultiInst::Instance().Init(L"Kelvars");
  g_global_config->Init();
  const InstallParams p = g_global_config->Params();
  nlohmann::json out = {
      {"channel_id", p.channel_id.value_or(0)},
      {"pullup_type", p.pullup_type.value_or(-100)},
      {"install_mode", p.install_mode.value_or(-100)},
      {"app_id", p.app_id.value_or("")},
      {"client_pseudo_protocol", p.client_pseudo_protocol.value_or("")},
      {"install_source", g_global_config->options.install_source},
      {"report_source", g_global_config->options.report_source},
      {"rid", g_global_config->options.rid},
      {"download_directory", os::WideToUtf8(g_global_config->folders.download_directory.Get())},
      {"disable_self_update", g_global_config->options.disable_self_update},
  };
  std::cout << out.dump() << std::endl;
  return 0;
}
