// Filling the environment record. The hardware part (processor, memory,
// architecture, locale, system version, largest free drive, graphics model
// and vendor, device id) is gathered once per process and copied into every
// record; the platform part (versions, client type, channel, virtualisation
// state, region, device-identity id, pre-download switch, store state,
// install and launch times) is read afresh at every call.
//
// Threads: any thread may call it; the first call gathers the hardware part
// once (it may wait for the graphics probe) and racing callers wait for it.
// Needs MultiInst::Init.
#pragma once
#include <cstdint>
#include <optional>

#include "common/env_info/env_info.h"
#include "os/file/file.h"

EnvInfo& CollectEnvInfo(EnvInfo& info);

// Installed memory in whole GiB: the installed kilobytes shifted right by
// 20 when known and not 0, else the total physical bytes divided by 2^30
// rounded up.
std::int32_t PhysicalMemoryGiB();
// The same rule on given answers (absent: the query failed); 0 when
// neither gives a value.
std::int32_t MemoryGiB(std::optional<std::uint64_t> installed_kb, std::optional<std::uint64_t> total_bytes);

// The CPU vendor text of a vendor code: 1 "Intel", 2 "AMD", 3 "Other",
// any other "Unknown".
const char* CpuVendorName(int code);

// "vxq_install_time": the creation time of the platform's install folder in
// seconds since 1970 (UTC, no local-time step); 0 when the path is empty or
// its attributes cannot be read.
std::uint64_t InstallFolderCreationTime();
// Seconds since 1970 of a file time; 0 for a time before 1970.
std::uint64_t FileTimeToUnixSeconds(const os::FILETIME& time);
