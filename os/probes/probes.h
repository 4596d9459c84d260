// What the machine says about itself: the processor (CPUID, features,
// architecture, counts), the Windows version, the base board and
// the memory. (Locale queries: os/base/locale.h.)
//
// CPUID is the real instruction unless a test installs a register source.
// Memory and processors come from the host (/proc, /sys). What Linux cannot
// answer comes from the machine's configuration file <root>/system.json:
//   {
//     "windows": {"major": 10, "minor": 0, "build": 19045},   (default)
//     "board_manufacturer": "Some Maker",       (default: /sys/class/dmi/id/board_vendor)
//     "virt_firmware_enabled": true,            (default: the CPU's vmx/svm flag in /proc/cpuinfo)
//     "slat": true,                              (default: the ept/npt flag in /proc/cpuinfo)
//     "installed_memory_kb": 16777216            (default: the online memory blocks of /sys)
//   }
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "os/base/error.h"

namespace os {

struct CpuidRegisters {
  std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};
using CpuidSource = std::function<CpuidRegisters(std::uint32_t leaf, std::uint32_t subleaf)>;

// CPUID of a leaf and sub-leaf (__cpuidex); all zero on a processor without
// the instruction.
CpuidRegisters Cpuid(std::uint32_t leaf, std::uint32_t subleaf = 0);
// Replaces the instruction for this process (tests); an empty source goes
// back to the real instruction.
void SetCpuidSourceForTesting(CpuidSource source);

// Processor features (IsProcessorFeaturePresent).
inline constexpr DWORD PF_SECOND_LEVEL_ADDRESS_TRANSLATION = 20;
inline constexpr DWORD PF_VIRT_FIRMWARE_ENABLED = 21;
bool IsProcessorFeaturePresent(DWORD feature);

// Processor architectures of SYSTEM_INFO.
inline constexpr std::uint16_t PROCESSOR_ARCHITECTURE_INTEL = 0;
inline constexpr std::uint16_t PROCESSOR_ARCHITECTURE_ARM = 5;
inline constexpr std::uint16_t PROCESSOR_ARCHITECTURE_IA64 = 6;
inline constexpr std::uint16_t PROCESSOR_ARCHITECTURE_AMD64 = 9;
inline constexpr std::uint16_t PROCESSOR_ARCHITECTURE_ARM64 = 12;
inline constexpr std::uint16_t PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;

struct SYSTEM_INFO {
  std::uint16_t wProcessorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
  DWORD dwPageSize = 0;
  DWORD dwNumberOfProcessors = 0;
};
void GetNativeSystemInfo(SYSTEM_INFO* info);
void GetSystemInfo(SYSTEM_INFO* info);
// Processors the process may run on now (GetActiveProcessorCount).
DWORD GetActiveProcessorCount();

// The Windows version of the machine (RtlGetNtVersionNumbers): the build
// carries 0xF0000000 in its upper bits, as Windows reports it.
void RtlGetNtVersionNumbers(DWORD* major, DWORD* minor, DWORD* build);

// The base board's manufacturer; empty when unknown.
std::string GetBoardManufacturer();

struct MEMORYSTATUSEX {
  DWORD dwLength = 64;
  DWORD dwMemoryLoad = 0;
  std::uint64_t ullTotalPhys = 0;
  std::uint64_t ullAvailPhys = 0;
  std::uint64_t ullTotalPageFile = 0;
  std::uint64_t ullAvailPageFile = 0;
  std::uint64_t ullTotalVirtual = 0;
  std::uint64_t ullAvailVirtual = 0;
};
// From /proc/meminfo. False when it cannot be read.
bool GlobalMemoryStatusEx(MEMORYSTATUSEX* status);
// Installed memory in KiB; false when unknown.
bool GetPhysicallyInstalledSystemMemory(std::uint64_t* kilobytes);

}  // namespace os
