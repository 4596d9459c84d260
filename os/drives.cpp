/*
 * Maps a drive letter to its host folder. An object entry of the letter in <root>/drives.json with
 * a "host" string wins; otherwise the letter's folder under <root>/drives counts only when it
 * exists, except C:, which counts regardless and which HostDir creates. Z: is the host's "/".
 */
#include "os/drives.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "os/machine.h"

namespace fs = std::filesystem;

namespace os {
namespace {

wchar_t Upper(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c; }

// The "host" entry of drives.json for a letter, if any.
fs::path ConfiguredHost(wchar_t letter) {
  fs::path table = MachineRoot() / "drives.json";
  std::error_code ec;
  if (!fs::exists(table, ec)) return {};
  try {
    std::ifstream in(table);
    // Parsing without exceptions turns bad JSON into a discarded value, which is no object, so the
    // drive falls back to its default folder; the catch covers anything else that throws.
    auto j = nlohmann::json::parse(in, nullptr, false);
    if (!j.is_object()) return {};
    std::string key(1, static_cast<char>(letter));
    auto it = j.find(key);
    if (it == j.end() || !it->is_object()) return {};
    auto host = it->find("host");
    if (host != it->end() && host->is_string()) return fs::path(host->get<std::string>());
  } catch (...) {
  }
  return {};
}

}  // namespace

fs::path DriveTable::HostDirIfConfigured(wchar_t letter) {
  letter = Upper(letter);
  if (letter < L'A' || letter > L'Y') return {};
  if (fs::path host = ConfiguredHost(letter); !host.empty()) return host;
  // Adding 32 lower-cases an upper-case ASCII letter: D: looks for <root>/drives/d.
  fs::path dir = MachineRoot() / "drives" / std::string(1, static_cast<char>(letter + 32));
  std::error_code ec;
  if (letter == L'C' || fs::is_directory(dir, ec)) return dir;
  return {};
}

fs::path DriveTable::HostDir(wchar_t letter) {
  letter = Upper(letter);
  if (letter == L'Z') return "/";
  fs::path dir = HostDirIfConfigured(letter);
  if (letter == L'C' && !dir.empty()) {
    std::error_code ec;
    fs::create_directories(dir, ec);
  }
  return dir;
}

}  // namespace os
