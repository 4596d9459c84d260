// The process's start-up and shut-down: the entry function, Initialize and
// Uninitialize, and the small start-up steps they use.
#pragma once
#include <string>

#include "os/gui/types.h"
#include "os/kernel/resources.h"

// The process entry; only the instance is used. Returns the exit code kept
// in GlobalConfig when start-up succeeded, else 0.
int wWinMain(os::HMODULE instance, os::HMODULE previous_instance, const wchar_t* command_line, int show_command);

// Start-up: true when the front end may run; false when the process is to
// end at once (self-update handed over, or another installer runs).
bool Initialize(os::HMODULE instance);
// Shut-down: the same steps whatever point Initialize reached. Once.
void Uninitialize();

// Writes "svid" under the product's "Env" key, HKLM then HKCU.
void WriteSvidToRegistry(const std::string& device_id);
// Reports "env_status" with the virtualization and board probes.
void ReportEnvStatus(const std::string& source);
// Body of the environment-report thread.
void EnvStatusThreadMain();
// Starts the environment-report thread; shut-down waits for it before the
// reporter stops (at most the board probe's own command time limit).
void StartEnvStatusThread();
// Waits for the environment-report thread when one was started.
void JoinEnvStatusThread();
// Removes the "install-resources" working folder with everything in it.
void RemoveInstallResourcesDir();
// Shows a window and moves it to the front.
void BringWindowToFront(os::HWND window);
// Whether this start shows a window: not silent, and for the main window
// something to install (an installed platform that needs no repair
// completes without one).
bool ShowsMainWindow();
