// The installer's analytics start-up: the analytics client's configuration,
// the stable common parameters, the report-time getters, the reporter's
// initialisation, and once per process a detached probe thread that records
// the machine's Hyper-V and hardware-virtualization state in the registry
// ("HyperVState", "VtState", REG_QWORD under the product key in HKLM; read
// back by the getters and the environment record) and then refreshes the
// graphics information.
//
// Threads: InitAnalytics runs once, on the main thread, at start-up. The
// probe thread runs beside the rest of the process and ends by itself;
// events reported before it wrote carry the previous run's values.
#pragma once
#include "report/pellix/pellix_config.h"

// The analytics client's app key.
inline constexpr char kInstallerAppKey[] = "7QZK4TRMW2XPLC9D";

// Configuration, stable parameters, getters, the reporter's Init with the
// analytics client, and the probe thread (once per process).
void InitAnalytics();

// Sets the app key, the debug flag (REG_QWORD "DEV_enable_pellix_debug"
// under the product key in HKLM equal to 1; any other type or number is
// not debug) and the request database's folder (the data folder's "db");
// the other fields keep their values.
void FillPellixConfig(PellixConfig& config);

// The probe thread's body: on systems after Windows 7, "HyperVState" and
// "VtState"; then the graphics refresh.
void ProbeVirtualizationState();

// Starts ProbeVirtualizationState on a thread of its own unless this process
// did already; true when this call started it. The process joins the thread
// when it exits (a probe that has not begun its work by then skips it).
bool StartVirtualizationProbeOnce();
