// Text rules of the graphics probes.
#pragma once
#include <string>

// "NVIDIA", "AMD", "Intel", "Qualcomm", "Microsoft" or "UNKNOWN" from the
// OpenGL vendor and renderer. The brand names are matched with their case;
// Microsoft (its software renderer) in any case.
std::string ClassifyGpuVendor(const std::string& vendor, const std::string& renderer);
// part occurs in text, both lower-cased (ASCII); an empty part always does.
bool ContainsNoCase(const std::string& text, const std::string& part);
// Every occurrence of what replaced by with, left to right, resuming after
// the inserted text.
std::wstring ReplaceAllW(std::wstring text, const std::wstring& what, const std::wstring& with);
