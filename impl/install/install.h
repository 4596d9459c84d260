// The two engines, the engine-side start-up services (self-update,
// single-instance test) and the release of the codec library.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "impl/install/install_impl.h"

// The install engine. Fetching, downloading and installing components come
// with the engine's own work; until then Run announces the start and ends
// the run through BadExit: state 100 with exit code 1 (the component list
// cannot be had), or 101 with 102 when cancelled first, and says so in the
// log.
class Install : public InstallImpl {
 public:
  explicit Install(const std::shared_ptr<IInstallNotify>& notify);
  std::int32_t Run() override;
  void Cancel() override;
  void Pause() override;
  void Resume() override;
};

// Whether libcurl's global initialisation has been run for an engine (the
// first Install sets it; main thread only).
bool TransferLibraryInitialized();

// Single-instance test and hold: "RuzivivEzodidori.exe" with "Global\" for
// a normal instance; "RuzivivEzodidori.exe-<channel id>" for a download-only
// instance (install_action 1), global only when elevated. True when another
// process holds it. The mutex stays held until ReleaseNamedMutex or exit.
bool IsInstallerInstanceRunning(std::uint64_t channel_id, std::int32_t install_action, bool elevated);
// The mutex name and namespace IsInstallerInstanceRunning uses (the front
// ends release it with the same).
std::string InstallerInstanceMutexName(std::uint64_t channel_id, std::int32_t install_action);
bool InstallerInstanceMutexGlobal(std::int32_t install_action, bool elevated);

// Writes resource CUSTOM 103 (the codec library) to "7za.dll" in the
// "install-resources" working folder. On failure logs, stores exit code 8
// and returns false.
bool ReleaseUnzipTool();
// The path ReleaseUnzipTool writes.
std::wstring UnzipToolPath();
