// The probes that need outside programs or drivers: the OpenGL probe (the
// platform's "RorivizEdarozore.exe" measures the OpenGL identity of the
// high-performance GPU and leaves it in the graphics cache), the NVIDIA
// driver profile it gets first, and the OpenGL demo check of the
// platform's "opengl_checker.exe" (its exit code kept as REG_QWORD
// "OpenglDemoResult" under the product's Env key in HKEY_LOCAL_MACHINE).
//
// Only a result the checker itself gave is kept: a start that failed
// leaves nothing stored, so a later process tries again. Neither program is
// started while a copy of it runs already (in any process of the machine).
//
// The NVIDIA driver library is looked for in the system folder
// (C:\Windows\System32\nvapi64.dll), where the driver installs it.
#pragma once
#include <cstdint>
#include <string>

class GraphicInfoDetector;

inline constexpr std::uint32_t kOpenglProbeSuccess = 1000;
// The probe's exit code 1000 as this platform's 8-bit exit statuses carry
// it (1000 & 0xFF); either counts as the probe's success.
inline constexpr std::uint32_t kOpenglProbeSuccessStatus = kOpenglProbeSuccess & 0xFF;
inline constexpr std::int32_t kOpenglDemoUnknown = -10240;
inline constexpr wchar_t kOpenglCheckerExeName[] = L"opengl_checker.exe";

// The probe beside the running program, else in the store's version
// folder; empty when neither exists.
std::wstring FindOpenglProbeExe();
// Runs the probe (un-elevated, then once through the shell when that gave
// no complete values); kOpenglProbeSuccess without a probe.
std::uint32_t RunOpenglProbe(GraphicInfoDetector& detector);
// The NVIDIA profile "<stem> Nvidia Profile" for the program; true when
// saved.
bool ApplyNvidiaProfile(const std::wstring& program_path);
// The stored demo result; kOpenglDemoUnknown (and the checker started once
// per process in the background) while none is stored.
std::int32_t GetOpenglDemoResult();
// Runs the checker unless a result is known; returns the result.
std::int32_t RunOpenglChecker();
