/*
 * Case rules and substring tests used to read GPU vendor and card text from OpenGL strings and
 * dxdiag dumps.
 */
#include "common/graphic_info/gpu_vendor.h"

#include <algorithm>

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return text;
}

}  // namespace

bool ContainsNoCase(const std::string& text, const std::string& part) {
  return Lower(text).find(Lower(part)) != std::string::npos;
}

std::string ClassifyGpuVendor(const std::string& vendor, const std::string& renderer) {
  const std::string text = vendor + " " + renderer;
  auto has = [&text](const char* part) { return text.find(part) != std::string::npos; };
  if (has("NVIDIA")) return "NVIDIA";
  // The order decides ties: text naming both AMD and Intel gives "AMD". Any upper-case "ATI"
  // inside a word also counts.
  if (has("AMD") || has("ATI") || has("Radeon")) return "AMD";
  if (has("Intel")) return "Intel";
  if (has("Qualcomm")) return "Qualcomm";
  if (ContainsNoCase(text, "Microsoft")) return "Microsoft";
  return "UNKNOWN";
}

std::wstring ReplaceAllW(std::wstring text, const std::wstring& what, const std::wstring& with) {
  if (what.empty()) return text;
  // The search resumes after the inserted text, so a replacement containing what is not replaced
  // again. For example "a.exe.exe" with ".exe"→"_" gives "a__".
  for (std::size_t pos = text.find(what); pos != std::wstring::npos; pos = text.find(what, pos + with.size())) {
    text.replace(pos, what.size(), with);
  }
  return text;
}
