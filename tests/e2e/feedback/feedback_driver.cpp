// The installer with its feedback box's click in code: the real start-up,
// the silent front end with the real install engine, then, when the install
// failed, the feedback box's forum button with "upload diagnosis" checked
// (OpenFeedbackPage(true)), a wait for the diagnosis job, and the real
// shut-down. The window that will host the click is not built yet; this
// program stands in for it and nothing else.
#include "boot/initialize.h"
#include "common/feedback/diagnosis_archive.h"
#include "global_config/global_config.h"
#include "impl/install/install.h"
#include "os/kernel/module.h"
#include "platform/logger.h"
#include "report/pellix/pellix_client.h"
#include "tool/feedback/feedback_actions.h"
#include "wrapper/frontend/install_silent.h"

int main() {
  if (!Initialize(os::GetModuleHandleW(nullptr))) {
    Uninitialize();
    return 0;
  }
  WriteSvidToRegistry(PellixClient::PellixDeviceId());
  auto front = std::make_shared<InstallSilent>();
  front->SetEngine(std::make_unique<Install>(front));
  front->Exec();
  if (g_global_config->error.exit_code != 0) {
    OpenFeedbackPage(true);
    if (!WaitForDiagnosisUploads(std::chrono::minutes(3))) KLOG("diagnosis upload still running");
  }
  Uninitialize();
  const int code = g_global_config->error.exit_code;
  front.reset();
  return code;
}
