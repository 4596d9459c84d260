// The install engine and its engine-side start-up services (the
// single-instance test, the codec library's release); the repair engine is
// in reinstall.h, self-update in tool/self_update.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/db/oem_table.h"
#include "impl/install/download_watchdog.h"
#include "impl/install/install_impl.h"
#include "impl/install/install_steps.h"
#include "tool/client_update_fetcher/client_update_request.h"
#include "tool/client_update_fetcher/component.h"
#include "transfer/teemo/teemo.h"

// The waits of a run. The defaults are the installer's; tests shorten them
// and give the watchdog and the throttle clocks of their own (null: the
// process-wide ones).
struct InstallTimings {
  int download_attempts = 15;
  std::chrono::milliseconds retry_pause{2000};
  FileWaitTiming file_wait;
  SetupWait setup;
  StallWatchdog* watchdog = nullptr;
  ProgressThrottle* throttle = nullptr;
};

// The downloader's thread count: one per hardware thread, within 1 to 100.
std::int32_t DownloadThreadCount(unsigned hardware_threads);

// Keeps a component when its type belongs to the engine and client types of
// the key ((engine_type << 32) | low 32 bits of client_type): type 1
// always, 2 and 3 with engine type 1, 4 with client type 4 or engine type 2.
// The rest keep their order; returns the number erased.
std::size_t FilterComponents(std::vector<data::Component>& components, std::uint64_t key);

// The install engine: asks the update service for the components, downloads
// and verifies them, and runs the install stage.
//
// Threads: Run and everything it calls run on the install thread. Cancel,
// Pause and Resume come from any thread: they change the run control under
// its mutex and act on the downloader under downloader_mutex_. The
// downloader's progress and speed callbacks run on its own threads; they
// touch only atomics, the process-wide watchdog (speed thread only) and the
// throttle, and notify the front end.
class Install : public InstallImpl {
 public:
  explicit Install(const std::shared_ptr<IInstallNotify>& notify);
  ~Install() override;

  std::int32_t Run() override;
  // Run control 2, then stops the transfer (or the setup) and waits until
  // the transfer's task has ended.
  void Cancel() override;
  void Pause() override;
  void Resume() override;

  void set_timings(const InstallTimings& timings) { timings_ = timings; }
  // Sets the component list and its total size. A list set before Run
  // counts as fetched (tests run the stages on lists of their own).
  void SetComponents(std::vector<data::Component> components);
  // The component list (after the filter) and its total size.
  const std::vector<data::Component>& components() const { return components_; }
  std::uint64_t total_size() const { return total_size_; }

  // Stages, each 0 or the exit code of the failure.
  std::int32_t DownloadStage();
  std::int32_t InstallStage();
  // Fills the component list once per run; a failure when none can be had
  // (the update request's, else 6) or a component's name is not a plain
  // file name (6).
  StepResult RequestCompInfo();
  // True when every component's archive is present with its MD5.
  bool CheckComponentCache();
  // Downloads every component that is not present and checks its MD5.
  StepResult Download();
  // One component: the downloader with retries, the WinHTTP fallback, the
  // wait until the file is visible. A fallback that succeeds is a success.
  StepResult DoDownload(const std::wstring& archive_path, const data::Component& component);
  // Up to timings_.download_attempts downloader attempts.
  teemo::Result DownloadWithRetry(const std::wstring& archive_path, const data::Component& component);
  // Throttled progress of one component (percent of it) to the SDK process
  // and the front end.
  void OnDownloadProgress(double percent, std::uint64_t component_size, ComponentType type);
  StepResult InstallComps();

 private:
  ClientUpdateReply FetchCompInfo();
  // The list stored in the OEM table for the channel, or nothing.
  std::optional<data::ClientUpdateInfo> StoredCompInfo();
  static std::uint64_t ChannelId();
  // The archive's MD5 against the record; exit code 7 with the details
  // when they differ.
  StepResult VerifyArchive(const data::Component& component);
  void NotifyRequestStart();
  void NotifyDownloadComplete();
  bool UserPaused() const { return run_control() == RunControl::kPaused; }
  std::size_t ComponentCount() const override { return components_.size(); }

  InstallTimings timings_;
  // Set once the run has its list (which the filter may have emptied).
  bool have_list_ = false;
  std::vector<data::Component> components_;
  std::uint64_t total_size_ = 0;
  std::atomic<std::uint64_t> done_size_{0};
  bool from_oem_ = false;
  std::unique_ptr<oem::OemTable> oem_table_;
  std::atomic<bool> pause_requested_{false};
  // Whether the last downloader attempt was stopped by the stall watchdog
  // (its CANCELED is a failed attempt, not the user's cancel).
  bool last_attempt_restarted_ = false;
  // The MD5 the downloader took while it wrote the archive it has just
  // produced; empty when the archive came another way. Download's thread.
  std::string downloaded_md5_;

  // The downloader lives as long as the engine. Guarded by downloader_mutex_
  // against start on the install thread: stop, pause and resume from other
  // threads.
  std::mutex downloader_mutex_;
  std::unique_ptr<teemo::Teemo> downloader_;
  // True while a transfer's task runs; Cancel waits for false.
  std::mutex transfer_mutex_;
  std::condition_variable transfer_condition_;
  bool transfer_running_ = false;
};

// Single-instance test and hold: "RuzivivEzodidori.exe" with "Global\" for
// a normal instance; "RuzivivEzodidori.exe-<channel id>" for a download-only
// instance (install_action 1), global only when elevated. True when another
// process holds it. The mutex stays held until ReleaseNamedMutex or exit.
bool IsInstallerInstanceRunning(std::uint64_t channel_id, std::int32_t install_action, bool elevated);
// The mutex name and namespace IsInstallerInstanceRunning uses (the front
// ends release it with the same).
std::string InstallerInstanceMutexName(std::uint64_t channel_id, std::int32_t install_action);
bool InstallerInstanceMutexGlobal(std::int32_t install_action, bool elevated);

// The path the codec library is written to: "7za.dll" in the
// "install-resources" working folder.
std::wstring UnzipToolPath();
