// Filling the environment record. The hardware part (processor, memory,
// architecture, locale, system version, largest free drive, device id) is
// gathered once per process and copied into every record; the platform part
// (versions, client type, channel, virtualisation state, region, store
// state) is read afresh at every call.
//
// Not gathered yet, left at the record's defaults: the graphics adapter, the
// device-identity SDK's id ("dravi"), the pre-download switch and the
// install folder's creation time.
//
// Threads: any thread may call it; the first call gathers the hardware part
// once and racing callers wait for it. Needs MultiInst::Init.
#pragma once
#include <cstdint>

#include "common/env_info/env_info.h"

EnvInfo& CollectEnvInfo(EnvInfo& info);

// Installed memory in whole GiB: the installed kilobytes shifted right by
// 20 when known and not 0, else the total physical bytes divided by 2^30
// rounded up.
std::int32_t PhysicalMemoryGiB();
