// reg: reads and writes the registry of a machine root, in the manner of the
// Windows console tool.
//
//   reg query  <key> [/v name | /ve] [/s]
//   reg add    <key> [/v name | /ve] [/t type] [/s sep] [/d data] [/f]
//   reg delete <key> [/v name | /ve | /va] [/f]
//   reg export <key> <file> [/y]
//
// <key> is ROOT\sub\key with ROOT one of HKLM, HKCU, HKCR or their long
// names. The machine is the one of KELVARS_MACHINE_ROOT; "--root <dir>" in
// front of the operation sets it. Changes under HKLM need an elevated caller
// (root, or KELVARS_ELEVATED=1). Options start with "/" or "-" and ignore
// case; "/reg:64" and "/reg:32" are accepted and change nothing. The export
// file is a host path and is written in UTF-8. Exit code 0 on success, 1 on
// failure (the reason on standard error).
#include <fmt/format.h>
#include <fmt/xchar.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "os/base/text.h"
#include "os/registry/registry.h"

namespace {

using namespace os;

// The messages follow the Windows reg tool's wording. kNotFound covers both a missing key and a
// missing value; kDone is printed after each successful change or export.
constexpr const char* kNotFound = "ERROR: The system was unable to find the specified registry key or value.";
constexpr const char* kDone = "The operation completed successfully.";

// Converts the wide text to UTF-8 and writes the raw bytes to stdout, so non-ASCII key and value
// names come out as UTF-8.
void Out(std::wstring_view text) {
  std::string u = WideToUtf8(text);
  std::fwrite(u.data(), 1, u.size(), stdout);
}

// Flushes stdout first so that anything already printed appears before the error on a shared
// terminal; always returns the exit code 1.
int Fail(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

int Syntax(const std::string& op) {
  return Fail(fmt::format("ERROR: Invalid syntax.\nType \"REG {} /?\" for usage.", op));
}

// Maps a registry status to a message: not-found statuses for file and path share one text, access
// denied gets its own, and any other code is printed as a number.
int FailCode(LONG rc) {
  if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) return Fail(kNotFound);
  if (rc == ERROR_ACCESS_DENIED) return Fail("ERROR: Access is denied.");
  return Fail(fmt::format("ERROR: The registry operation failed with error {}.", rc));
}

// Reads one line; end of input counts as No, and only an answer starting with y or Y counts as
// Yes.
bool Confirm(const std::string& question) {
  std::fputs(question.c_str(), stdout);
  std::fflush(stdout);
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

// root is the handle and root_name its canonical spelling from RegRootName; sub is the path below
// the root without trailing backslashes, empty for the root itself.
struct KeyName {
  HKEY root = nullptr;
  std::wstring root_name;
  std::wstring sub;
  std::wstring Full() const { return sub.empty() ? root_name : root_name + L"\\" + sub; }
};

// The text before the first backslash names the root; with no backslash the whole text is the root
// and sub stays empty.
std::optional<KeyName> ParseKey(const std::string& text) {
  std::wstring w = Utf8ToWide(text);
  std::size_t pos = w.find(L'\\');
  std::wstring root = w.substr(0, pos);
  auto hkey = RegRootFromName(root);
  if (!hkey) return std::nullopt;
  KeyName k;
  k.root = *hkey;
  k.root_name = RegRootName(*hkey);
  // Trailing backslashes are trimmed so that Full() never ends in one, e.g. "HKCU\Software\" gives
  // sub "Software".
  if (pos != std::wstring::npos) k.sub = w.substr(pos + 1);
  while (!k.sub.empty() && k.sub.back() == L'\\') k.sub.pop_back();
  return k;
}

// positional holds the key and, for EXPORT, the file. v, t, s and d hold the values of options
// that take an argument. bad marks an unknown, repeated or unfinished option, and each operation
// turns it into a syntax error.
struct Options {
  std::vector<std::string> positional;
  std::optional<std::string> v, t, s, d;
  bool ve = false, va = false, f = false, y = false, recurse = false;
  bool help = false, bad = false;
};

// "/s" is the separator (with a value) for ADD and the recursion switch for
// QUERY.
Options ParseOptions(int argc, char** argv, int first, bool s_takes_value) {
  // The option name is everything after the first character, lowered, so "/V" and "-v" both give
  // "v".
  Options o;
  for (int i = first; i < argc; ++i) {
    std::string a = argv[i];
    // Only names in this list are options when they start with "/"; with "-" every name is treated
    // as an option, and unknown ones set bad.
    static const char* const kKnown[] = {"v", "t", "d", "s", "ve", "va", "f", "y", "reg:64", "reg:32", "?"};
    std::string name = a.size() > 1 ? ToLowerA(a.substr(1)) : std::string();
    bool known = std::find(std::begin(kKnown), std::end(kKnown), name) != std::end(kKnown);
    // A host path such as /tmp/x.reg is not an option.
    if (a.size() > 1 && ((a[0] == '/' && known) || a[0] == '-')) {
      // Takes the next argument as the value; a missing argument or a second occurrence of the
      // same option sets bad instead.
      auto take = [&](std::optional<std::string>& slot) {
        if (i + 1 >= argc || slot) {
          o.bad = true;
          return;
        }
        slot = argv[++i];
      };
      if (name == "v")
        take(o.v);
      else if (name == "t")
        take(o.t);
      else if (name == "d")
        take(o.d);
      else if (name == "s" && s_takes_value)
        take(o.s);
      else if (name == "s")
        o.recurse = true;
      else if (name == "?")
        o.help = true;
      else if (name == "ve")
        o.ve = true;
      else if (name == "va")
        o.va = true;
      else if (name == "f")
        o.f = true;
      else if (name == "y")
        o.y = true;
      else if (name == "reg:64" || name == "reg:32") {
      } else
        o.bad = true;
    } else {
      // Anything else, including a "/" word that is not a known name, is kept in order as a
      // positional argument.
      o.positional.push_back(a);
    }
  }
  return o;
}

std::wstring TypeName(DWORD type) {
  switch (type) {
    case REG_NONE:
      return L"REG_NONE";
    case REG_SZ:
      return L"REG_SZ";
    case REG_EXPAND_SZ:
      return L"REG_EXPAND_SZ";
    case REG_BINARY:
      return L"REG_BINARY";
    case REG_DWORD:
      return L"REG_DWORD";
    case REG_MULTI_SZ:
      return L"REG_MULTI_SZ";
    case REG_QWORD:
      return L"REG_QWORD";
    default:
      return fmt::format(L"REG_UNKNOWN({})", type);
  }
}

std::optional<DWORD> TypeFromName(const std::string& name) {
  std::string n = ToLowerA(name);
  if (n == "reg_sz") return REG_SZ;
  if (n == "reg_expand_sz") return REG_EXPAND_SZ;
  if (n == "reg_multi_sz") return REG_MULTI_SZ;
  if (n == "reg_dword") return REG_DWORD;
  if (n == "reg_qword") return REG_QWORD;
  if (n == "reg_binary") return REG_BINARY;
  if (n == "reg_none") return REG_NONE;
  return std::nullopt;
}

// Reads the first n bytes with data[0] as the least significant byte, e.g. bytes 01 02 00 00 give
// 0x201. Callers check that data holds at least n bytes.
std::uint64_t LittleEndian(const std::string& data, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = n; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(data[i]);
  return v;
}

// REG_SZ and REG_EXPAND_SZ text ends at the first NUL. REG_MULTI_SZ loses its trailing NULs and
// shows inner ones as a literal \0, so "a\0b\0\0" prints as a\0b.
std::wstring DataText(DWORD type, const std::string& data) {
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    std::wstring s = Utf16leToWide(data.data(), data.size());
    return s.substr(0, s.find(L'\0'));
  }
  if (type == REG_MULTI_SZ) {
    std::wstring s = Utf16leToWide(data.data(), data.size());
    while (!s.empty() && s.back() == L'\0') s.pop_back();
    std::wstring out;
    for (wchar_t c : s) {
      if (c == L'\0')
        out += L"\\0";
      else
        out += c;
    }
    return out;
  }
  // DWORD and QWORD are shown in hex only when the size matches exactly; any other size, like
  // REG_BINARY and REG_NONE, falls through to uppercase hex byte pairs.
  if (type == REG_DWORD && data.size() == 4) return fmt::format(L"0x{:x}", LittleEndian(data, 4));
  if (type == REG_QWORD && data.size() == 8) return fmt::format(L"0x{:x}", LittleEndian(data, 8));
  std::wstring out;
  for (unsigned char c : data) out += fmt::format(L"{:02X}", static_cast<unsigned>(c));
  return out;
}

// Each value is printed as one line of name, type and data, separated by four spaces; an empty
// name prints as (Default).
void PrintValue(const std::wstring& name, DWORD type, const std::string& data) {
  Out(fmt::format(L"    {}    {}    {}\n", name.empty() ? L"(Default)" : name, TypeName(type), DataText(type, data)));
}

// Prints the values of an open key; the number printed.
int PrintValues(HKEY key) {
  // Two calls per index: the first asks only for the data size, and the second fills a buffer of
  // that size. len is reset in between because the first call overwrote it with the name length.
  int count = 0;
  // 16384 wide characters hold the name, and enumeration stops at the first index whose call
  // fails.
  std::vector<wchar_t> name(16384);
  for (DWORD i = 0;; ++i) {
    DWORD len = static_cast<DWORD>(name.size());
    DWORD type = 0, size = 0;
    if (RegEnumValueW(key, i, name.data(), &len, &type, nullptr, &size) != ERROR_SUCCESS) break;
    std::string data(size, '\0');
    len = static_cast<DWORD>(name.size());
    if (RegEnumValueW(key, i, name.data(), &len, &type, reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
      break;
    data.resize(size);
    PrintValue(std::wstring(name.data(), len), type, data);
    ++count;
  }
  return count;
}

std::vector<std::wstring> SubKeys(HKEY key) {
  std::vector<std::wstring> out;
  wchar_t name[300];
  for (DWORD i = 0;; ++i) {
    DWORD len = 300;
    if (RegEnumKeyExW(key, i, name, &len) != ERROR_SUCCESS) break;
    out.emplace_back(name, len);
  }
  return out;
}

// Prints the key's path, then its values, then each subkey recursively. The returned count is the
// number of values, not keys, and subkeys that fail to open are skipped.
int QueryTree(HKEY key, const std::wstring& full) {
  Out(L"\n" + full + L"\n");
  int matches = PrintValues(key);
  for (const auto& sub : SubKeys(key)) {
    HKEY child = nullptr;
    if (RegOpenKeyExW(key, sub, 0, KEY_READ, &child) != ERROR_SUCCESS) continue;
    matches += QueryTree(child, full + L"\\" + sub);
    RegCloseKey(child);
  }
  return matches;
}

int Query(const Options& o) {
  // Exactly one key is required, and /v and /ve exclude each other.
  if (o.bad || o.positional.size() != 1 || (o.v && o.ve)) return Syntax("QUERY");
  auto k = ParseKey(o.positional[0]);
  if (!k) return Syntax("QUERY");
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExW(k->root, k->sub, 0, KEY_READ, &key);
  if (rc != ERROR_SUCCESS) return FailCode(rc);
  int result = 0;
  if (o.v || o.ve) {
    std::wstring name = o.v ? Utf8ToWide(*o.v) : std::wstring();
    // The lookup is done with the name as typed; the enumeration below only fixes its spelling for
    // output.
    auto value = RegGetValue(key, L"", name);
    if (!value) {
      result = Fail(kNotFound);
    } else {
      // Shown with the case it is stored with.
      std::vector<wchar_t> buf(16384);
      // Scans the values for a case-insensitive match and, if one is found, uses the stored
      // spelling; otherwise the typed name is kept.
      for (DWORD i = 0;; ++i) {
        DWORD len = static_cast<DWORD>(buf.size());
        if (RegEnumValueW(key, i, buf.data(), &len, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        std::wstring stored(buf.data(), len);
        if (EqualsNoCase(stored, name)) {
          name = stored;
          break;
        }
      }
      Out(L"\n" + k->Full() + L"\n");
      PrintValue(name, value->type, value->data);
      Out(L"\n");
    }
  } else if (o.recurse) {
    // With /s the whole tree is printed and the total value count is reported.
    int n = QueryTree(key, k->Full());
    Out(fmt::format(L"End of search: {} match(es) found.\n", n));
  } else {
    // Without /v or /s, the key's values are printed, then one line per direct subkey with its
    // full path.
    Out(L"\n" + k->Full() + L"\n");
    PrintValues(key);
    Out(L"\n");
    for (const auto& sub : SubKeys(key)) Out(k->Full() + L"\\" + sub + L"\n");
  }
  RegCloseKey(key);
  return result;
}

// Signs are rejected because strtoull would accept "-1" and wrap it around. A "0x" prefix selects
// base 16 only when a digit follows; "0x" alone is parsed in base 10 and fails at the x. Overflow
// (errno), trailing characters and values above max are all rejected.
std::optional<std::uint64_t> ParseNumber(const std::string& text, std::uint64_t max) {
  if (text.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (text[0] == '-' || text[0] == '+') return std::nullopt;
  unsigned long long v = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
  if (errno != 0 || !end || *end != '\0' || v > max) return std::nullopt;
  return v;
}

// Builds the stored bytes for a value of the given type, or nullopt when the text does not fit
// that type, which Add reports as a syntax error.
std::optional<std::string> MakeData(DWORD type, const std::string& text, const std::string& sep) {
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      return RegStringBytes(Utf8ToWide(text));
    case REG_MULTI_SZ: {
      std::wstring all = Utf8ToWide(text);
      std::wstring separator = Utf8ToWide(sep);
      std::string out;
      std::size_t start = 0;
      // Splits on the separator, e.g. "a\0b" with the default two-character separator gives "a"
      // and "b". An empty item such as in "a\0\0b" rejects the whole text. Empty text skips the
      // loop and yields only the final empty string.
      while (!all.empty()) {
        std::size_t pos = all.find(separator, start);
        std::wstring item = all.substr(start, pos == std::wstring::npos ? pos : pos - start);
        if (item.empty()) return std::nullopt;
        out += RegStringBytes(item);
        if (pos == std::wstring::npos) break;
        start = pos + separator.size();
      }
      out += RegStringBytes(L"");
      return out;
    }
    case REG_DWORD: {
      // Empty data means 0; the number is limited to 32 bits and stored low byte first.
      auto v = ParseNumber(text.empty() ? "0" : text, 0xFFFFFFFFull);
      if (!v) return std::nullopt;
      std::string out(4, '\0');
      for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((*v >> (8 * i)) & 0xFF);
      return out;
    }
    case REG_QWORD: {
      auto v = ParseNumber(text.empty() ? "0" : text, ~0ull);
      if (!v) return std::nullopt;
      std::string out(8, '\0');
      for (int i = 0; i < 8; ++i) out[i] = static_cast<char>((*v >> (8 * i)) & 0xFF);
      return out;
    }
    // REG_BINARY and REG_NONE take pairs of hex digits in either case, e.g. "0aFF" gives bytes 0A
    // FF, so an odd length is rejected.
    default: {
      if (text.size() % 2) return std::nullopt;
      std::string out;
      for (std::size_t i = 0; i < text.size(); i += 2) {
        auto hi = std::strchr("0123456789abcdef", std::tolower(static_cast<unsigned char>(text[i])));
        auto lo = std::strchr("0123456789abcdef", std::tolower(static_cast<unsigned char>(text[i + 1])));
        // strchr also finds the string's terminating NUL, so the *hi and *lo checks reject a NUL
        // character.
        if (!hi || !lo || !*hi || !*lo) return std::nullopt;
        out += static_cast<char>(((hi - "0123456789abcdef") << 4) | (lo - "0123456789abcdef"));
      }
      return out;
    }
  }
}

int Add(const Options& o) {
  // recurse is always false here, because main lets ADD's /s take a value.
  if (o.bad || o.positional.size() != 1 || (o.v && o.ve) || o.recurse) return Syntax("ADD");
  auto k = ParseKey(o.positional[0]);
  if (!k) return Syntax("ADD");
  DWORD type = REG_SZ;
  if (o.t) {
    auto t = TypeFromName(*o.t);
    if (!t) return Syntax("ADD");
    type = *t;
  }
  // Without /v, /ve or /d only the key is created. The data is built before the key is created, so
  // bad data leaves the registry unchanged.
  bool has_value = o.v || o.ve || o.d;
  std::optional<std::string> data;
  if (has_value) {
    data = MakeData(type, o.d.value_or(""), o.s.value_or("\\0"));
    if (!data) return Syntax("ADD");
  }
  HKEY key = nullptr;
  // The key is created, or simply opened if it already exists.
  LONG rc = RegCreateKeyExW(k->root, k->sub, KEY_READ | KEY_WRITE, &key, nullptr);
  if (rc != ERROR_SUCCESS) return FailCode(rc);
  if (has_value) {
    std::wstring name = o.v ? Utf8ToWide(*o.v) : std::wstring();
    DWORD size = 0;
    // An existing value is overwritten only with /f or a Yes answer. Declining closes the key and
    // still exits 0.
    if (!o.f && RegQueryValueExW(key, name, nullptr, nullptr, &size) == ERROR_SUCCESS &&
        !Confirm(fmt::format("Value {} exists, overwrite(Yes/No)? ", name.empty() ? "(Default)" : WideToUtf8(name)))) {
      RegCloseKey(key);
      std::puts("The operation was canceled by the user.");
      return 0;
    }
    rc = RegSetValueExW(key, name, type, reinterpret_cast<const BYTE*>(data->data()), static_cast<DWORD>(data->size()));
  }
  RegCloseKey(key);
  // When no value is written, rc still holds the successful create status.
  if (rc != ERROR_SUCCESS) return FailCode(rc);
  std::puts(kDone);
  return 0;
}

int Delete(const Options& o) {
  // At most one of /v, /ve and /va may be given; with none, the whole key is deleted.
  int picked = (o.v ? 1 : 0) + (o.ve ? 1 : 0) + (o.va ? 1 : 0);
  if (o.bad || o.positional.size() != 1 || picked > 1 || o.recurse) return Syntax("DELETE");
  auto k = ParseKey(o.positional[0]);
  if (!k) return Syntax("DELETE");
  if (picked == 0) {
    // The root itself is never deleted, and that request is reported as access denied.
    if (k->sub.empty()) return Fail("ERROR: Access is denied.");
    HKEY probe = nullptr;
    // The probe makes a missing key fail with not found before any question is asked.
    LONG rc = RegOpenKeyExW(k->root, k->sub, 0, KEY_READ, &probe);
    if (rc != ERROR_SUCCESS) return FailCode(rc);
    RegCloseKey(probe);
    if (!o.f && !Confirm(fmt::format("Permanently delete the registry key {} (Yes/No)? ", WideToUtf8(k->Full())))) {
      std::puts("The operation was canceled by the user.");
      return 0;
    }
    rc = RegDeleteTreeW(k->root, k->sub);
    if (rc != ERROR_SUCCESS) return FailCode(rc);
    std::puts(kDone);
    return 0;
  }
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExW(k->root, k->sub, 0, KEY_READ | KEY_WRITE, &key);
  if (rc != ERROR_SUCCESS) return FailCode(rc);
  std::vector<std::wstring> names;
  // All names are collected before anything is deleted, because deleting during the index walk
  // would shift the remaining values down.
  if (o.va) {
    std::vector<wchar_t> buf(16384);
    for (DWORD i = 0;; ++i) {
      DWORD len = static_cast<DWORD>(buf.size());
      if (RegEnumValueW(key, i, buf.data(), &len, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      names.emplace_back(buf.data(), len);
    }
  } else {
    names.push_back(o.v ? Utf8ToWide(*o.v) : std::wstring());
  }
  std::string question =
      o.va ? fmt::format("Delete all values under the registry key {} (Yes/No)? ", WideToUtf8(k->Full()))
           : fmt::format("Delete the registry value {} (Yes/No)? ",
                         names[0].empty() ? "(Default)" : WideToUtf8(names[0]));
  // With /va and no values, names is empty: nothing is deleted, and rc keeps the successful open
  // status.
  if (!o.f && !Confirm(question)) {
    RegCloseKey(key);
    std::puts("The operation was canceled by the user.");
    return 0;
  }
  // Stops at the first failed deletion, leaving the remaining values in place.
  for (const auto& name : names) {
    rc = RegDeleteValueW(key, name);
    if (rc != ERROR_SUCCESS) break;
  }
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return FailCode(rc);
  std::puts(kDone);
  return 0;
}

int Export(const Options& o) {
  if (o.bad || o.positional.size() != 2 || o.v || o.ve || o.va || o.d || o.t) return Syntax("EXPORT");
  auto k = ParseKey(o.positional[0]);
  if (!k) return Syntax("EXPORT");
  std::wstring text;
  // The export text is produced before the file is checked, so a missing key fails without a
  // prompt and the file is left untouched.
  LONG rc = RegExportKey(k->root, k->sub, &text);
  if (rc != ERROR_SUCCESS) return FailCode(rc);
  const std::string& file = o.positional[1];
  if (!o.y && std::ifstream(file).good() &&
      !Confirm(fmt::format("File {} already exists. Overwrite (Yes/No)? ", file))) {
    std::puts("The operation was canceled by the user.");
    return 0;
  }
  // Binary mode writes the UTF-8 bytes exactly, with no newline translation. Checking the stream
  // after close catches both open and write failures.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  std::string bytes = WideToUtf8(text);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return Fail("ERROR: Error accessing the file.");
  std::puts(kDone);
  return 0;
}

void Usage() {
  std::puts(
      "REG QUERY  <key> [/v name | /ve] [/s]\n"
      "REG ADD    <key> [/v name | /ve] [/t type] [/s separator] [/d data] [/f]\n"
      "REG DELETE <key> [/v name | /ve | /va] [/f]\n"
      "REG EXPORT <key> <file> [/y]\n"
      "\n"
      "  <key>   ROOT\\sub\\key, ROOT = HKLM | HKCU | HKCR (or the long names)\n"
      "  type    REG_SZ (default), REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD,\n"
      "          REG_BINARY (hex digits), REG_NONE\n"
      "  --root <dir> before the operation selects the machine root\n"
      "          (else KELVARS_MACHINE_ROOT).");
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  // "--root <dir>" must come first. It sets the environment variable before any registry call and
  // shifts the operation to argv[3].
  if (argc > 2 && std::strcmp(argv[1], "--root") == 0) {
    ::setenv("KELVARS_MACHINE_ROOT", argv[2], 1);
    first = 3;
  }
  if (argc <= first) {
    Usage();
    return 1;
  }
  std::string op = ToLowerA(argv[first]);
  // Help is asked for either in place of the operation or as "/?" among the options.
  if (op == "/?" || op == "-?" || op == "/h" || op == "--help") {
    Usage();
    return 0;
  }
  // Only ADD treats /s as taking a value; for the other operations it is a plain switch.
  Options o = ParseOptions(argc, argv, first + 1, op == "add");
  if (o.help) {
    Usage();
    return 0;
  }
  if (op == "query") return Query(o);
  if (op == "add") return Add(o);
  if (op == "delete") return Delete(o);
  if (op == "export") return Export(o);
  return Fail(fmt::format("ERROR: Invalid syntax.\nType \"REG /?\" for usage."));
}
