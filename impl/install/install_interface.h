// The engine's notifications to its front end: the install states, the
// notification record and the interface IInstallNotify that every front end
// implements, with the IPC messages that reach the front end through it.
#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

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

// Body of IPC message 50001: the platform's report on an app download.
struct InstallerAppInstallState {
  std::string app_id;
  std::string state;
  std::string progress;
  std::string completed_size;
  std::string total_size;
  std::string download_speed;
  bool is_installing_engine = true;
  std::int32_t app_type = 0;
  std::string engine_name;
};

// Body of IPC message 50002: 0 resume, 1 pause, 2 stop.
struct InstallCtrl {
  std::int32_t code = 0;
  std::optional<std::string> app_id;
  std::optional<std::string> source;
};

// Body of IPC message 50004.
struct InstallerParams {
  std::string app_id;
  std::string pseudo_protocol;
  std::optional<bool> show;
};

// Readers of the three bodies; each throws the JSON library's exception for
// a missing required key or a key of the wrong type.
void from_json(const nlohmann::json& j, InstallerAppInstallState& value);
void from_json(const nlohmann::json& j, InstallCtrl& value);
void from_json(const nlohmann::json& j, InstallerParams& value);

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
  // which lives until shut-down has stopped IPC. Public for the handlers'
  // own tests through a derived front end.
  void InitIpc();

  bool ipc_flag_ = false;  // the base's byte flag, false after construction
};
