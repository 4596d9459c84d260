// The repair engine: puts a damaged platform back without downloading.
#pragma once
#include <cstdint>
#include <memory>

#include "impl/install/install_impl.h"

// The repair engine (platform installed, store UI library missing); the
// same least form as Install. Cancel, Pause and Resume do nothing.
class Reinstall : public InstallImpl {
 public:
  explicit Reinstall(const std::shared_ptr<IInstallNotify>& notify);
  std::int32_t Run() override;
  void Cancel() override {}
  void Pause() override {}
  void Resume() override {}
};
