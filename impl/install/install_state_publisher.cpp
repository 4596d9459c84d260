/*
 * Builds the installer-state message for the SDK, stores a normalised copy in the install-states
 * table and sends the message over IPC as packet 80001. Only the statuses "Installed" and "paused"
 * are ever stored: those in kKept pass through, those in kAsInstalled and kAsPaused are rewritten,
 * and any other status is sent but not stored.
 */
#include "impl/install/install_state_publisher.h"

#include <fmt/format.h>

#include <array>

#include "impl/install/install_states_db.h"
#include "ipc/packet/ipc.h"

namespace {

constexpr std::array<std::string_view, 2> kKept = {"Installed", "paused"};
constexpr std::array<std::string_view, 4> kAsInstalled = {"NeedUpdate", "BeginLaunch", "CompleteLaunch", "LaunchError"};
// E.g. "NeedUpdate" is stored as "Installed", "Installing" as "paused", and a status found in no
// list is not stored.
constexpr std::array<std::string_view, 9> kAsPaused = {"BeginInstall",   "InstallError", "Installing",
                                                       "BeginUninstall", "UnInstalling", "UnInstallError",
                                                       "active",         "error",        "complete"};

template <std::size_t N>
bool OneOf(std::string_view status, const std::array<std::string_view, N>& list) {
  for (std::string_view s : list)
    if (s == status) return true;
  return false;
}

}  // namespace

std::string InstallPercentText(float percent) { return percent == 0 ? std::string() : fmt::format("{:f}", percent); }

void SendInstallStateToSdk(std::string_view status, bool template_flag, const std::string& source,
                           const std::string& package_id, const std::string& recommend_id, float percent,
                           const std::string& completed, const std::string& total) {
  InstallerStateMessage message;
  // With template_flag set, the package name comes from source, so source "abc" gives
  // "com.pcvxqsdk.install.abc"; otherwise it is package_id.
  message.pkgname = template_flag ? fmt::format("com.pcvxqsdk.install.{}", source) : package_id;
  message.status = status;
  message.completed_length = completed;
  message.total_length = total;
  message.percent = InstallPercentText(percent);
  message.installing_market = true;
  message.notify_source = 2;
  message.source = source;
  message.recommend_id = recommend_id;
  PublishAppInstallState(message);
}

std::optional<InstallerStateMessage> ToStoredInstallState(const InstallerStateMessage& message) {
  InstallerStateMessage stored = message;
  if (OneOf(message.status, kKept)) return stored;
  if (OneOf(message.status, kAsInstalled)) {
    stored.status = "Installed";
    return stored;
  }
  if (OneOf(message.status, kAsPaused)) {
    stored.status = "paused";
    return stored;
  }
  return std::nullopt;
}

void PublishAppInstallState(const InstallerStateMessage& message) {
  // A row that cannot be stored is logged; the run goes on without it.
  if (auto stored = ToStoredInstallState(message)) StoreInstallState(*stored);
  auto packet = std::make_shared<ipc::IpcPacket>(ipc::IpcContext::Instance().own_client_type(), ipc::kClientPcvxqSdk,
                                                 80001, nlohmann::json(message), false);
  // The same packet goes out twice, once with each value of SendPacket's second argument.
  ipc::SendPacket(packet, true);
  ipc::SendPacket(packet, false);
}
