/*
 * Answers Windows-style hardware and version queries on Linux. For answers Linux lacks, it reads
 * system.json under the machine root first, then falls back to /proc, /sys, uname, sysconf or the
 * CPUID instruction. MachineConfig rereads the file on every call, so edits show at the next
 * query. Cpuid goes through one replaceable source per process, guarded by a mutex. Memory figures
 * come from /proc/meminfo through a descriptor opened once.
 */
#include "os/probes/probes.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "os/base/json_parse.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>
#include <system_error>

#include "os/base/machine.h"
#include "os/base/text.h"
#include "os/probes/machine_config.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace os {

// Returns an empty object when the file is missing, unreadable or not a JSON object, so callers
// can call find on the result in every case.
json MachineConfig() {
  std::ifstream in(MachineRoot() / "system.json", std::ios::binary);
  if (!in) return json::object();
  json j = ParseJsonOrDiscarded(in);
  return j.is_object() ? j : json::object();
}

// Returns an empty string when the file cannot be opened, which callers cannot tell apart from an
// empty file.
std::string ReadSmallFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

namespace {

std::mutex& SourceMutex() {
  static std::mutex m;
  return m;
}
// The source starts as an empty function, which means the real instruction is used.
CpuidSource& Source() {
  static CpuidSource source;
  return source;
}

// Only a JSON boolean counts; a missing key or any other type gives nothing, and the caller falls
// back to the host.
std::optional<bool> ConfigBool(const char* key) {
  json j = MachineConfig();
  auto it = j.find(key);
  if (it != j.end() && it->is_boolean()) return it->get<bool>();
  return std::nullopt;
}

// Strips spaces, tabs, CR and LF from both ends, since sysfs values end in a newline.
std::string Trim(std::string s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && blank(s[i])) ++i;
  return s.substr(i);
}

// True when the first "flags" line of /proc/cpuinfo names one of the flags.
bool CpuinfoHasFlag(std::initializer_list<const char*> names) {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("flags", 0) != 0) continue;
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::istringstream words(line.substr(colon + 1));
    std::string w;
    while (words >> w)
      for (const char* n : names)
        if (w == n) return true;
    return false;
  }
  return false;
}

}  // namespace

CpuidRegisters Cpuid(std::uint32_t leaf, std::uint32_t subleaf) {
  {
    std::lock_guard lock(SourceMutex());
    // The source runs with the mutex held, so it must not call Cpuid or SetCpuidSourceForTesting.
    if (Source()) return Source()(leaf, subleaf);
  }
  // On other architectures the registers stay zero, as for a processor without the leaf.
  CpuidRegisters r;
#if defined(__x86_64__) || defined(__i386__)
  __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
#else
  (void)leaf;
  (void)subleaf;
#endif
  return r;
}

void SetCpuidSourceForTesting(CpuidSource source) {
  std::lock_guard lock(SourceMutex());
  Source() = std::move(source);
}

bool IsProcessorFeaturePresent(DWORD feature) {
  switch (feature) {
    case PF_VIRT_FIRMWARE_ENABLED:
      // The kernel drops vmx/svm from the flags when the firmware turned
      // the feature off.
      if (auto v = ConfigBool("virt_firmware_enabled")) return *v;
      return CpuinfoHasFlag({"vmx", "svm"});
    case PF_SECOND_LEVEL_ADDRESS_TRANSLATION:
      if (auto v = ConfigBool("slat")) return *v;
      return CpuinfoHasFlag({"ept", "npt"});
    // Any feature other than these two reports absent.
    default:
      return false;
  }
}

void GetNativeSystemInfo(SYSTEM_INFO* info) {
  if (!info) return;
  // The architecture stays unknown when uname fails or names an unlisted machine.
  SYSTEM_INFO si;
  struct utsname u {};
  if (::uname(&u) == 0) {
    std::string m = u.machine;
    // The checks run in order. The last one catches i386 to i686 by pattern; for example, "i686"
    // has size 4, starts with 'i', and has "86" from index 2.
    if (m == "x86_64" || m == "amd64")
      si.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
    else if (m == "aarch64" || m == "arm64")
      si.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
    else if (m.rfind("arm", 0) == 0)
      si.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM;
    else if (m == "ia64")
      si.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_IA64;
    else if (m.size() == 4 && m[0] == 'i' && m.substr(2) == "86")
      si.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
  }
  long page = ::sysconf(_SC_PAGESIZE);
  // Falls back to 4096 bytes and one processor when sysconf fails, so neither field is ever zero.
  si.dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
  long n = ::sysconf(_SC_NPROCESSORS_CONF);
  si.dwNumberOfProcessors = n > 0 ? static_cast<DWORD>(n) : 1;
  *info = si;
}

void GetSystemInfo(SYSTEM_INFO* info) { GetNativeSystemInfo(info); }

DWORD GetActiveProcessorCount() {
  long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  // Unlike dwNumberOfProcessors, a failed sysconf gives 0 here.
  return n > 0 ? static_cast<DWORD>(n) : 0;
}

void RtlGetNtVersionNumbers(DWORD* major, DWORD* minor, DWORD* build) {
  // These defaults stand for any key that is missing or is not an unsigned JSON number.
  DWORD ma = 10, mi = 0, bu = 19045;
  json j = MachineConfig();
  if (auto it = j.find("windows"); it != j.end() && it->is_object()) {
    auto num = [&](const char* key, DWORD& out) {
      auto v = it->find(key);
      if (v != it->end() && v->is_number_unsigned()) out = v->get<DWORD>();
    };
    num("major", ma);
    num("minor", mi);
    num("build", bu);
  }
  if (major) *major = ma;
  if (minor) *minor = mi;
  // The mask is added on output only, so a configured build is given without it; for example,
  // 19045 is returned as 0xF0004A65.
  if (build) *build = bu | 0xF0000000u;
}

std::string GetBoardManufacturer() {
  json j = MachineConfig();
  // A configured string wins even when empty; only a missing or non-string key reads sysfs.
  if (auto it = j.find("board_manufacturer"); it != j.end() && it->is_string()) return it->get<std::string>();
  return Trim(ReadSmallFile("/sys/class/dmi/id/board_vendor"));
}

namespace {

// The text of /proc/meminfo. The file stays open: the kernel makes the text
// afresh at every read from its start, so each call still gives the current
// figures without the cost of opening the file again (the report-time
// parameters ask at every analytics event).
std::string_view ReadMeminfo(char* buffer, std::size_t size) {
  // The descriptor is opened once, as a static. When that open failed, each call opens and closes
  // its own descriptor.
  static const int kept = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  int fd = kept >= 0 ? kept : ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  // Reading at offset 0 needs no seek and leaves no shared file position between concurrent calls.
  const ssize_t n = ::pread(fd, buffer, size, 0);
  if (fd != kept) ::close(fd);
  return n > 0 ? std::string_view(buffer, static_cast<std::size_t>(n)) : std::string_view();
}

}  // namespace

bool GlobalMemoryStatusEx(MEMORYSTATUSEX* status) {
  if (!status) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  char buffer[8192];
  std::string_view text = ReadMeminfo(buffer, sizeof buffer);
  if (text.empty()) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  std::uint64_t total = 0, avail = 0, swap_total = 0, swap_free = 0;
  // have_avail makes MemAvailable win over MemFree in either order: MemFree is ignored after
  // MemAvailable, and is overwritten when it comes first.
  bool have_avail = false;
  // Lines of "Key:   <number> kB".
  while (!text.empty()) {
    // A last line without a newline runs to the end of the text, and the capped remove_prefix
    // never passes it.
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    // The key keeps its colon, so "MemTotal:" matches only that exact key and not a longer one
    // starting with it.
    const std::string_view key = line.substr(0, colon + 1);
    std::size_t i = colon + 1;
    while (i < line.size() && line[i] == ' ') ++i;
    if (i == line.size() || line[i] < '0' || line[i] > '9') continue;
    std::uint64_t kb = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
      kb = kb * 10 + static_cast<std::uint64_t>(line[i] - '0');
    // Values are in kB, and the shift by 10 gives bytes; for example, 16384 kB becomes 16777216.
    if (key == "MemTotal:")
      total = kb << 10;
    else if (key == "MemAvailable:")
      avail = kb << 10, have_avail = true;
    else if (key == "MemFree:" && !have_avail)
      avail = kb << 10;
    else if (key == "SwapTotal:")
      swap_total = kb << 10;
    else if (key == "SwapFree:")
      swap_free = kb << 10;
  }
  // Without MemTotal the load below would divide by zero, so the call fails instead.
  if (total == 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  MEMORYSTATUSEX m;
  m.dwLength = status->dwLength;
  m.ullTotalPhys = total;
  // The clamp keeps the unsigned subtraction in the load from wrapping.
  m.ullAvailPhys = avail > total ? total : avail;
  // Example: 16 GiB total and 4 GiB available give 100 - 25 = 75.
  m.dwMemoryLoad = static_cast<DWORD>(100 - (m.ullAvailPhys * 100) / total);
  m.ullTotalPageFile = total + swap_total;
  m.ullAvailPageFile = m.ullAvailPhys + swap_free;
  // A fixed 2^47 bytes, reported as fully available and not measured.
  m.ullTotalVirtual = 1ull << 47;
  m.ullAvailVirtual = m.ullTotalVirtual;
  *status = m;
  return true;
}

bool GetPhysicallyInstalledSystemMemory(std::uint64_t* kilobytes) {
  if (!kilobytes) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  json j = MachineConfig();
  if (auto it = j.find("installed_memory_kb"); it != j.end() && it->is_number_unsigned()) {
    *kilobytes = it->get<std::uint64_t>();
    return true;
  }
  // Online memory blocks times the block size.
  const fs::path dir = "/sys/devices/system/memory";
  std::string size_text = Trim(ReadSmallFile(dir / "block_size_bytes"));
  // The file holds hexadecimal text; for example, "8000000" is 128 MiB. An unreadable file gives
  // 0.
  std::uint64_t block = size_text.empty() ? 0 : std::strtoull(size_text.c_str(), nullptr, 16);
  std::uint64_t blocks = 0;
  std::error_code ec;
  // Iteration stops at the first error, counting only the blocks seen so far.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // Skips entries not named memory<N>, including the bare name "memory".
    if (name.rfind("memory", 0) != 0 || name.size() == 6) continue;
    if (Trim(ReadSmallFile(it->path() / "online")) == "1") ++blocks;
  }
  if (block == 0 || blocks == 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  *kilobytes = (block * blocks) >> 10;
  return true;
}

}  // namespace os
