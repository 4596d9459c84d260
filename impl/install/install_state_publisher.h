// The install-state message 80001: built by the engine for every status it
// publishes, kept in "install_states.db" as one of two coarse states and
// sent to the platform's SDK process (20001) on the elevated and then on the
// normal channel.
//
// Runs on the install thread and on the downloader's progress thread; every
// call builds its own record and its own database connection. Neither a
// database nor a send failure reaches the caller: the run never depends on
// them, and database failures are logged.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "impl/install/ipc_messages.h"

// Builds the message: pkgname "com.pcvxqsdk.install.<source>" when the
// template flag is set, else the package id; percent "" for exactly 0, else
// printed with six decimals ("33.333332"); installing_market true,
// notify_source 2, source and recommend_id as given. Then publishes it.
void SendInstallStateToSdk(std::string_view status, bool template_flag, const std::string& source,
                           const std::string& package_id, const std::string& recommend_id, float percent,
                           const std::string& completed, const std::string& total);

// Stores the coarse copy (when there is one) and sends the message itself.
void PublishAppInstallState(const InstallerStateMessage& message);

// The copy kept in the database, or nothing:
//   "Installed", "paused"                                   as they are
//   "NeedUpdate", "BeginLaunch", "CompleteLaunch", "LaunchError"   -> "Installed"
//   "BeginInstall", "InstallError", "Installing", "BeginUninstall",
//   "UnInstalling", "UnInstallError", "active", "error", "complete" -> "paused"
//   anything else ("INIT", "removed", ...)                   nothing stored
// Exact, case-sensitive comparison. A failed install is stored as "paused":
// the table's readers know only these two coarse states; the failure itself
// travels in the 80001 message.
std::optional<InstallerStateMessage> ToStoredInstallState(const InstallerStateMessage& message);

// The percent text of the message: "" for 0, else "%f".
std::string InstallPercentText(float percent);
