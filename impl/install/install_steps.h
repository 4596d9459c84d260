// The steps of the install stage: registry values before and after the
// components, the codec library, one component's unpack, check and setup,
// the uninstall entry with the URL protocol, the auto-start switch, and the
// wait for files to appear that the download step shares.
//
// Every step runs on the install thread. A step that can fail returns a
// StepResult (global_config/exit_code.h): success, or its exit code with
// the details; the stage ends the run with it. Steps whose result the stage
// does not use return nothing.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "global_config/exit_code.h"
#include "tool/client_update_fetcher/component.h"

// How often and how long WaitForFileLanded looks.
struct FileWaitTiming {
  int passes = 5;
  std::chrono::milliseconds interval{1000};
};

// How a component's Setup.exe is waited for. A setup that runs longer than
// limit, or is still running when cancelled() turns true, is ended together
// with the processes it started.
struct SetupWait {
  // Long enough for the slowest component (the Android subsystem copies
  // disk images of several GiB), short enough that a hung setup cannot hold
  // the installer for ever.
  std::chrono::milliseconds limit{std::chrono::minutes(30)};
  std::chrono::milliseconds poll{100};
  std::function<bool()> cancelled;
};

// Component names become file and folder names: the archive
// "<download directory>\<name>.7z" and the folder
// "<data root>\Component\<name>", which is removed before unpacking. A name
// is taken only when it is one plain path element: not empty, no "\" or "/",
// no ":" (drive or stream), not "." or "..", no control characters.
bool IsSafeComponentName(std::string_view name);

// "<download directory>\<name>.7z" (the name widened with the active code
// page, as the file system's default).
std::wstring ComponentArchivePath(const data::Component& component);
// "<data root>\Component\<name>".
std::wstring ComponentFolder(const data::Component& component);

// The unfinished-install mark (MultiInst::MarkInstallUnfinished), HKLM
// "InstallPath" and "DorudizAvav", HKCU "Kelvars\BrandCode" 0; each only
// when the one before succeeded. Exit code 4 on failure.
StepResult SetPreRegistry();

// The codec library (resource CUSTOM 103 of the program) written to
// unzip_tool_path and waited for. Exit code 8 with the native error and the
// path on a write failure.
StepResult ReleaseUnzipTool(const std::wstring& unzip_tool_path, const FileWaitTiming& timing = {});

// Removes whatever is at folder, then extracts the archive into it through
// the codec library; up to 3 attempts. Every failed attempt is logged; when
// all fail, exit code 5 with the last attempt's archive error. A later
// success is a success: an exit code describes the run's outcome, not a
// recovered attempt.
StepResult UnzipComponent(const data::Component& component, const std::wstring& folder,
                          const std::wstring& unzip_tool_path);

// Type 1 needs "ZeruzudEzererod.exe", "Uninstall.exe" and
// "resources/icon/apk.ico" in its folder; other types pass at once.
StepResult CheckComponentIntegrity(const data::Component& component, const std::wstring& folder,
                                   const FileWaitTiming& timing = {});

// The setup's switches, in key order; "no-create-service" (empty value) only
// when auto_start_market is 0.
std::wstring SetupCommandLine(std::int32_t auto_start_market);

// Runs folder\Setup.exe with SetupCommandLine and waits (see SetupWait).
// Exit code 3 with the setup's exit code (or the start error) on failure,
// 102 when cancelled.
StepResult ExecuteSetup(const std::wstring& folder, const SetupWait& wait);

// "ClientType" (only when needed), "ExperimentId" and the main version,
// written and read back (3 tries 500 ms apart). Exit code 4 when the version
// does not stick.
StepResult SetPostRegistry(const std::vector<data::Component>& components);

// The uninstall entry and the "Kelvars" URL protocol for the main version.
void SetUninstallRegistry();
void WriteUninstallAndProtocol(const std::wstring& version);

// "KelvarsAutoStartSwitch" under the store settings key, and the platform's
// own switch, both from auto_start_market.
void SetAutoStartSwitch();

// Success once every path exists (any kind of entry): up to timing.passes
// passes timing.interval apart and a final check. Otherwise exit code 9
// with the first missing file's name.
StepResult WaitForFileLanded(const std::vector<std::wstring>& paths, const FileWaitTiming& timing = {});
