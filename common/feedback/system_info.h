// The machine described for the diagnosis log: nine labelled rows (system,
// processor, board, memory, display adapters, OpenGL version, the store's
// version and folder, the performance setting), and the CPU share and
// private memory of one process.
//
// Sources on this machine: the Windows version of the machine's version
// table (os/probes) with DisplayVersion/ReleaseId of its registry; the
// processor's and board's names from /proc/cpuinfo (or CPUID) and DMI; the
// display adapters from /sys/bus/pci (see os/probes/display_adapters.h);
// process times and private memory from /proc.
//
// Threads: any thread. The per-process CPU samplers are shared under one
// mutex; a measurement may wait up to three times 250 ms.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "os/base/handle.h"

using SystemInfoRows = std::vector<std::pair<std::wstring, std::wstring>>;

struct DisplayAdapterInfo {
  std::int32_t vendor = 0;  // 3 NVIDIA, 2 AMD, 1 Intel, 4 Qualcomm, 0 other
  std::wstring description;
  std::wstring driverDate;
  std::wstring driverVersion;
  std::wstring deviceId;  // the 4 hex digits after "DEV_"
  std::wstring vendorId;  // the 4 hex digits after "VEN_"
};

SystemInfoRows CollectDiagnosisSystemInfo();
std::wstring GetOsDescription();
std::wstring GetGpuListText();
std::vector<DisplayAdapterInfo> EnumerateDisplayAdapters();
// The adapter's vendor code and ids from its hardware id.
DisplayAdapterInfo ClassifyHardwareId(const std::wstring& hardware_id);
std::wstring GetPerformanceModeText();
// "{}GB（可用）/ {}GB（总内存）" of available (rounded down) and total
// (rounded up) GiB; empty when the total is 0.
std::wstring FormatMemoryText(std::uint64_t available_bytes, std::uint64_t total_bytes);
// The Windows product text of a version ("Microsoft Windows 11 64位 23H2").
std::wstring OsDescriptionOf(std::uint32_t major, std::uint32_t minor, std::uint32_t build, std::uint16_t architecture,
                             const std::wstring& display_version, const std::wstring& release_id);

// The process's CPU share in percent; 0xFFFFFFFF when none was measured.
std::uint32_t GetProcessCpuPercent(std::uint32_t process_id);
// Private memory in KiB.
std::uint64_t GetProcessPrivateKB(os::HANDLE process);
