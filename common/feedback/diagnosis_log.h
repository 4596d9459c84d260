// "diagnosis.log", the first file of a diagnosis archive: the processor,
// the Windows version, the display adapters, the platform's versions, the
// device id and channel, the machine's description (system_info.h), the CPU
// share and private memory of the platform's processes and the machine's
// CPU usage since the previous diagnosis of the process (since boot for
// the first).
//
// The file is UTF-8 (the labels are Chinese and must survive whatever code
// page a reader's machine has), lines end in CR LF, and each line is
// written through at once, so a diagnosis cut short keeps what it had.
//
// Threads: runs on the diagnosis thread; the previous system times are
// process-wide under a mutex.
#pragma once
#include <cstdint>
#include <string>

// Writes "diagnosis.log" into the folder, which must exist.
void WriteDiagnosisLog(const std::wstring& folder);

// The machine's CPU usage in percent since the previous call (since boot
// for the first); -1 when the times cannot be read. Times that did not
// advance count as 0 % (nothing was measured), not as full use.
std::int32_t SampleSystemCpuUsage();
// The computation itself, on two samples of (idle, kernel + user).
std::int32_t SystemCpuUsageOf(std::uint64_t idle_delta, std::uint64_t total_delta);
