/*
 * Reads and writes INI-style files, loading the whole file as lines on every call. ReadLines maps
 * the Windows path to the host, converts ANSI bytes to wide text and splits lines. SectionOf and
 * KeyOf classify each line for Lookup, which returns the first matching key in any matching
 * section. The Get functions wrap Lookup with defaults, truncation and number parsing, and the A
 * forms convert and reuse the wide path. WritePrivateProfileStringW edits the line list in memory
 * and writes it back whole through WriteFileAtomically.
 */
#include "os/file/profile.h"

#include <cwctype>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "os/base/machine.h"
#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"

namespace os {
namespace {

std::wstring_view Trim(std::wstring_view s) {
  while (!s.empty() && std::iswspace(s.front())) s.remove_prefix(1);
  while (!s.empty() && std::iswspace(s.back())) s.remove_suffix(1);
  return s;
}

std::vector<std::wstring> ReadLines(std::wstring_view file) {
  std::vector<std::wstring> lines;
  // An empty name or a file that cannot be opened reads as no lines, which callers treat as a
  // missing file.
  if (file.empty()) return lines;
  std::ifstream in(ToHostPath(file), std::ios::binary);
  if (!in) return lines;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::wstringstream text(AnsiToWide(bytes.str()));
  std::wstring line;
  while (std::getline(text, line)) {
    // Only LF splits lines and a CR before it is dropped, so CR LF and LF files read the same.
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The section's name when the line opens one.
std::optional<std::wstring_view> SectionOf(std::wstring_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != L'[') return std::nullopt;
  // Without ']' the rest of the line is the name, so "[abc" names "abc"; text after ']' is
  // ignored.
  const auto close = line.find(L']');
  return Trim(line.substr(1, close == std::wstring_view::npos ? std::wstring_view::npos : close - 1));
}

// The key of a "key=value" line; nothing for comments and other lines.
std::optional<std::wstring_view> KeyOf(std::wstring_view line) {
  const auto eq = line.find(L'=');
  // A ';' comment is found by its first non-space character and is skipped even when it holds '='.
  if (eq == std::wstring_view::npos || Trim(line).starts_with(L';')) return std::nullopt;
  return Trim(line.substr(0, eq));
}

std::optional<std::wstring> Lookup(std::wstring_view section, std::wstring_view key, std::wstring_view file) {
  bool inside = false;
  for (const std::wstring& line : ReadLines(file)) {
    if (auto name = SectionOf(line)) {
      // Every header resets inside, so a section that appears twice is searched in both places and
      // the earlier key wins.
      inside = EqualsNoCase(*name, Trim(section));
      continue;
    }
    if (!inside) continue;
    const auto k = KeyOf(line);
    if (!k || !EqualsNoCase(*k, Trim(key))) continue;
    // The value is everything after the first '=', so "a=b=c" gives "b=c".
    std::wstring_view value = Trim(std::wstring_view(line).substr(line.find(L'=') + 1));
    // Only a matching pair is removed: 'x' gives x, but a value opened with ' and closed with "
    // keeps both quotes.
    if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    return std::wstring(value);
  }
  return std::nullopt;
}

// Stops at the first non-digit, so "12ab" gives 12 and a lone "-" gives 0.
int LeadingNumber(std::wstring_view text) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == L'-' || text.front() == L'+')) {
    negative = text.front() == L'-';
    text.remove_prefix(1);
  }
  long long n = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') break;
    n = n * 10 + (c - L'0');
    if (n > 0x7FFFFFFFLL) break;
  }
  return static_cast<int>(negative ? -n : n);
}

}  // namespace

std::wstring GetPrivateProfileStringW(std::wstring_view section, std::wstring_view key, std::wstring_view default_value,
                                      DWORD size, std::wstring_view file) {
  // size counts a terminating null, so at most size - 1 characters remain: size 4 turns "hello"
  // into "hel".
  if (size == 0) return {};
  std::wstring value = Lookup(section, key, file).value_or(std::wstring(default_value));
  if (value.size() > size - 1) value.resize(size - 1);
  return value;
}

std::string GetPrivateProfileStringA(std::string_view section, std::string_view key, std::string_view default_value,
                                     DWORD size, std::string_view file) {
  if (size == 0) return {};
  // The A form converts in and out and reuses the wide lookup, so both forms parse files the same
  // way.
  std::string value =
      WideToAnsi(Lookup(AnsiToWide(section), AnsiToWide(key), AnsiToWide(file)).value_or(AnsiToWide(default_value)));
  if (value.size() > size - 1) value.resize(size - 1);
  return value;
}

int GetPrivateProfileIntW(std::wstring_view section, std::wstring_view key, int default_value, std::wstring_view file) {
  const auto value = Lookup(section, key, file);
  return value ? LeadingNumber(*value) : default_value;
}

int GetPrivateProfileIntA(std::string_view section, std::string_view key, int default_value, std::string_view file) {
  return GetPrivateProfileIntW(AnsiToWide(section), AnsiToWide(key), default_value, AnsiToWide(file));
}

bool WritePrivateProfileStringW(std::wstring_view section, std::wstring_view key, std::wstring_view value,
                                std::wstring_view file) {
  const std::filesystem::path host = ToHostPath(file);
  // An empty name, or one that maps to no host path, fails before anything is read.
  if (file.empty() || host.empty()) return false;
  std::vector<std::wstring> lines = ReadLines(file);
  // The key is trimmed; the value is written as given.
  const std::wstring entry = std::wstring(Trim(key)) + L"=" + std::wstring(value);
  bool inside = false, found_section = false, done = false;
  // Tracks the line after the section's last non-blank line, so a new key lands before trailing
  // blank lines.
  std::size_t insert_at = lines.size();
  for (std::size_t i = 0; i < lines.size() && !done; ++i) {
    if (auto name = SectionOf(lines[i])) {
      if (inside) break;  // end of our section: add the key there
      inside = EqualsNoCase(*name, Trim(section));
      if (inside) {
        found_section = true;
        insert_at = i + 1;
      }
      continue;
    }
    if (!inside) continue;
    const auto k = KeyOf(lines[i]);
    if (k && EqualsNoCase(*k, Trim(key))) {
      lines[i] = entry;
      done = true;
    } else if (!Trim(lines[i]).empty()) {
      insert_at = i + 1;
    }
  }
  if (!done && found_section) {
    // Inserting inside the section leaves the rest of the file in order.
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert_at), entry);
  } else if (!done) {
    // A missing section is appended with its trimmed name; a missing file reads as no lines, so it
    // gets only these two lines.
    lines.push_back(L"[" + std::wstring(Trim(section)) + L"]");
    lines.push_back(entry);
  }
  std::wstring text;
  // Every line is rejoined with CR LF before the whole text is written.
  for (const std::wstring& line : lines) text += line + L"\r\n";
  return WriteFileAtomically(host, WideToAnsi(text));
}

}  // namespace os
