// The SDK-mode installer window, class "varorud_idarova_sdk". Its skinned
// window is not built yet: Exec logs that it runs without a window, then
// runs the install the way the silent front end does (the engine at once,
// a wait for its final state, shortcuts, store).
#pragma once
#include "wrapper/frontend/install_silent.h"

class SdkWindow : public InstallSilent {
 public:
  void Exec() override;
};
