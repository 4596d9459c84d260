// The engine's notifications to its front end: the install states, the
// notification record and the interface IInstallNotify that every front end
// implements. The IPC messages that reach the front end through it are in
// impl/install/ipc_messages.h.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "impl/install/ipc_messages.h"

namespace ipc {
class IpcMsgHandler;
class IpcQueryResponser;
}  // namespace ipc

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

// Lets the handlers' calls in until StopIpc closes it (install_interface.cpp).
class CallGate;

// Implemented by every front end; the engine reaches it through a weak
// reference. Slot order: destructor, OnInstallState, OnAppDownloadState,
// OnInstallerParams, HandleInstallState, HandleAppDownloadState,
// OnUserInstallCtrl, OnInstallerParamsChange.
//
// IPC. The handlers of the installer's messages run on IPC dispatch
// threads. They are registered by InitIpc, which the owner calls once the
// front end is complete and owned by a shared_ptr (start-up: after
// SetEngine), and removed by StopIpc, which the owner calls before it lets
// the front end go (start-up: after Exec; the destructor does it too). A
// handler holds only a weak reference: it calls the front end only while
// the front end lives and StopIpc has not begun, and holds it for the call,
// so the front end is never destroyed under a running handler. Messages that
// come before InitIpc or after StopIpc find no handler and are dropped.
class IInstallNotify : public std::enable_shared_from_this<IInstallNotify> {
 public:
  IInstallNotify() = default;
  // StopIpc, in case the owner has not.
  virtual ~IInstallNotify();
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

  // Registers the handlers of messages 50001, 50002, 50004 and, in a
  // download-only instance (install_action 1), the responder of query
  // 50001. Once; an id that another owner holds already keeps its handler.
  // False, with nothing registered, when the front end is not owned by a
  // shared_ptr or InitIpc has run before.
  bool InitIpc();
  // Removes the handlers that InitIpc registered and waits for the calls of
  // them that are running. Any thread but a handler's own; later calls do
  // nothing.
  void StopIpc();

 private:
  std::mutex ipc_mutex_;  // guards the members below
  std::shared_ptr<CallGate> gate_;
  // The tables the handlers went into and the ids they hold there.
  std::shared_ptr<ipc::IpcMsgHandler> message_table_;
  std::vector<std::int32_t> messages_;
  std::shared_ptr<ipc::IpcQueryResponser> query_table_;
  std::vector<std::int32_t> queries_;
};
