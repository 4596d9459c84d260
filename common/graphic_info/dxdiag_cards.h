// The display cards of a dxdiag text dump ("dxdiag /t <file>").
#pragma once
#include <string>
#include <vector>

struct DisplayCardInfo {
  std::string name;
  std::string manufacturer;
  std::string driver_version;
  std::string driver_date;
};

// The cards of the dump's "Display Devices" section, in order. Values keep
// the blank after the colon; the date is cut before its first comma. Each
// card starts empty: a card without a line has that value empty, never the
// previous card's.
std::vector<DisplayCardInfo> ParseDxdiagDump(const std::string& text);
// "<program name with .exe replaced by _>dxdiag.log".
std::wstring MakeDxdiagLogName(const std::wstring& program_name);
// Runs dxdiag into the installer's temporary folder and parses its dump;
// empty when dxdiag fails or the dump cannot be read. The dump stays.
std::vector<DisplayCardInfo> ReadDxdiagCards();
