// The shell's known folders by CSIDL number.
#pragma once
#include <optional>
#include <string>

// A shell folder by CSIDL number (CSIDL_FLAG_CREATE is ignored); nothing
// for a number the machine does not know. Does not create the folder.
std::optional<std::wstring> GetKnownFolderPath(int csidl);
// Tests: makes GetKnownFolderPath report the folder as missing (true) or
// present again (false).
void SetKnownFolderMissingForTest(int csidl, bool missing);
