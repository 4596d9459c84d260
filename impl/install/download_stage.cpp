/*
 * Runs Install's download stage: it fetches the component list, may ask a download-only instance
 * of the channel to stop, keeps archives whose MD5 already matches and downloads the rest.
 * Download walks the components in order. For each one, DoDownload tries the teemo downloader
 * through DownloadWithRetry and falls back to WinHTTP when that fails; VerifyArchive then checks
 * the MD5 using the digest the downloader left in downloaded_md5_. Progress arrives on the
 * downloader's threads and is throttled and scaled in OnDownloadProgress. Each attempt raises
 * transfer_running_ and signals transfer_condition_ when it ends, which is what Cancel waits for.
 */
#include <algorithm>
#include <thread>
#include <utility>

#include "common/telemetry/report_events.h"
#include "global_config/exit_code.h"
#include "global_config/global_config.h"
#include "impl/install/download_watchdog.h"
#include "impl/install/install.h"
#include "impl/install/install_util.h"
#include "ipc/packet/query.h"
#include "os/base/text.h"
#include "os/file/path.h"
#include "platform/file_tree.h"
#include "platform/logger.h"
#include "platform/path_checks.h"
#include "platform/text_utils.h"
#include "transfer/http/http_request.h"

using install_util::MillisecondsSince;

namespace {
constexpr unsigned kMaxDownloadThreads = 100;
}

// hardware_concurrency may report 0, which gives 1 thread; 8 gives 8, and 256 gives 100.
std::int32_t DownloadThreadCount(unsigned hardware_threads) {
  return static_cast<std::int32_t>(std::clamp<unsigned>(hardware_threads, 1u, kMaxDownloadThreads));
}

void Install::NotifyRequestStart() {
  SetState(InstallState::kRequesting);
  PublishStatus("INIT");
  // Set here, so the time NotifyDownloadComplete reports covers the component request, the cache
  // check and the downloads.
  download_stage_start_ns_ = SteadyNowNs();
  ReportInstallEvent("installer_request_start");
}

void Install::NotifyDownloadComplete() {
  SetState(InstallState::kDownloaded);
  PublishStatus("complete");
  ReportDownloadComplete(MillisecondsSince(download_stage_start_ns_));
}

std::int32_t Install::DownloadStage() {
  if (Cancelled()) return BadExit("download fail", {.exit_code = exit_code::kCancelled});
  NotifyRequestStart();
  if (StepResult result = RequestCompInfo(); !result.ok()) return BadExit("request compinfo fail", result);
  ReportInstallEvent("installer_download_start");
  KLOG("request compinfo success");
  // Only for install_action 0 with an SDK product, and before any archive is checked or written.
  if (g_global_config->options.install_action == 0 && !g_global_config->options.sdk_product.empty()) {
    // Asks a download-only instance of this channel to stop its download;
    // the answer does not matter, only that the query has ended.
    nlohmann::json payload = nlohmann::json::object();
    if (auto channel = g_global_config->options.params.Read([](const InstallParams& p) { return p.channel_id; }))
      payload["channel_id"] = *channel;
    ipc::IpcQuerier::Query(ipc::kClientInstallerDownloader, ipc::kQueryStopDownload, payload, 5000, true).wait();
  }
  // CheckComponentCache has already deleted each archive whose MD5 differed, so the archives
  // Download finds present and skips had a matching MD5 when checked.
  if (!CheckComponentCache()) {
    if (StepResult result = Download(); !result.ok()) return BadExit("download fail", result);
  }
  KLOG("download success");
  NotifyDownloadComplete();
  return 0;
}

// std::exchange empties downloaded_md5_, so a digest serves one archive only; an empty digest, as
// after the WinHTTP fallback, means the file is hashed.
StepResult Install::VerifyArchive(const data::Component& c) {
  const std::wstring path = ComponentArchivePath(c);
  // The downloader's digest is that of the bytes it wrote: the file is not
  // read again for it.
  const std::string md5 = downloaded_md5_.empty() ? ComputeFileMd5Hex(path) : std::exchange(downloaded_md5_, {});
  if (os::EqualsNoCaseA(md5, c.md5)) return {};
  KLOG("compare md5 fail, local md5 {}, expect md5 {}", md5, c.md5);
  // detail_code_0 tells whether the mismatching file still exists (1) or is gone (0); the messages
  // carry the URL and the local digest.
  return {.exit_code = exit_code::kMd5Mismatch,
          .detail_code_0 = PathExists(path) ? 1 : 0,
          .error_message = c.url,
          .error_message_1 = md5};
}

bool Install::CheckComponentCache() {
  // Every component is checked, even after a miss, so each stale archive is removed; an empty list
  // counts as all present.
  bool all_present = true;
  for (const auto& c : components_) {
    const std::wstring path = ComponentArchivePath(c);
    if (!PathExists(path)) {
      all_present = false;
      continue;
    }
    const std::string md5 = ComputeFileMd5Hex(path);
    if (!os::EqualsNoCaseA(md5, c.md5)) {
      RemovePathTree(path);
      all_present = false;
    } else {
      KLOG("{} already download md5 {}", os::WideToUtf8(os::wpath::FileName(path)), md5);
    }
  }
  return all_present;
}

StepResult Install::Download() {
  {
    std::lock_guard lock(downloader_mutex_);
    // The thread count is changed only while the downloader is stopped, never under a running
    // transfer.
    if (downloader_->state() == teemo::STOPPED)
      downloader_->set_thread_num(DownloadThreadCount(std::thread::hardware_concurrency()));
  }
  for (const auto& c : components_) {
    component_download_start_ns_ = SteadyNowNs();
    ReportInstallerStage(1, true, static_cast<std::int32_t>(c.type), 0);
    KLOG("start download {}", c.name);
    g_global_config->run.current_component = c.name;
    const std::wstring path = ComponentArchivePath(c);
    // A negative size counts as 0 bytes, so it adds nothing to done_size_ or to the overall
    // progress.
    const auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(c.size, 0));
    // An archive already present is shown at 100 % and counted, with no further MD5 check and no
    // stage-end report.
    if (PathExists(path)) {
      OnDownloadProgress(100.0, size, c.type);
      done_size_ += size;
      continue;
    }
    if (StepResult result = DoDownload(path, c); !result.ok()) return result;
    if (StepResult result = VerifyArchive(c); !result.ok()) return result;
    // done_size_ grows only after the MD5 check, so later progress adds the next component's bytes
    // on top of it.
    done_size_ += size;
    ReportInstallerStage(1, false, static_cast<std::int32_t>(c.type), MillisecondsSince(component_download_start_ns_));
    KLOG("download success {}", c.name);
  }
  const std::string total = std::to_string(total_size_);
  PublishStatus("active", 100, total, total);
  g_global_config->run.current_component = std::string();
  return {};
}

StepResult Install::DoDownload(const std::wstring& archive_path, const data::Component& component) {
  // Cleared first, so a digest left from an earlier component never vouches for an archive the
  // fallback writes.
  downloaded_md5_.clear();
  // A true result from WaitWhilePaused ends the component as cancelled before any transfer starts.
  if (WaitWhilePaused()) return {.exit_code = exit_code::kCancelled};
  const teemo::Result result = DownloadWithRetry(archive_path, component);
  if (result == teemo::SUCCESSED) {
    std::lock_guard lock(downloader_mutex_);
    downloaded_md5_ = downloader_->written_md5();
  }
  // A CANCELED from a watchdog restart on the last attempt counts as a failed download, not a
  // cancel, and goes on to the fallback.
  if (Cancelled() || (result == teemo::CANCELED && !last_attempt_restarted_))
    return {.exit_code = exit_code::kCancelled};
  if (result != teemo::SUCCESSED) {
    KLOG("curl download error, code: {}", static_cast<int>(result));
    // The downloader's partial file is removed before WinHTTP writes to the same path.
    RemovePathTree(archive_path);
    const auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(component.size, 0));
    const ComponentType type = component.type;
    HttpResponse response = WinHttpDownloadFile(
        component.url, archive_path, [this, size, type](double percent) { OnDownloadProgress(percent, size, type); });
    if (Cancelled()) {
      RemovePathTree(archive_path);
      return {.exit_code = exit_code::kCancelled, .detail_code_0 = result};
    }
    // A fallback that passes this test falls through with downloaded_md5_ still empty, so
    // VerifyArchive hashes the file it wrote.
    if (response.http_code >= 400 || response.error != 0) {
      KLOG("winhttp download error, httpcode {}, errorcode {}", response.http_code, response.error);
      return {.exit_code = exit_code::kDownloadFailed,
              .detail_code_0 = result,
              .detail_code_1 = response.error,
              .detail_code_2 = response.http_code};
    }
  }
  return WaitForFileLanded({archive_path}, timings_.file_wait);
}

teemo::Result Install::DownloadWithRetry(const std::wstring& archive_path, const data::Component& component) {
  // The watchdog raises bonus and the progress callback adds it; it is declared outside the loop,
  // so it lasts across all attempts for this component.
  std::atomic<double> bonus{0.0};
  std::atomic<bool> restart{false};
  teemo::Result result = teemo::UNKNOWN_ERROR;
  last_attempt_restarted_ = false;
  const std::string target = os::WideToUtf8(archive_path);
  const auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(component.size, 0));
  const ComponentType type = component.type;
  teemo::Teemo* downloader = downloader_.get();

  auto on_progress = [this, downloader, &bonus, size, type](std::int64_t total, std::int64_t downloaded) {
    const teemo::DownloadState st = downloader->state();
    if (st == teemo::DOWNLOADING) {
      // With total 200 and downloaded 50, percent is 25; a bonus of 3 then shows 28.
      const double percent = total > 0 ? static_cast<double>(downloaded) * 100.0 / static_cast<double>(total) : 0.0;
      double shown = percent + bonus.load();
      // When the bonus would push past 98 it is dropped, not capped: 97 plus 3 shows 97.
      if (shown > 98.0) shown = percent;
      OnDownloadProgress(shown, size, type);
    } else if (st == teemo::PAUSED && pause_requested_.exchange(false)) {
      PublishStatus("paused");
    }
  };
  StallWatchdog& watchdog = timings_.watchdog ? *timings_.watchdog : ProcessStallWatchdog();
  auto on_speed = [this, downloader, &watchdog, &bonus, &restart](std::int64_t speed) {
    const WatchdogActions actions{[downloader] { downloader->pause(); }, [downloader] { downloader->resume(); },
                                  [downloader] { downloader->stop(); },
                                  [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); },
                                  [this] { return UserPaused(); }};
    // restart tells the loop that this attempt's CANCELED came from the watchdog's stop.
    if (watchdog.OnSpeed(speed, UserPaused(), bonus, actions)) restart = true;
  };

  for (int attempt = 1; attempt <= timings_.download_attempts; ++attempt) {
    // Reset on each attempt, so an earlier restart does not mark a later CANCELED.
    restart = false;
    std::shared_future<teemo::Result> future;
    teemo::Result delivered = teemo::UNKNOWN_ERROR;
    {
      std::lock_guard lock(downloader_mutex_);
      // Checked under the lock that Cancel takes to stop the transfer: a
      // cancel either is seen here or stops the transfer started here.
      if (Cancelled()) return teemo::CANCELED;
      {
        std::lock_guard running(transfer_mutex_);
        transfer_running_ = true;
      }
      // The result is read from delivered, which the completion callback sets, not from the
      // future.
      future = downloader_->start(
          component.url, target, [&delivered](teemo::Result r) { delivered = r; }, on_progress, on_speed);
    }
    future.wait();
    {
      std::lock_guard running(transfer_mutex_);
      // Cleared and signalled only after the task has ended, which is what Cancel's wait_for
      // watches for.
      transfer_running_ = false;
    }
    transfer_condition_.notify_all();
    result = delivered;
    KLOG("download {} times, result {}", attempt, static_cast<int>(result));
    last_attempt_restarted_ = restart;
    if (result == teemo::SUCCESSED || Cancelled()) break;
    // Any other failure, and any watchdog restart, stops the downloader and retries; with the
    // default 15 attempts there are at most 14 pauses.
    if (result == teemo::CANCELED && !restart) break;
    {
      std::lock_guard lock(downloader_mutex_);
      downloader_->stop();
    }
    // The pause between attempts ends early on a cancel; none after the last.
    if (attempt < timings_.download_attempts && WaitCancelledFor(timings_.retry_pause)) break;
  }
  return result;
}

void Install::OnDownloadProgress(double percent, std::uint64_t component_size, ComponentType type) {
  // The state is set on every call, even on one the throttle then drops.
  SetState(InstallState::kDownloading);
  ProgressThrottle& throttle = timings_.throttle ? *timings_.throttle : ProcessProgressThrottle();
  if (!throttle.ShouldReport()) return;
  // A 1000-byte component at 50 % with done_size_ 3000 gives 3500 bytes, which is 35 % of a
  // total_size_ of 10000.
  const double bytes = percent / 100.0 * static_cast<double>(component_size) + static_cast<double>(done_size_.load());
  // With no total size, the component's own percent stands in; the clamp keeps the bar within 0 to
  // 100.
  double overall = total_size_ > 0 ? bytes / static_cast<double>(total_size_) * 100.0 : percent;
  overall = std::clamp(overall, 0.0, 100.0);
  PublishStatus("active", static_cast<float>(overall), std::to_string(static_cast<std::uint64_t>(bytes)),
                std::to_string(total_size_));
  InstallStateInfo info = MakeStateInfo(InstallState::kDownloading);
  info.component_type = static_cast<std::int32_t>(type);
  info.percent = overall;
  Notify(info);
}
