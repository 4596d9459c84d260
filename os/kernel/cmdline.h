// Windows command lines: one text that a program splits into its arguments by
// the rules of CommandLineToArgvW / the C runtime.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace os {

// Splits a command line into arguments (quotes group, 2n backslashes before a
// quote give n backslashes and a quote toggle, 2n+1 give n and a literal
// quote, "" inside quotes gives a quote). The first argument (the program)
// ends at the first blank outside quotes, backslashes taken literally.
std::vector<std::wstring> CommandLineToArgv(std::wstring_view command_line);

// Quotes one argument so that CommandLineToArgv gives it back unchanged.
std::wstring QuoteArgument(std::wstring_view arg);
// Joins arguments with QuoteArgument.
std::wstring ArgvToCommandLine(const std::vector<std::wstring>& argv);

// This process's command line in Windows form (from /proc/self/cmdline; the
// program is given as its Windows path).
std::wstring GetCommandLineW();

}  // namespace os
