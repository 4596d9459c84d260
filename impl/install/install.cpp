#include "impl/install/install.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "common/telemetry/report_events.h"
#include "global_config/global_config.h"
#include "impl/db/oem_partner_counter.h"
#include "impl/db/oem_table.h"
#include "impl/install/download_watchdog.h"
#include "impl/install/exit_code.h"
#include "ipc/packet/query.h"
#include "os/path.h"
#include "os/text.h"
#include "platform/logger.h"
#include "platform/multi_inst.h"
#include "platform/process_helpers.h"
#include "platform/registry.h"
#include "platform/text_utils.h"
#include "tool/client_update_fetcher/client_update_request.h"
#include "transfer/http/http_request.h"

namespace {

bool g_transfer_library_initialized = false;

constexpr char kInstallerName[] = "RuzivivEzodidori.exe";
constexpr int kMaxDownloadThreads = 100;
// How long Cancel waits for the running transfer's task to end.
constexpr std::chrono::seconds kTransferEndWait{10};

std::int32_t MillisecondsSince(std::int64_t start_ns) {
  return static_cast<std::int32_t>((SteadyNowNs() - start_ns) / 1000000);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

void RemovePath(const std::wstring& path) {
  std::error_code ec;
  std::filesystem::remove_all(os::ToHostPath(path), ec);
}

}  // namespace

std::int32_t DownloadThreadCount(unsigned hardware_threads) {
  return static_cast<std::int32_t>(std::clamp<unsigned>(hardware_threads, 1u, kMaxDownloadThreads));
}

std::size_t FilterComponents(std::vector<data::Component>& components, std::uint64_t key) {
  const auto engine_type = static_cast<std::int32_t>(key >> 32);
  const auto client_type = static_cast<std::int32_t>(key & 0xFFFFFFFFu);
  const auto before = components.size();
  std::erase_if(components, [&](const data::Component& c) {
    switch (c.type) {
      case ComponentType::kStore: return false;
      case ComponentType::kVirtualization:
      case ComponentType::kAndroidSubsystem: return engine_type != 1;
      case ComponentType::kLorvoApplet: return !(client_type == 4 || engine_type == 2);
      default: return true;
    }
  });
  return before - components.size();
}

bool TransferLibraryInitialized() { return g_transfer_library_initialized; }

Install::Install(const std::shared_ptr<IInstallNotify>& notify)
    : InstallImpl(notify), oem_table_(std::make_unique<oem::OemTable>()), downloader_(std::make_unique<teemo::Teemo>()) {
  if (!g_transfer_library_initialized) {
    g_transfer_library_initialized = true;
    curl_global_init(CURL_GLOBAL_ALL);
  }
}

// The downloader ends its transfer and waits for it before the engine goes.
Install::~Install() = default;

std::int32_t Install::Run() {
  NotifyStart();
  const auto action = static_cast<std::uint32_t>(g_global_config->install_action);
  if (action <= 1) {
    if (const std::int32_t code = DownloadStage(); code != 0) return code;
    if (g_global_config->install_action != 0 && g_global_config->install_action != 2) {
      NotifyComplete();
      return 0;
    }
  } else if (action != 2) {
    NotifyComplete();
    return 0;
  }
  if (const std::int32_t code = InstallStage(); code != 0) return code;
  NotifyComplete();
  return 0;
}

void Install::Cancel() {
  SetRunControl(RunControl::kCancelled);
  {
    std::lock_guard lock(downloader_mutex_);
    if (downloader_->state() != teemo::STOPPED) downloader_->stop();
  }
  std::unique_lock lock(transfer_mutex_);
  transfer_condition_.wait_for(lock, kTransferEndWait, [this] { return !transfer_running_; });
}

void Install::Pause() {
  ChangeRunControl(RunControl::kRun, RunControl::kPaused);
  std::lock_guard lock(downloader_mutex_);
  if (downloader_->state() == teemo::DOWNLOADING) {
    downloader_->pause();
    pause_requested_ = true;
  }
}

void Install::Resume() {
  ChangeRunControl(RunControl::kPaused, RunControl::kRun);
  std::lock_guard lock(downloader_mutex_);
  if (downloader_->state() == teemo::PAUSED) downloader_->resume();
}

// ---- Component information ----

void Install::SetComponents(std::vector<data::Component> components) {
  have_list_ = true;
  components_ = std::move(components);
  total_size_ = 0;
  for (const auto& c : components_) total_size_ += static_cast<std::uint64_t>(std::max<std::int64_t>(c.size, 0));
}

std::uint64_t Install::ChannelId() {
  return g_global_config->params.Read([](const InstallParams& p) { return p.channel_id.value_or(2000); });
}

std::optional<data::ClientUpdateInfo> Install::StoredCompInfo() {
  const auto json = oem_table_->GetClientUpdateInfoJson(ChannelId());
  if (!json) return std::nullopt;
  try {
    return json->get<data::ClientUpdateInfo>();
  } catch (const std::exception& e) {
    KLOG("stored component list unreadable, {}", e.what());
    return std::nullopt;
  }
}

// With an SDK product the list is also kept per channel, for a later
// install-only run. The service's answer wins whenever it can be had: the
// stored list only stands in when the service gives none, so a list once
// stored is refreshed by every run that reaches the service.
std::optional<data::ClientUpdateInfo> Install::FetchCompInfo() {
  if (g_global_config->sdk_product.empty()) return RequestClientUpdateInfo();
  const std::int32_t previous_code = g_global_config->exit_code;
  std::optional<data::ClientUpdateInfo> info = RequestClientUpdateInfo();
  if (!info) {
    info = StoredCompInfo();
    if (!info) return std::nullopt;
    KLOG("update service gave no component list; the one stored for channel {} is used", ChannelId());
    g_global_config->exit_code = previous_code;
  }
  oem_table_->SetClientUpdateInfoJson(ChannelId(), *info);
  return info;
}

bool Install::RequestCompInfo() {
  if (!have_list_) {
    std::optional<data::ClientUpdateInfo> info;
    if (state() == static_cast<std::int32_t>(InstallState::kRequesting)) {
      info = FetchCompInfo();
    } else if (state() == static_cast<std::int32_t>(InstallState::kInstallStart) &&
               !g_global_config->sdk_product.empty()) {
      info = StoredCompInfo();
      from_oem_ = info.has_value();
    }
    if (!info) {
      // Whatever the reason, a run without a component list has failed.
      if (g_global_config->exit_code == 0) g_global_config->exit_code = exit_code::kBadUpdateReply;
      return false;
    }
    g_global_config->params.Update([&](InstallParams& p) { p.kelvars_main_version = info->version; });
    g_global_config->SetExpId(info->exp_id && !info->exp_id->empty() ? *info->exp_id : "Empty");
    std::vector<data::Component> components = std::move(info->components);
    if (!g_global_config->full_install) {
      const auto client_type =
          g_global_config->params.Read([](const InstallParams& p) { return p.client_type.value_or(-1); });
      const std::uint64_t key =
          (static_cast<std::uint64_t>(static_cast<std::uint32_t>(g_global_config->engine_type)) << 32) |
          static_cast<std::uint32_t>(client_type);
      FilterComponents(components, key);
    }
    SetComponents(std::move(components));
  }
  // Names become folders that are removed and archives that are written:
  // a name that leaves its folder makes the list unusable.
  for (const auto& c : components_) {
    if (!IsSafeComponentName(c.name)) {
      KLOG("component name refused: \"{}\"", c.name);
      g_global_config->exit_code = exit_code::kBadUpdateReply;
      return false;
    }
  }
  return true;
}

// ---- Download stage ----

void Install::NotifyRequestStart() {
  SetState(InstallState::kRequesting);
  PublishStatus("INIT");
  download_stage_start_ns_ = SteadyNowNs();
  ReportInstallEvent("installer_request_start");
}

void Install::NotifyDownloadComplete() {
  SetState(InstallState::kDownloaded);
  PublishStatus("complete");
  ReportDownloadComplete(MillisecondsSince(download_stage_start_ns_));
}

std::int32_t Install::DownloadStage() {
  if (Cancelled()) {
    g_global_config->exit_code = exit_code::kCancelled;
    return BadExit("download fail");
  }
  NotifyRequestStart();
  if (!RequestCompInfo()) return BadExit("request compinfo fail");
  ReportInstallEvent("installer_download_start");
  KLOG("request compinfo success");
  if (g_global_config->install_action == 0 && !g_global_config->sdk_product.empty()) {
    // Asks a download-only instance of this channel to stop its download;
    // the answer does not matter, only that the query has ended.
    nlohmann::json payload = nlohmann::json::object();
    if (auto channel = g_global_config->params.Read([](const InstallParams& p) { return p.channel_id; }))
      payload["channel_id"] = *channel;
    ipc::IpcQuerier::Query(ipc::kClientInstallerDownloader, ipc::kQueryStopDownload, payload, 5000, true).wait();
  }
  if (CheckComponentCache() || Download()) {
    KLOG("download success");
    NotifyDownloadComplete();
    return 0;
  }
  return BadExit("download fail");
}

bool Install::ArchiveMatches(const data::Component& c) {
  const std::wstring path = ComponentArchivePath(c);
  const std::string md5 = ComputeFileMd5Hex(path);
  if (EqualNoCase(md5, c.md5)) return true;
  KLOG("compare md5 fail, local md5 {}, expect md5 {}", md5, c.md5);
  g_global_config->exit_code = exit_code::kMd5Mismatch;
  g_global_config->detail_code_0 = PathExists(path) ? 1 : 0;
  g_global_config->error_message = c.url;
  g_global_config->error_message_1 = md5;
  return false;
}

bool Install::CheckComponentCache() {
  bool all_present = true;
  for (const auto& c : components_) {
    const std::wstring path = ComponentArchivePath(c);
    if (!PathExists(path)) {
      all_present = false;
      continue;
    }
    const std::string md5 = ComputeFileMd5Hex(path);
    if (!EqualNoCase(md5, c.md5)) {
      RemovePath(path);
      all_present = false;
    } else {
      KLOG("{} already download md5 {}", os::WideToUtf8(os::wpath::FileName(path)), md5);
    }
  }
  return all_present;
}

bool Install::Download() {
  {
    std::lock_guard lock(downloader_mutex_);
    if (downloader_->state() == teemo::STOPPED) downloader_->set_thread_num(DownloadThreadCount(std::thread::hardware_concurrency()));
  }
  for (const auto& c : components_) {
    component_download_start_ns_ = SteadyNowNs();
    ReportInstallerStage(1, true, static_cast<std::int32_t>(c.type), 0);
    KLOG("start download {}", c.name);
    g_global_config->current_component = c.name;
    const std::wstring path = ComponentArchivePath(c);
    const auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(c.size, 0));
    if (PathExists(path)) {
      OnDownloadProgress(100.0, size, c.type);
      done_size_ += size;
      continue;
    }
    if (!DoDownload(path, c) || !ArchiveMatches(c)) return false;
    done_size_ += size;
    ReportInstallerStage(1, false, static_cast<std::int32_t>(c.type),
                         MillisecondsSince(component_download_start_ns_));
    KLOG("download success {}", c.name);
  }
  const std::string total = std::to_string(total_size_);
  PublishStatus("active", 100, total, total);
  g_global_config->current_component = std::string();
  return true;
}

bool Install::DoDownload(const std::wstring& archive_path, const data::Component& component) {
  if (WaitWhilePaused() == RunControl::kCancelled) {
    g_global_config->exit_code = exit_code::kCancelled;
    return false;
  }
  const teemo::Result result = DownloadWithRetry(archive_path, component);
  if (Cancelled() || (result == teemo::CANCELED && !last_attempt_restarted_)) {
    g_global_config->exit_code = exit_code::kCancelled;
    return false;
  }
  if (result != teemo::SUCCESSED) {
    // A code from before (the update service's fallback) is kept when the
    // fallback download succeeds.
    const std::int32_t previous_code = g_global_config->exit_code;
    const std::int32_t previous_detail = g_global_config->detail_code_0;
    g_global_config->exit_code = exit_code::kDownloadFailed;
    g_global_config->detail_code_0 = result;
    KLOG("curl download error, code: {}", static_cast<int>(result));
    RemovePath(archive_path);
    const auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(component.size, 0));
    const ComponentType type = component.type;
    HttpResponse response = WinHttpDownloadFile(
        component.url, archive_path, [this, size, type](double percent) { OnDownloadProgress(percent, size, type); });
    if (Cancelled()) {
      RemovePath(archive_path);
      g_global_config->exit_code = exit_code::kCancelled;
      return false;
    }
    if (response.http_code >= 400 || response.error != 0) {
      g_global_config->detail_code_1 = response.error;
      g_global_config->detail_code_2 = response.http_code;
      KLOG("winhttp download error, httpcode {}, errorcode {}", response.http_code, response.error);
      return false;
    }
    g_global_config->exit_code = previous_code;
    g_global_config->detail_code_0 = previous_detail;
  }
  return WaitForFileLanded({archive_path}, timings_.file_wait);
}

teemo::Result Install::DownloadWithRetry(const std::wstring& archive_path, const data::Component& component) {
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
      const double percent = total > 0 ? static_cast<double>(downloaded) * 100.0 / static_cast<double>(total) : 0.0;
      double shown = percent + bonus.load();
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
                                  [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }};
    if (watchdog.OnSpeed(speed, UserPaused(), bonus, actions)) restart = true;
  };

  for (int attempt = 1; attempt <= timings_.download_attempts; ++attempt) {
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
      future = downloader_->start(component.url, target, [&delivered](teemo::Result r) { delivered = r; },
                                  on_progress, on_speed);
    }
    future.wait();
    {
      std::lock_guard running(transfer_mutex_);
      transfer_running_ = false;
    }
    transfer_condition_.notify_all();
    result = delivered;
    KLOG("download {} times, result {}\n", attempt, static_cast<int>(result));
    last_attempt_restarted_ = restart;
    if (result == teemo::SUCCESSED || Cancelled()) break;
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
  SetState(InstallState::kDownloading);
  ProgressThrottle& throttle = timings_.throttle ? *timings_.throttle : ProcessProgressThrottle();
  if (!throttle.ShouldReport()) return;
  const double bytes = percent / 100.0 * static_cast<double>(component_size) + static_cast<double>(done_size_.load());
  double overall = total_size_ > 0 ? bytes / static_cast<double>(total_size_) * 100.0 : percent;
  overall = std::clamp(overall, 0.0, 100.0);
  PublishStatus("active", static_cast<float>(overall), std::to_string(static_cast<std::uint64_t>(bytes)),
                std::to_string(total_size_));
  InstallStateInfo info = MakeStateInfo(InstallState::kDownloading);
  info.component_type = static_cast<std::int32_t>(type);
  info.percent = overall;
  Notify(info);
}

// ---- Install stage ----

std::int32_t Install::InstallStage() {
  NotifyInstallStart();
  if (!RequestCompInfo()) return BadExit("request compinfo fail");
  if (!SetPreRegistry()) return BadExit("set pre registery fail");
  KLOG("set pre registery success");
  if (!ReleaseUnzipTool(unzip_tool_path(), timings_.file_wait)) return BadExit("release 7za fail");
  if (!InstallComps()) return BadExit("install comps fail");
  KLOG("install comps success");
  if (!SetPostRegistry(components_)) return BadExit("set post registery fail");
  KLOG("set post registery success");
  SetUninstallRegistry();
  SetAutoStartSwitch();
  if (from_oem_) oem_table_->DeleteClientUpdateInfo(ChannelId());
  OemPartnerCounter::Instance().Count("vxq");
  NotifyInstallEnd();
  return 0;
}

bool Install::InstallComps() {
  const std::uint64_t count = components_.size();
  for (std::uint64_t i = 0; i < count; ++i) {
    const data::Component& c = components_[i];
    const auto type = static_cast<std::int32_t>(c.type);
    if (Cancelled()) {
      g_global_config->exit_code = exit_code::kCancelled;
      return false;
    }
    g_global_config->current_component = c.name;
    component_install_start_ns_ = SteadyNowNs();
    ReportInstallerStage(3, true, type, 0);
    const std::wstring folder = ComponentFolder(c);
    NotifyInstalling(i, type);
    KLOG("start install {}", c.name);
    // Archives of an install-only run were not verified by this run.
    if (from_oem_ && !ArchiveMatches(c)) return false;
    if (!UnzipComponent(c, folder, unzip_tool_path())) {
      if (c.type == ComponentType::kVirtualization) ReportEngineInstallFailed("extract error");
      return false;
    }
    KLOG("extract file success");
    if (!CheckComponentIntegrity(c, folder, timings_.file_wait)) {
      if (c.type == ComponentType::kVirtualization) ReportEngineInstallFailed("check integrity error");
      return false;
    }
    SetupWait wait = timings_.setup;
    wait.cancelled = [this] { return Cancelled(); };
    if (!ExecuteSetup(folder, wait)) {
      if (c.type == ComponentType::kVirtualization) ReportEngineInstallFailed("execute setup error");
      return false;
    }
    KLOG("execute setup success");
    if (c.type == ComponentType::kVirtualization) ReportInstallEvent("engine_installed");
    ReportInstallerStage(3, false, type, MillisecondsSince(component_install_start_ns_));
    if (g_global_config->install_ui == 1) RemovePath(ComponentArchivePath(c));
    KLOG("install success {}", c.name);
  }
  g_global_config->current_component = std::string();
  return true;
}

// ---- Repair engine and start-up services ----

Reinstall::Reinstall(const std::shared_ptr<IInstallNotify>& notify) : InstallImpl(notify) {}

std::int32_t Reinstall::Run() {
  NotifyStart();
  KLOG("Reinstall: component install is not available yet; no component is fetched, downloaded or installed");
  g_global_config->exit_code = exit_code::kUpdateServiceUnreachable;
  return BadExit("request compinfo fail");
}

std::string InstallerInstanceMutexName(std::uint64_t channel_id, std::int32_t install_action) {
  if (install_action == 1) return fmt::format("{}-{}", kInstallerName, channel_id);
  return kInstallerName;
}

bool InstallerInstanceMutexGlobal(std::int32_t install_action, bool elevated) {
  return install_action == 1 ? elevated : true;
}

bool IsInstallerInstanceRunning(std::uint64_t channel_id, std::int32_t install_action, bool elevated) {
  return HoldNamedMutex(InstallerInstanceMutexName(channel_id, install_action),
                        InstallerInstanceMutexGlobal(install_action, elevated));
}

std::wstring UnzipToolPath() { return os::wpath::Join(MultiInst::Instance().GetInstallerTempDir(2), L"7za.dll"); }
