/*
 * Treats Windows-form paths as text and maps them onto the host file system. The wpath helpers are
 * purely lexical: RootLength splits off a drive or UNC root, and Parent, FileName, Normalize and
 * Equal build on it. MapHostEntry normalises a path and resolves its drive letter through
 * DriveTable. It then finds the host entry in up to three steps: the path exactly as asked, the
 * folder's name index for the last element, and a case-blind match of every element. FromHostPath
 * goes the other way, matching configured drive folders A to Y and falling back to Z:.
 */
#include "os/file/path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <vector>

#include "os/base/machine.h"
#include "os/base/text.h"
#include "os/file/drives.h"
#include "os/file/host_entry.h"
#include "os/file/host_path.h"
#include "os/file/name_index.h"

namespace fs = std::filesystem;

namespace os {
namespace wpath {

bool IsSep(wchar_t c) { return c == L'\\' || c == L'/'; }

namespace {
// Only ASCII letters count, so "1:x" has no drive and gets root length 0.
bool HasDriveLetter(std::wstring_view p) {
  return p.size() >= 2 && p[1] == L':' && ((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z'));
}

// Length of the root part: "C:\" (3), "C:" (2), "\\server\share\" (…), "\" (1).
std::size_t RootLength(std::wstring_view p) {
  // A drive root keeps its separator only when one follows the colon: "C:\x" gives 3, "C:x" gives
  // 2.
  if (HasDriveLetter(p)) return (p.size() > 2 && IsSep(p[2])) ? 3 : 2;
  // A UNC root runs past two elements after the leading pair, plus the separator after the share
  // when present: "\\srv\sh\a" gives 9, "\\srv\sh" gives 7.
  if (p.size() >= 2 && IsSep(p[0]) && IsSep(p[1])) {
    std::size_t i = 2;
    int parts = 0;
    while (i < p.size() && parts < 2) {
      while (i < p.size() && !IsSep(p[i])) ++i;
      ++parts;
      if (i < p.size()) ++i;
    }
    return i;
  }
  // A single leading separator is a one-character root, so "\a" keeps its backslash through Parent
  // and Normalize.
  if (!p.empty() && IsSep(p[0])) return 1;
  return 0;
}

// Never trims into the root, so a drive root keeps its backslash and "\" stays whole.
std::wstring_view TrimTrailingSeps(std::wstring_view p) {
  std::size_t root = RootLength(p);
  while (p.size() > root && IsSep(p.back())) p.remove_suffix(1);
  return p;
}
}  // namespace

// Trailing separators are dropped from a UNC root and '/' becomes '\', so "//srv/sh/x" gives
// "\\srv\sh"; a lone "\" root gives empty.
std::wstring RootName(std::wstring_view p) {
  if (HasDriveLetter(p)) return std::wstring(p.substr(0, 2));
  if (p.size() >= 2 && IsSep(p[0]) && IsSep(p[1])) {
    std::wstring r(p.substr(0, RootLength(p)));
    while (!r.empty() && IsSep(r.back())) r.pop_back();
    for (auto& c : r)
      if (c == L'/') c = L'\\';
    return r;
  }
  return {};
}

// A drive-relative "C:x" and a rooted "\x" count as relative here, so Join appends them to its
// first argument.
bool IsAbsolute(std::wstring_view p) {
  if (HasDriveLetter(p)) return p.size() > 2 && IsSep(p[2]);
  return p.size() >= 2 && IsSep(p[0]) && IsSep(p[1]);
}

// An empty a yields b unchanged. Leading separators of b are skipped, so Join("C:\a", "\b") gives
// "C:\a\b". A bare drive gets no separator, so Join("C:", "x") gives "C:x".
std::wstring Join(std::wstring_view a, std::wstring_view b) {
  if (a.empty() || IsAbsolute(b)) return std::wstring(b);
  if (b.empty()) return std::wstring(a);
  std::wstring out(a);
  if (!IsSep(out.back()) && !(out.size() == 2 && HasDriveLetter(out))) out.push_back(L'\\');
  std::size_t skip = 0;
  while (skip < b.size() && IsSep(b[skip])) ++skip;
  out.append(b.substr(skip));
  return out;
}

// Steps back from the end of the trimmed view to the last separator after the root, then drops the
// separators before it, never the root. For "C:\a\b\": the trim gives "C:\a\b", i stops at 5, and
// "C:\a\" shrinks to "C:\a".
std::wstring Parent(std::wstring_view p) {
  std::wstring_view t = TrimTrailingSeps(p);
  std::size_t root = RootLength(t);
  // A path that is only its root is its own parent.
  if (t.size() <= root) return std::wstring(t);
  std::size_t i = t.size();
  while (i > root && !IsSep(t[i - 1])) --i;
  std::wstring_view parent = t.substr(0, i);
  while (parent.size() > root && IsSep(parent.back())) parent.remove_suffix(1);
  return std::wstring(parent);
}

// Scans back only as far as the root, so "C:" and "C:\" give empty and "C:x" gives "x".
std::wstring FileName(std::wstring_view p) {
  std::size_t root = RootLength(p);
  std::size_t i = p.size();
  while (i > root && !IsSep(p[i - 1])) --i;
  return std::wstring(p.substr(i));
}

std::wstring Extension(std::wstring_view p) {
  std::wstring name = FileName(p);
  // The dot-only names "." and ".." have no extension.
  if (name == L"." || name == L"..") return {};
  auto dot = name.rfind(L'.');
  // A leading dot belongs to the name, so ".profile" has no extension.
  if (dot == std::wstring::npos || dot == 0) return {};
  return name.substr(dot);
}

// The extension is a suffix of the file name, so cutting its length leaves the stem: "b.tar.gz"
// gives "b.tar".
std::wstring Stem(std::wstring_view p) {
  std::wstring name = FileName(p);
  std::wstring ext = Extension(p);
  return name.substr(0, name.size() - ext.size());
}

// Splits the text after the root into elements and skips empty ones, so repeated separators fold.
// It then rebuilds the path with single backslashes after the root, whose slashes are rewritten.
std::wstring Normalize(std::wstring_view p) {
  if (p.empty()) return {};
  std::size_t root_len = RootLength(p);
  std::wstring root(p.substr(0, root_len));
  for (auto& c : root)
    if (c == L'/') c = L'\\';
  // Fold repeated separators in a drive root ("C:\\\" -> "C:\").
  std::vector<std::wstring> parts;
  // Taken before parsing; the trailing separator survives only if an element remains, so "a\.\"
  // gives "a\" but ".\" gives ".".
  bool trailing = IsSep(p.back()) && p.size() > root_len;
  std::size_t i = root_len;
  while (i < p.size()) {
    while (i < p.size() && IsSep(p[i])) ++i;
    std::size_t j = i;
    while (j < p.size() && !IsSep(p[j])) ++j;
    if (j > i) {
      std::wstring part(p.substr(i, j - i));
      if (part == L".") {
      } else if (part == L"..") {
        // ".." cancels the previous element unless that is itself "..". Under a root the excess is
        // dropped, so "C:\..\a" gives "C:\a", while "..\..\a" keeps both.
        if (!parts.empty() && parts.back() != L"..") {
          parts.pop_back();
        } else if (root.empty()) {
          parts.push_back(part);  // a relative path may climb
        }
      } else {
        parts.push_back(std::move(part));
      }
    }
    i = j;
  }
  std::wstring out = root;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k) out.push_back(L'\\');
    out += parts[k];
  }
  if (trailing && !parts.empty()) out.push_back(L'\\');
  if (out.empty() && !root.empty()) out = root;
  // An empty relative result becomes ".", so "a\.." gives ".".
  if (out.empty()) out = L".";
  return out;
}

// Trailing separators are trimmed after normalising, so "C:\A\" and "c:/a" compare equal, with
// letter case left to EqualsNoCase.
bool Equal(std::wstring_view a, std::wstring_view b) {
  return EqualsNoCase(TrimTrailingSeps(Normalize(a)), TrimTrailingSeps(Normalize(b)));
}

// An empty path becomes "\".
std::wstring WithTrailingSep(std::wstring_view p) {
  std::wstring out(p);
  while (!out.empty() && IsSep(out.back())) out.pop_back();
  out.push_back(L'\\');
  return out;
}

}  // namespace wpath

namespace {

// The entry of dir whose name equals name without case, else dir / name.
fs::path MatchNoCase(const fs::path& dir, const std::string& name) {
  // When the index names no entry, the name is joined as given, so a missing element keeps the
  // caller's spelling.
  std::optional<std::string> found = name_index::Find(dir, name);
  return dir / (found ? *found : name);
}

// Fills the lstat part of an entry from its host path.
bool StatHost(HostEntry& entry) {
  // lstat does not follow a final symlink, so a link counts as existing even when its target is
  // missing. errno is kept so callers can tell ENOENT from other failures.
  entry.exists = ::lstat(entry.host.c_str(), &entry.st) == 0;
  entry.error = entry.exists ? 0 : errno;
  return entry.exists;
}

}  // namespace

fs::path DriveHostDir(wchar_t letter) { return DriveTable::HostDir(letter); }

// The result's host stays empty when the path cannot be mapped: empty input, a drive without a
// host folder, or a UNC root.
HostEntry MapHostEntry(std::wstring_view windows_path) {
  HostEntry out;
  std::wstring norm = wpath::Normalize(windows_path);
  if (norm.empty()) return out;
  std::wstring root = wpath::RootName(norm);
  wchar_t letter = 0;
  fs::path base;
  std::size_t start = 0;
  // Only a drive root is mapped; an empty base means the letter has no folder here.
  if (root.size() == 2 && root[1] == L':') {
    letter = root[0];
    base = DriveTable::HostDirAsIs(letter);
    if (base.empty()) return out;
    start = 2;
  } else if (!root.empty()) {
    return out;  // UNC shares do not exist on this machine
  }
  std::vector<std::string> parts;
  // Splits on backslashes only, which Normalize has made the sole separator, and converts each
  // element to UTF-8 for the host.
  for (std::size_t i = start; i < norm.size();) {
    while (i < norm.size() && norm[i] == L'\\') ++i;
    std::size_t j = i;
    while (j < norm.size() && norm[j] != L'\\') ++j;
    if (j > i) parts.push_back(WideToUtf8(norm.substr(i, j - i)));
    i = j;
  }
  // Reached for a drive root such as "C:\", and for a lone "\", which maps to the current folder.
  if (parts.empty()) {
    out.host = letter ? DriveHostDir(letter) : fs::path(".");  // C:'s folder is made on first use
    StatHost(out);
    return out;
  }

  // The path as asked: when every element is on disk in this case, one look
  // answers (each element would match itself exactly).
  std::string exact = base.native();
  // Ends as the length of exact before the last element was appended, i.e. the folder part. With
  // base "/m/c" and parts a, b it is 6, for "/m/c/a".
  std::size_t folder_length = 0;
  for (const std::string& part : parts) {
    folder_length = exact.size();
    // With an empty base, a relative path starts with its first element and no leading '/'.
    if (!exact.empty() && exact.back() != '/') exact.push_back('/');
    exact += part;
  }
  out.host = exact;
  if (StatHost(out)) return out;

  // Missing as asked while its folder is there as asked: the folder's index
  // names the entry if it exists in another case.
  if (out.error == ENOENT && parts.back() != ".." && (letter || parts.size() > 1)) {
    const std::string folder = exact.substr(0, folder_length);
    struct stat folder_st {};
    // When the folder exists as asked, this answer is final. out keeps the ENOENT result unless
    // the index finds another spelling, which is then stat'ed.
    if (::stat(folder.c_str(), &folder_st) == 0 && S_ISDIR(folder_st.st_mode)) {
      out.folder_exists = true;
      std::optional<std::string> found = name_index::FindInFolder(folder, folder_st, parts.back());
      // A match equal to the asked name would only repeat the failed lstat.
      if (found && *found != parts.back()) {
        out.host = fs::path(folder) / *found;
        StatHost(out);
      }
      return out;
    }
  }

  // Element by element, each matched without case against what exists.
  fs::path host = letter ? DriveHostDir(letter) : fs::path();
  bool first = true;
  for (const std::string& part : parts) {
    // A relative path has no folder to search for its first element, so it is used as given.
    if (host.empty() && first) {
      host = part;
    } else if (part == "..") {
      host /= part;
    } else {
      host = MatchNoCase(host, part);
    }
    first = false;
  }
  // Clears everything left by the earlier attempts, including folder_exists, before the final
  // stat.
  out = HostEntry{};
  out.host = host;
  StatHost(out);
  return out;
}

// The stat result is discarded; the host path is returned even when nothing exists there.
fs::path ToHostPath(std::wstring_view windows_path) { return MapHostEntry(windows_path).host; }

// Tries each configured drive folder from A to Y and takes the first that contains the path. A
// path under none of them is shown under Z: with its host text as it is.
std::wstring FromHostPath(const fs::path& host_path) {
  std::error_code ec;
  fs::path abs = host_path.is_absolute() ? host_path : fs::absolute(host_path, ec);
  abs = abs.lexically_normal();
  std::string s = abs.string();
  for (wchar_t letter = L'A'; letter <= L'Y'; ++letter) {
    fs::path dir = DriveTable::HostDirIfConfigured(letter);
    if (dir.empty()) continue;
    std::string d = dir.lexically_normal().string();
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    // The byte after the prefix must be '/', so a drive at /m/c does not claim /m/cd.
    if (s == d || (s.size() > d.size() && s.compare(0, d.size(), d) == 0 && s[d.size()] == '/')) {
      std::wstring rest = Utf8ToWide(s.substr(d.size()));
      for (auto& c : rest)
        if (c == L'/') c = L'\\';
      std::wstring out{letter, L':'};
      // The drive folder itself becomes "C:\".
      if (rest.empty()) rest = L"\\";
      return out + rest;
    }
  }
  std::wstring rest = Utf8ToWide(s);
  for (auto& c : rest)
    if (c == L'/') c = L'\\';
  return L"Z:" + rest;
}

std::wstring UserName() {
  // An empty variable is skipped like a missing one.
  for (const char* var : {"USERNAME", "USER"}) {
    if (const char* v = std::getenv(var); v && *v) return Utf8ToWide(v);
  }
  return L"User";
}

std::wstring GetKnownFolder(KnownFolder folder) {
  // Every per-user folder hangs off this profile, built from UserName on each call.
  const std::wstring profile = L"C:\\Users\\" + UserName();
  switch (folder) {
    case KnownFolder::kProgramFiles:
      return L"C:\\Program Files";
    case KnownFolder::kProgramFilesX86:
      return L"C:\\Program Files (x86)";
    case KnownFolder::kProgramData:
      return L"C:\\ProgramData";
    case KnownFolder::kRoamingAppData:
      return profile + L"\\AppData\\Roaming";
    case KnownFolder::kLocalAppData:
      return profile + L"\\AppData\\Local";
    case KnownFolder::kTemp:
      return profile + L"\\AppData\\Local\\Temp";
    case KnownFolder::kDesktop:
      return profile + L"\\Desktop";
    case KnownFolder::kCommonDesktop:
      return L"C:\\Users\\Public\\Desktop";
    case KnownFolder::kStartMenu:
      return profile + L"\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu";
    case KnownFolder::kStartMenuPrograms:
      return profile + L"\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
    case KnownFolder::kCommonStartMenuPrograms:
      return L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs";
    case KnownFolder::kWindows:
      return L"C:\\Windows";
    case KnownFolder::kSystem:
      return L"C:\\Windows\\System32";
    case KnownFolder::kUserProfile:
      return profile;
    case KnownFolder::kPublic:
      return L"C:\\Users\\Public";
  }
  return {};
}

std::wstring GetTempPathW() {
  std::wstring temp = GetKnownFolder(KnownFolder::kTemp);
  // As on Windows, the temporary folder exists: a fresh machine gets it here.
  fs::path host = ToHostPath(temp);
  std::error_code ec;
  // Errors from the check and the creation are kept in ec and not reported; the Windows path is
  // returned either way.
  if (!host.empty() && !fs::is_directory(host, ec)) fs::create_directories(host, ec);
  return wpath::WithTrailingSep(temp);
}

std::wstring GetModuleFileNameW() {
  std::error_code ec;
  // /proc/self/exe is the Linux link to the running binary; if it cannot be read the result is
  // empty.
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return FromHostPath(self);
}

std::wstring GetCurrentDirectoryW() {
  std::error_code ec;
  fs::path current = fs::current_path(ec);
  if (ec) return {};
  return FromHostPath(current);
}

}  // namespace os
