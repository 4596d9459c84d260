#include "impl/install/install.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>

#include "common/db/oem_table.h"
#include "common/telemetry/report_events.h"
#include "global_config/exit_code.h"
#include "global_config/global_config.h"
#include "os/base/error.h"
#include "os/base/text.h"
#include "os/file/path.h"
#include "os/kernel/resources.h"
#include "os/net/network.h"
#include "platform/logger.h"
#include "platform/multi_inst.h"
#include "platform/named_mutex.h"
#include "tool/client_update_fetcher/client_update_request.h"

namespace {

constexpr char kInstallerName[] = "RuzivivEzodidori.exe";
// How long Cancel waits for the running transfer's task to end.
constexpr std::chrono::seconds kTransferEndWait{10};

}  // namespace

std::size_t FilterComponents(std::vector<data::Component>& components, std::uint64_t key) {
  const auto engine_type = static_cast<std::int32_t>(key >> 32);
  const auto client_type = static_cast<std::int32_t>(key & 0xFFFFFFFFu);
  const auto before = components.size();
  std::erase_if(components, [&](const data::Component& c) {
    switch (c.type) {
      case ComponentType::kStore:
        return false;
      case ComponentType::kVirtualization:
      case ComponentType::kAndroidSubsystem:
        return engine_type != 1;
      case ComponentType::kLorvoApplet:
        return !(client_type == 4 || engine_type == 2);
      default:
        return true;
    }
  });
  return before - components.size();
}

Install::Install(const std::shared_ptr<IInstallNotify>& notify)
    : InstallImpl(notify),
      oem_table_(std::make_unique<oem::OemTable>()),
      downloader_(std::make_unique<teemo::Teemo>()) {
  os::CurlGlobalInit();  // done already at start-up; once per process
}

// The downloader ends its transfer and waits for it before the engine goes.
Install::~Install() = default;

std::int32_t Install::Run() {
  NotifyStart();
  const auto action = static_cast<std::uint32_t>(g_global_config->options.install_action);
  if (action <= 1) {
    if (const std::int32_t code = DownloadStage(); code != 0) return code;
    if (g_global_config->options.install_action != 0 && g_global_config->options.install_action != 2) {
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
  // A transfer the stall watchdog holds paused stays paused for the user.
  const teemo::DownloadState state = downloader_->state();
  if (state == teemo::DOWNLOADING) downloader_->pause();
  if (state == teemo::DOWNLOADING || state == teemo::PAUSED) pause_requested_ = true;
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
  return g_global_config->options.params.Read([](const InstallParams& p) { return p.channel_id.value_or(2000); });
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
ClientUpdateReply Install::FetchCompInfo() {
  ClientUpdateReply reply = RequestClientUpdateInfo();
  if (g_global_config->options.sdk_product.empty()) return reply;
  if (!reply.info) {
    reply.info = StoredCompInfo();
    if (!reply.info) return reply;
    KLOG("update service gave no component list; the one stored for channel {} is used", ChannelId());
    // The run goes on: the request's failure keeps only its details.
    reply.result.exit_code = exit_code::kSuccess;
  }
  oem_table_->SetClientUpdateInfoJson(ChannelId(), *reply.info);
  return reply;
}

StepResult Install::RequestCompInfo() {
  const StepResult unusable{.exit_code = exit_code::kBadUpdateReply};
  if (!have_list_) {
    std::optional<data::ClientUpdateInfo> info;
    // Whatever the reason, a run without a component list has failed.
    StepResult failure = unusable;
    if (state() == static_cast<std::int32_t>(InstallState::kRequesting)) {
      ClientUpdateReply reply = FetchCompInfo();
      info = std::move(reply.info);
      if (info) {
        NoteRecovered(reply.result);
      } else if (!reply.result.ok()) {
        failure = reply.result;
      }
    } else if (state() == static_cast<std::int32_t>(InstallState::kInstallStart) &&
               !g_global_config->options.sdk_product.empty()) {
      info = StoredCompInfo();
      from_oem_ = info.has_value();
    }
    if (!info) return failure;
    g_global_config->options.params.Update([&](InstallParams& p) { p.kelvars_main_version = info->version; });
    g_global_config->SetExpId(info->exp_id && !info->exp_id->empty() ? *info->exp_id : "Empty");
    std::vector<data::Component> components = std::move(info->components);
    if (!g_global_config->options.full_install) {
      const auto client_type =
          g_global_config->options.params.Read([](const InstallParams& p) { return p.client_type.value_or(-1); });
      const std::uint64_t key =
          (static_cast<std::uint64_t>(static_cast<std::uint32_t>(g_global_config->options.engine_type)) << 32) |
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
      return unusable;
    }
  }
  return {};
}

// ---- Repair engine and start-up services ----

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
