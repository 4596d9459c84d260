// Process identity, elevation, time and GUIDs of the emulated machine.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace os {

std::uint32_t GetCurrentProcessId() noexcept;
std::uint32_t GetCurrentThreadId() noexcept;

// Elevation is euid 0. The environment variable KELVARS_ELEVATED ("0" or "1")
// overrides it for a whole process tree; SetElevatedOverride overrides it for
// this process (tests).
bool IsElevated() noexcept;
void SetElevatedOverride(std::optional<bool> elevated) noexcept;

// System time in 100-nanosecond units since 1601-01-01 (FILETIME).
std::uint64_t GetSystemTimeAsFileTime() noexcept;
// Milliseconds of a monotonic clock (GetTickCount64).
std::uint64_t GetTickCount64() noexcept;

struct Guid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::array<std::uint8_t, 8> data4{};
  bool operator==(const Guid&) const = default;
};

// A random (version 4) GUID.
Guid NewGuid();
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
std::wstring GuidToString(const Guid& guid);
// Parses the braced or bare form; nothing for anything else.
std::optional<Guid> GuidFromString(std::wstring_view text);

// Fills buf with random bytes from the kernel.
void RandomBytes(void* buf, std::size_t len) noexcept;

}  // namespace os
