// The store's switches in the registry and the virtualization state value,
// under the product's keys (MultiInst):
// - "AppStoreAutoStartSwitch": REG_QWORD under the store settings key in
//   HKLM, 1 when the store starts with the system. Runs of earlier versions
//   wrote it as a REG_DWORD under the product key's "Settings"; the reader
//   still takes that one when the new value is absent, and the writer
//   removes it.
// - "PreDownloadSwitch": REG_QWORD under the store settings key in HKCU;
//   absent (or of another type) it is the user-setting defaults table's
//   value (1).
// - "VtState": REG_QWORD under the product key in HKLM, written by the
//   virtualization probes (-1 unknown, 0, 1; sign-extended).
#pragma once
#include <cstdint>
#include <optional>

// Writes "AppStoreAutoStartSwitch" (sign-extended) and removes the old
// DWORD form. A failed write is not reported.
void SetAppStoreAutoStartSwitch(std::int32_t on);
// The stored switch: the new value, else the old DWORD form, else none.
std::optional<std::int64_t> ReadAppStoreAutoStartSwitch();

// "PreDownloadSwitch" or its default, as a 32-bit number.
std::int32_t ReadPreDownloadSwitch();

// Writes "VtState"; true when the write succeeded.
bool WriteVtState(std::int32_t state);
