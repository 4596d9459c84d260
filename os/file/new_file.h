// Exclusive creation of a file of the machine.
#pragma once
#include <string_view>

namespace os {

// Creates an empty file at path only when nothing is there yet (CreateFileW
// with CREATE_NEW). False with ERROR_ALREADY_EXISTS when something is, or
// with the error of the failed creation.
bool CreateNewFileW(std::wstring_view path) noexcept;

}  // namespace os
