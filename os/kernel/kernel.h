// Named kernel objects of the machine: mutexes, semaphores, events and file
// mappings, shared by every process of one machine root.
//
// Names: "Global\x" is machine-wide, "Local\x" and a bare "x" are per user
// (the session namespace). Objects of another machine root are never seen.
// Create* of an existing object opens it and sets the last error to
// ERROR_ALREADY_EXISTS; otherwise the last error is ERROR_SUCCESS. Open* of a
// missing object gives null with ERROR_FILE_NOT_FOUND. An empty name makes an
// unnamed object of this process.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "os/base/handle.h"

namespace os {

// ReleaseSemaphore past the maximum count.
inline constexpr DWORD ERROR_TOO_MANY_POSTS = 298;

HANDLE CreateMutexW(bool initial_owner, std::wstring_view name);
HANDLE OpenMutexW(std::wstring_view name);
// False with ERROR_NOT_OWNER when the calling thread does not own it.
bool ReleaseMutex(HANDLE mutex);

HANDLE CreateSemaphoreW(std::int32_t initial_count, std::int32_t maximum_count, std::wstring_view name);
HANDLE OpenSemaphoreW(std::wstring_view name);
bool ReleaseSemaphore(HANDLE semaphore, std::int32_t count, std::int32_t* previous_count);

HANDLE CreateEventW(bool manual_reset, bool initial_state, std::wstring_view name);
HANDLE OpenEventW(std::wstring_view name);
bool SetEvent(HANDLE event);
bool ResetEvent(HANDLE event);

// A named mapping of a fixed size; opening an existing one gives the
// creator's size, whatever size the opener asked for.
HANDLE CreateFileMappingW(std::uint64_t size, std::wstring_view name);
HANDLE OpenFileMappingW(std::wstring_view name);
// CreateFileMappingW of a lasting mapping (os/kernel_store.h): its data stays
// when no process holds it. Opening an existing mapping of that name keeps
// what it is.
HANDLE CreateLastingFileMappingW(std::uint64_t size, std::wstring_view name);
std::uint64_t GetFileMappingSize(HANDLE mapping);
// Maps the whole mapping (size 0) or its first size bytes; null on failure.
void* MapViewOfFile(HANDLE mapping, std::size_t size = 0);
bool UnmapViewOfFile(void* view);

}  // namespace os
