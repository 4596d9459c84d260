// Processor, Windows-version and board probes, and the bounded command
// capture they use.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "os/base/error.h"

// How long RunCommandCaptureOutput lets a command run by default.
inline constexpr os::DWORD kCommandCaptureTimeoutMs = 30000;

// Runs a command line with standard output and error captured together;
// what it wrote, read in chunks of up to 1023 bytes each cut at its first
// NUL byte. Empty when the command cannot be started. A command still
// running at the time limit is ended; what it wrote until then is returned.
std::string RunCommandCaptureOutput(std::string_view command_line, os::DWORD timeout_ms = kCommandCaptureTimeoutMs);

// Runs "wmic BaseBoard get Manufacturer" and keeps what it prints, without
// carriage returns, line feeds, blanks and the word "Manufacturer", as the
// process-wide manufacturer text; returns it.
std::string GetBaseBoardManufacturer();
// The manufacturer text the last GetBaseBoardManufacturer kept (empty before).
std::string BaseBoardManufacturer();

// CPU vendor codes.
inline constexpr int kCpuVendorNone = 0;  // CPUID leaf 0 reports no leaf 1
inline constexpr int kCpuVendorIntel = 1;
inline constexpr int kCpuVendorAmd = 2;
inline constexpr int kCpuVendorOther = 3;

// The brand text of leaves 0x80000002..4 (leading blanks kept; brand is left
// alone when the first byte is NUL) and the vendor code of leaf 0.
void GetCpuBrandAndVendor(int* vendor, std::string* brand);

// "major.minor.build" with the build's low 16 bits; empty on failure.
std::string GetNtVersionNumbers();
// True when the machine's Windows version is 6.1.
bool IsWindows7();
// "x86", "x64", "ARM", "ARM64", "IA64" or "Unknown".
std::string GetProcessorArchitectureName();
std::string ProcessorArchitectureName(std::uint16_t architecture);

// VMX (Intel) or SVM (AMD) support: 1 or 0; -1 for another vendor. Computed
// once per process.
int IsCpuVirtualizationSupported();
// 1 when a Hyper-V hypervisor runs (root partition with the hypervisor
// interface "Hv#1"); computed once per process.
int DetectHyperV();
// 1 with Hyper-V; else -1/0 from IsCpuVirtualizationSupported, and 1 only
// when the firmware has virtualization enabled.
int GetVtState();

// The uncached computations behind the three above (tests run them against
// an injected CPUID).
int ComputeCpuVirtualizationSupport();
int ComputeHyperV();
int VtStateOf(int hyperv, int virtualization_supported, bool firmware_enabled);
