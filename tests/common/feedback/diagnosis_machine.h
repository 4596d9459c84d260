// A machine for the diagnosis tests: its Windows version, display adapters,
// board, processor brand (CPUID), platform versions, graphics cache and the
// codec library where the install engine leaves it; and the archive lister.
#pragma once
#include <string>
#include <vector>

namespace diagnosis_test {

inline constexpr char kCpuBrand[] = "Intel(R) Core(TM) i7-9700K CPU @ 3.60GHz";

// Sets the machine up (MultiInst included); the CPUID source stays until
// RestoreCpu.
void PrepareMachine();
void RestoreCpu();
// Puts the codec library where the install engine writes it.
void InstallCodecLibrary();
// The names inside a 7z archive (a Windows path), sorted.
std::vector<std::string> ListArchive(const std::wstring& archive);
// A file of the machine with content, its folder made.
void WriteMachineFile(const std::wstring& path, const std::string& content);

}  // namespace diagnosis_test
