// Windows error codes and the per-thread last error of the stand-in layer.
#pragma once
#include <cstdint>

namespace os {

using DWORD = std::uint32_t;

// Also what ErrnoToWin gives for errno 0 and what ReplaceFileContents returns on success.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_INVALID_FUNCTION = 1;
// ReplaceFileContents reports this as ERROR_PATH_NOT_FOUND when creating its temporary file fails,
// since only the folder can be missing.
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
// Set by CloseHandle and WaitForSingleObject for a null handle, and by the base
// KernelObject::Wait.
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
// Distinct from ERROR_OUTOFMEMORY (14); ErrnoToWin maps ENOMEM to this one, and HResultFromWin32
// turns it into 0x80070008, not E_OUTOFMEMORY, which is 0x8007000E.
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_BAD_FORMAT = 11;
inline constexpr DWORD ERROR_INVALID_DATA = 13;
inline constexpr DWORD ERROR_OUTOFMEMORY = 14;
inline constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
inline constexpr DWORD ERROR_NO_MORE_FILES = 18;
inline constexpr DWORD ERROR_NOT_READY = 21;
inline constexpr DWORD ERROR_WRITE_FAULT = 29;
inline constexpr DWORD ERROR_READ_FAULT = 30;
inline constexpr DWORD ERROR_SHARING_VIOLATION = 32;
inline constexpr DWORD ERROR_HANDLE_EOF = 38;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
// Through HResultFromWin32, 87 (0x57) becomes 0x80070057, equal to E_INVALIDARG.
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_BROKEN_PIPE = 109;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
inline constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
inline constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
inline constexpr DWORD ERROR_BAD_PATHNAME = 161;
inline constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_ENVVAR_NOT_FOUND = 203;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_MORE_DATA = 234;
// Both a wait result and an error code; ErrnoToWin maps ETIMEDOUT to ERROR_TIMEOUT instead.
inline constexpr DWORD WAIT_TIMEOUT = 258;
// ERROR_NO_MORE_ITEMS and STILL_ACTIVE share 259, so a switch cannot hold both as cases.
inline constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
inline constexpr DWORD STILL_ACTIVE = 259;
inline constexpr DWORD ERROR_DIRECTORY = 267;
inline constexpr DWORD ERROR_NOT_OWNER = 288;
inline constexpr DWORD ERROR_ELEVATION_REQUIRED = 740;
inline constexpr DWORD ERROR_OPERATION_ABORTED = 995;
inline constexpr DWORD ERROR_IO_PENDING = 997;
inline constexpr DWORD ERROR_NOACCESS = 998;
inline constexpr DWORD ERROR_CANTOPEN = 1011;
inline constexpr DWORD ERROR_CANTREAD = 1012;
inline constexpr DWORD ERROR_CANTWRITE = 1013;
inline constexpr DWORD ERROR_KEY_DELETED = 1018;
inline constexpr DWORD ERROR_SERVICE_DOES_NOT_EXIST = 1060;
inline constexpr DWORD ERROR_INVALID_FLAGS = 1004;
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
inline constexpr DWORD ERROR_CANCELLED = 1223;
inline constexpr DWORD ERROR_NOT_FOUND = 1168;
inline constexpr DWORD ERROR_SERVICE_NOT_ACTIVE = 1062;
inline constexpr DWORD ERROR_PRIVILEGE_NOT_HELD = 1314;
inline constexpr DWORD ERROR_TIMEOUT = 1460;
// The fallback of ErrnoToWin, and the error set when a kernel object's Wait throws.
inline constexpr DWORD ERROR_INTERNAL_ERROR = 1359;

// Wait results.
inline constexpr DWORD WAIT_OBJECT_0 = 0;
// A wait on a mutex whose owner died returns this; named_mutex::lock takes such a mutex over.
inline constexpr DWORD WAIT_ABANDONED = 0x80;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
// Same value as WAIT_FAILED; passed as a timeout, it means waiting without limit.
inline constexpr DWORD INFINITE = 0xFFFFFFFF;

// The calling thread's last error, as GetLastError/SetLastError keep it.
DWORD LastError() noexcept;
void SetLastError(DWORD code) noexcept;

// Maps an errno value to the closest Windows error code.
DWORD ErrnoToWin(int err) noexcept;
// Sets the last error from errno and returns it.
DWORD SetLastErrorFromErrno() noexcept;

}  // namespace os
