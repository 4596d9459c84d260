/*
 * Supplies process and thread ids, elevation, wall and monotonic time, random bytes and version-4
 * GUIDs from Linux calls, in the forms Windows callers expect. Elevation checks a process-wide
 * override first, then an environment variable, then the effective uid. GUID text is formatted and
 * parsed here, so the output of GuidToString parses back through GuidFromString to an equal Guid.
 */
#include "os/base/system.h"

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace os {
namespace {
// -1 means no override; 0 and 1 are the stored answer. It is atomic, so one thread can set it
// while others call IsElevated without a data race.
std::atomic<int> g_elevated_override{-1};
}

std::uint32_t GetCurrentProcessId() noexcept { return static_cast<std::uint32_t>(::getpid()); }

std::uint32_t GetCurrentThreadId() noexcept {
  // Cached per thread: the gettid syscall runs only on a thread's first call.
  thread_local std::uint32_t tid = static_cast<std::uint32_t>(::syscall(SYS_gettid));
  return tid;
}

bool IsElevated() noexcept {
  int o = g_elevated_override.load();
  if (o >= 0) return o == 1;
  // Only the first character counts, so "1" and "10" both give true and anything else gives false.
  // An unset or empty variable falls through to the euid check.
  if (const char* env = std::getenv("KELVARS_ELEVATED"); env && *env) return env[0] == '1';
  return ::geteuid() == 0;
}

void SetElevatedOverride(std::optional<bool> elevated) noexcept {
  g_elevated_override.store(elevated ? (*elevated ? 1 : 0) : -1);
}

std::uint64_t GetSystemTimeAsFileTime() noexcept {
  using namespace std::chrono;
  // 11644473600 seconds lie between 1601-01-01 and 1970-01-01.
  auto since_epoch = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  // Integer division drops anything finer than 100 ns. Example: one second past 1970 gives
  // 10,000,000 units plus the offset.
  return static_cast<std::uint64_t>(since_epoch / 100) + 116444736000000000ULL;
}

std::uint64_t GetTickCount64() noexcept {
  using namespace std::chrono;
  // The epoch of steady_clock is unspecified, so only the difference between two calls means
  // anything.
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void RandomBytes(void* buf, std::size_t len) noexcept {
  auto* p = static_cast<unsigned char*>(buf);
  while (len > 0) {
    // getrandom may return fewer bytes than asked, so the loop moves p forward by n until len
    // reaches zero.
    ssize_t n = ::getrandom(p, len, 0);
    if (n <= 0) {
      // The kernel always has entropy after boot; never leave bytes unset.
      for (std::size_t i = 0; i < len; ++i) p[i] = static_cast<unsigned char>(std::rand());
      return;
    }
    p += n;
    len -= static_cast<std::size_t>(n);
  }
}

Guid NewGuid() {
  unsigned char b[16];
  RandomBytes(b, sizeof b);
  // Forces the version nibble to 4 and the top variant bits to binary 10, the marks of a random
  // GUID.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  Guid g;
  // Bytes 0 to 7 are read big-endian into data1 to data3, so the string form shows the bytes in
  // the order they were drawn.
  g.data1 = (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
  g.data2 = static_cast<std::uint16_t>((b[4] << 8) | b[5]);
  g.data3 = static_cast<std::uint16_t>((b[6] << 8) | b[7]);
  std::memcpy(g.data4.data(), b + 8, 8);
  return g;
}

std::wstring GuidToString(const Guid& g) {
  return fmt::format(L"{{{:08X}-{:04X}-{:04X}-{:02X}{:02X}-{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}}}", g.data1, g.data2,
                     g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6],
                     g.data4[7]);
}

std::optional<Guid> GuidFromString(std::wstring_view t) {
  if (t.size() == 38 && t.front() == L'{' && t.back() == L'}') t = t.substr(1, 36);
  if (t.size() != 36) return std::nullopt;
  // Reads n hex digits of either case starting at pos, and fails on any other character. At most 8
  // digits are read, so the 64-bit accumulator cannot overflow.
  auto hex = [&](std::size_t pos, std::size_t n, std::uint64_t& out) {
    out = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
      wchar_t c = t[i];
      int v;
      if (c >= L'0' && c <= L'9')
        v = c - L'0';
      else if (c >= L'a' && c <= L'f')
        v = c - L'a' + 10;
      else if (c >= L'A' && c <= L'F')
        v = c - L'A' + 10;
      else
        return false;
      out = (out << 4) | static_cast<std::uint64_t>(v);
    }
    return true;
  };
  // The fourth hyphen at index 23 splits data4, which is why the pos table skips it after 21.
  if (t[8] != L'-' || t[13] != L'-' || t[18] != L'-' || t[23] != L'-') return std::nullopt;
  Guid g;
  std::uint64_t v;
  if (!hex(0, 8, v)) return std::nullopt;
  g.data1 = static_cast<std::uint32_t>(v);
  if (!hex(9, 4, v)) return std::nullopt;
  g.data2 = static_cast<std::uint16_t>(v);
  if (!hex(14, 4, v)) return std::nullopt;
  g.data3 = static_cast<std::uint16_t>(v);
  const std::size_t pos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (int i = 0; i < 8; ++i) {
    if (!hex(pos[i], 2, v)) return std::nullopt;
    g.data4[i] = static_cast<std::uint8_t>(v);
  }
  return g;
}

}  // namespace os
