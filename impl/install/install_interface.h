// The engine's notifications to its front end: the install states, the
// notification record and the interface IInstallNotify that every front end
// implements. The IPC messages that reach the front end through it are in
// impl/install/ipc_messages.h.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "impl/install/ipc_messages.h"

// The engine's states. 2 and 4 reach only the IPC peers, never the front
// end; 8, 100 and 101 are final.
enum class InstallState : std::int32_t {
  kNone = 0,
  kStarted = 1,
  kRequesting = 2,
  kDownloading = 3,
  kDownloaded = 4,
  kInstallStart = 5,
  kInstalling = 6,
  kInstalled = 7,
  kComplete = 8,
  kError = 100,
  kCancelled = 101,
};

// 8, 100 and 101.
bool IsFinalState(std::int32_t state);

// The notification record; a plain value the front ends may copy whole.
// Kind 3 carries the type of the component being downloaded and the overall
// download percent; kind 6 the type being installed, (index + 1) / count x
// 100 and the count; the other kinds carry nothing else.
struct InstallStateInfo {
  std::int32_t kind = 0;
  std::optional<std::int32_t> component_type;
  std::optional<double> percent;
  std::optional<std::uint64_t> component_count;
};

// A record of a kind without optional fields.
inline InstallStateInfo MakeStateInfo(InstallState kind) {
  InstallStateInfo info;
  info.kind = static_cast<std::int32_t>(kind);
  return info;
}

// Implemented by every front end; the engine reaches it through a weak
// reference. Slot order: destructor, OnInstallState, OnAppDownloadState,
// OnInstallerParams, HandleInstallState, HandleAppDownloadState,
// OnUserInstallCtrl, OnInstallerParamsChange.
class IInstallNotify {
 public:
  // Registers the installer's IPC handlers (InitIpc).
  IInstallNotify();
  virtual ~IInstallNotify() = default;
  IInstallNotify(const IInstallNotify&) = delete;
  IInstallNotify& operator=(const IInstallNotify&) = delete;

  // The install thread (or the downloader's progress thread for kind 3).
  virtual void OnInstallState(const InstallStateInfo& info) = 0;
  // IPC dispatch threads.
  virtual void OnAppDownloadState(const InstallerAppInstallState& state) = 0;
  virtual void OnInstallerParams(const InstallerParams& /*params*/) {}
  // The front end's UI thread (the silent front end: the caller's thread).
  virtual void HandleInstallState(const InstallStateInfo& info) = 0;
  virtual void HandleAppDownloadState(const InstallerAppInstallState& state) = 0;
  // IPC dispatch threads.
  virtual void OnUserInstallCtrl(const InstallCtrl& ctrl) = 0;
  virtual void OnInstallerParamsChange(const InstallerParams& /*params*/) {}

 protected:
  // Handlers for messages 50001, 50002, 50004 and, in a download-only
  // instance (install_action 1), the responder of query 50001. A second
  // registration of an id keeps the first; the handlers call this object,
  // which lives until shut-down has stopped IPC.
  void InitIpc();
};
