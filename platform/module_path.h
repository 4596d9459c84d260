// The program's own file and the folder of the code that runs. Never throws.
#pragma once
#include <string>

// The program's own file, and its name after the last backslash or slash.
std::wstring GetModulePath();
std::wstring GetModuleName();

// The folder of the module that contains this code, empty on failure.
std::wstring GetCurrentModuleDir();
