// The hardware-virtualization state on Windows 7, where neither the
// processor flags nor the firmware flag can be read by a program: a small
// kernel driver ("cpuinfo_signed.sys" in the platform component's folder)
// is loaded as the demand-start service "GET_VT", asked through its device
// "\\.\InfoDriver" (control code 0x222000, input 0x000FF998; answer 0x2000
// enabled, 0x1000 not), and unloaded again.
//
// The check runs once per process: its result (-1 unknown, 0, 1) is kept
// and written as "VtState". The "GET_VT" service is removed on every path
// once it was created or opened, so a failing start or device leaves no
// service behind. SeDebugPrivilege is enabled for the check and disabled
// after it.
//
// Threads: any thread; concurrent callers wait for the one check.
#pragma once
#include <cstdint>

// -1, 0 or 1.
std::int32_t CheckVtByDriver();
