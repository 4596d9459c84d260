/*
 * Splits a Windows-style command line into arguments and joins arguments back into one.
 * QuoteArgument and ArgvToCommandLine write text that CommandLineToArgv reads back, with the
 * program name quoted but never escaped. GetCommandLineArgvW reads this process's arguments from
 * /proc/self/cmdline and gives the program as its module path; GetCommandLineW joins that list.
 */
#include "os/kernel/cmdline.h"

#include <fstream>
#include <iterator>

#include "os/base/text.h"
#include "os/file/path.h"

namespace os {

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Reads one argument starting at s[*pos] and moves *pos past it. Quotes group
// blanks into it; the program name takes no escapes, the other arguments take
// backslashes before a quote and a doubled quote inside quotes.
std::wstring ReadArgument(std::wstring_view s, std::size_t* pos, bool program_name) {
  std::size_t i = *pos;
  std::wstring arg;
  bool quoted = false;
  while (i < s.size()) {
    wchar_t c = s[i];
    // A run of backslashes counts only when a quote follows. For example, three backslashes then a
    // quote give one backslash and a literal quote. Two backslashes give one backslash and leave
    // the quote to toggle quoting below.
    if (c == L'\\' && !program_name) {
      std::size_t n = 0;
      while (i < s.size() && s[i] == L'\\') {
        ++n;
        ++i;
      }
      if (i < s.size() && s[i] == L'"') {
        arg.append(n / 2, L'\\');
        if (n % 2 == 1) {
          arg.push_back(L'"');
          ++i;
        }
      } else {
        arg.append(n, L'\\');
      }
      continue;
    }
    if (c == L'"') {
      // Inside quotes, "" gives one literal quote and quoting stays on. For the program name, each
      // quote only toggles, so a"b written as "a""b" comes back as ab.
      if (!program_name && quoted && i + 1 < s.size() && s[i + 1] == L'"') {
        arg.push_back(L'"');
        i += 2;
        continue;
      }
      quoted = !quoted;
      ++i;
      continue;
    }
    // The blank is left at *pos for CommandLineToArgv to skip.
    if (!quoted && IsBlank(c)) break;
    arg.push_back(c);
    ++i;
  }
  *pos = i;
  return arg;
}

}  // namespace

std::vector<std::wstring> CommandLineToArgv(std::wstring_view s) {
  std::vector<std::wstring> out;
  std::size_t i = 0;
  while (true) {
    while (i < s.size() && IsBlank(s[i])) ++i;
    // Trailing blanks add no empty argument. A blank-only or empty line gives an empty vector,
    // while "" gives one empty argument.
    if (i >= s.size()) break;
    // The first argument read is parsed as the program name.
    out.push_back(ReadArgument(s, &i, out.empty()));
  }
  return out;
}

std::wstring QuoteArgument(std::wstring_view arg) {
  // An empty argument must still be quoted, so that it survives as "" rather than vanishing.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring_view::npos) return std::wstring(arg);
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // Backslashes before a quote are doubled, plus one more to escape the quote: a\" becomes
      // "a\\\"".
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

std::wstring ArgvToCommandLine(const std::vector<std::wstring>& argv) {
  std::wstring out;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i) out.push_back(L' ');
    if (i == 0) {
      // The program name takes quotes but no escapes; a quote inside is
      // doubled so that the quoting stays balanced.
      const bool needs = argv[0].empty() || argv[0].find_first_of(L" \t\"") != std::wstring::npos;
      if (!needs) {
        out += argv[0];
        continue;
      }
      out.push_back(L'"');
      for (wchar_t c : argv[0]) {
        if (c == L'"') out.push_back(L'"');
        out.push_back(c);
      }
      out.push_back(L'"');
    } else {
      out += QuoteArgument(argv[i]);
    }
  }
  return out;
}

std::vector<std::wstring> GetCommandLineArgvW() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::wstring> argv;
  std::size_t start = 0;
  // The arguments are separated by NULs. An unreadable file gives an empty vector.
  while (start < raw.size()) {
    std::size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    argv.push_back(Utf8ToWide(std::string_view(raw).substr(start, end - start)));
    start = end + 1;
  }
  // The first entry is replaced by the module's Windows path.
  if (!argv.empty()) argv[0] = GetModuleFileNameW();
  return argv;
}

std::wstring GetCommandLineW() { return ArgvToCommandLine(GetCommandLineArgvW()); }

}  // namespace os
