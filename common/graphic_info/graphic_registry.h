// The graphics cache in the registry, shared by every program of the
// platform: <product key>\Env\GraphicInfo\<tool>, tool "dxdiag.exe" for the
// display cards and "RorivizEdarozore.exe" for the OpenGL values. Writes go
// to HKEY_CURRENT_USER, then HKEY_LOCAL_MACHINE; reads take
// HKEY_CURRENT_USER and fall back to HKEY_LOCAL_MACHINE when that gives
// empty text or 0. Texts are UTF-8 in memory.
#pragma once
#include <cstdint>
#include <string>

inline constexpr wchar_t kOpenglProbeExeName[] = L"RorivizEdarozore.exe";
inline constexpr wchar_t kDxdiagToolName[] = L"dxdiag.exe";

// The key of a tool: dxdiag set gives "dxdiag.exe", else the probe's.
std::wstring GraphicInfoKey(bool dxdiag);
void GraphicRegWriteString(const std::wstring& name, bool dxdiag, const std::string& value);
void GraphicRegWriteQword(const std::wstring& name, bool dxdiag, std::uint64_t value);
std::string GraphicRegReadString(const std::wstring& name, bool dxdiag);
std::uint64_t GraphicRegReadQword(const std::wstring& name, bool dxdiag);
