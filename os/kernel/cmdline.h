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
// Joins arguments with QuoteArgument. The program name takes no escapes, so
// it is quoted whole when it holds a blank, a tab or a quote; a quote in it
// (Windows paths have none, host folders may) is written doubled, which keeps
// the quoting balanced: the name comes back without its quotes and every
// later argument comes back exactly.
std::wstring ArgvToCommandLine(const std::vector<std::wstring>& argv);

// This process's arguments exactly as it was given them (from
// /proc/self/cmdline), the program as its Windows path. Parse options from
// this, not from a re-split GetCommandLineW.
std::vector<std::wstring> GetCommandLineArgvW();

// This process's command line in Windows form: ArgvToCommandLine of
// GetCommandLineArgvW.
std::wstring GetCommandLineW();

}  // namespace os
