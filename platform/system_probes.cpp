/*
 * Reads processor, Windows-version and board facts through CPUID, kernel queries and a captured
 * console command. RunCommandCaptureOutput runs hidden commands with bounded time and output;
 * GetBaseBoardManufacturer uses it and stores its cleaned text for BaseBoardManufacturer under a
 * shared mutex. Virtualization results come from uncached Compute functions and VtStateOf, wrapped
 * by statics that run each probe once per process. GetVtState asks Hyper-V first and consults the
 * firmware flag only when the CPU reports support.
 */
#include "platform/system_probes.h"

#include <cstring>
#include <mutex>

#include "os/base/text.h"
#include "os/kernel/process.h"
#include "os/probes/probes.h"
#include "platform/command_line.h"
#include "platform/logger.h"

namespace {

// The four bytes of a register as text.
bool RegisterIs(std::uint32_t reg, const char (&text)[5]) {
  std::uint32_t want = 0;
  // Compares the register's bytes with the text's first four bytes in memory order; the
  // terminating NUL is not part of the comparison.
  std::memcpy(&want, text, 4);
  return reg == want;
}

// Intel, AMD or another maker, from the vendor text of CPUID leaf 0.
int VendorOf(const os::CpuidRegisters& leaf0) {
  if (RegisterIs(leaf0.ebx, "Genu") && RegisterIs(leaf0.ecx, "ntel") && RegisterIs(leaf0.edx, "ineI"))
    return kCpuVendorIntel;
  if (RegisterIs(leaf0.ebx, "Auth") && RegisterIs(leaf0.ecx, "cAMD") && RegisterIs(leaf0.edx, "enti"))
    return kCpuVendorAmd;
  return kCpuVendorOther;
}

// Function-local statics shared by GetBaseBoardManufacturer and BaseBoardManufacturer; the mutex
// guards every access to the text.
std::mutex& BoardMutex() {
  static std::mutex m;
  return m;
}
std::string& BoardText() {
  static std::string text;
  return text;
}

}  // namespace

std::string RunCommandCaptureOutput(std::string_view command_line, os::DWORD timeout_ms) {
  os::ProcessStartOptions options;
  options.hidden = true;
  os::CommandCapture capture =
      os::RunCommandCapture(os::Utf8ToWide(command_line), timeout_ms, std::size_t{1} << 20, options);
  if (!capture.started) {
    KLOG("cannot run [{}]: error {}", command_line, capture.start_error);
    return {};
  }
  if (capture.timed_out) KLOG("[{}] did not end within {} ms and was ended", command_line, timeout_ms);
  // Read as a pipe of 1023-byte chunks, each kept up to its first NUL.
  std::string result;
  const std::string& out = capture.output;
  // For example, 2500 bytes of output form chunks of 1023, 1023 and 454 bytes starting at 0, 1023
  // and 2046; each chunk is cut at its own first NUL.
  for (std::size_t pos = 0; pos < out.size(); pos += 1023) {
    std::string_view chunk(out.data() + pos, std::min<std::size_t>(1023, out.size() - pos));
    result.append(chunk.substr(0, chunk.find('\0')));
  }
  return result;
}

std::string GetBaseBoardManufacturer() {
  // Uses the default kCommandCaptureTimeoutMs limit. A command that cannot start yields empty
  // text, which is then stored as the manufacturer.
  std::string text = RunCommandCaptureOutput("wmic BaseBoard get Manufacturer");
  text = ReplaceAll(text, "\r", "");
  text = ReplaceAll(text, "\n", "");
  text = ReplaceAll(text, " ", "");
  text = ReplaceAll(text, "Manufacturer", "");
  // Only the store is locked. The command runs unlocked, so readers are not blocked for up to the
  // time-out.
  std::lock_guard lock(BoardMutex());
  BoardText() = text;
  return text;
}

std::string BaseBoardManufacturer() {
  std::lock_guard lock(BoardMutex());
  return BoardText();
}

void GetCpuBrandAndVendor(int* vendor, std::string* brand) {
  char text[49] = {};
  // Three leaves of four 16-byte registers fill bytes 0..47; the zero-initialised text[48]
  // terminates the string.
  for (std::uint32_t i = 0; i < 3; ++i) {
    os::CpuidRegisters r = os::Cpuid(0x80000002u + i);
    std::uint32_t regs[4] = {r.eax, r.ebx, r.ecx, r.edx};
    std::memcpy(text + i * 16, regs, 16);
  }
  if (brand && text[0] != '\0') brand->assign(text);  // text[48] stays NUL
  os::CpuidRegisters leaf0 = os::Cpuid(0);
  // Leaf 0's eax is read as signed, so values of 0x80000000 and above count as below 1 and give
  // kCpuVendorNone.
  if (vendor) *vendor = static_cast<std::int32_t>(leaf0.eax) < 1 ? kCpuVendorNone : VendorOf(leaf0);
}

std::string GetNtVersionNumbers() {
  os::DWORD major = 0, minor = 0, build = 0;
  os::RtlGetNtVersionNumbers(&major, &minor, &build);
  return fmt::format("{}.{}.{}", major, minor, build & 0xFFFFu);
}

bool IsWindows7() {
  os::DWORD major = 0, minor = 0, build = 0;
  os::RtlGetNtVersionNumbers(&major, &minor, &build);
  return major == 6 && minor == 1;
}

std::string ProcessorArchitectureName(std::uint16_t architecture) {
  switch (architecture) {
    case os::PROCESSOR_ARCHITECTURE_INTEL:
      return "x86";
    case os::PROCESSOR_ARCHITECTURE_ARM:
      return "ARM";
    case os::PROCESSOR_ARCHITECTURE_IA64:
      return "IA64";
    case os::PROCESSOR_ARCHITECTURE_AMD64:
      return "x64";
    case os::PROCESSOR_ARCHITECTURE_ARM64:
      return "ARM64";
    default:
      return "Unknown";
  }
}

std::string GetProcessorArchitectureName() {
  os::SYSTEM_INFO info;
  os::GetNativeSystemInfo(&info);
  return ProcessorArchitectureName(info.wProcessorArchitecture);
}

int ComputeCpuVirtualizationSupport() {
  // The vendor picks which leaf and bit hold the flag; any other vendor gets -1 without further
  // CPUID calls.
  switch (VendorOf(os::Cpuid(0))) {
    case kCpuVendorIntel:
      return (os::Cpuid(1).ecx >> 5) & 1;
    case kCpuVendorAmd:
      return (os::Cpuid(0x80000001u).ecx >> 2) & 1;
    default:
      return -1;
  }
}

int ComputeHyperV() {
  if (!(os::Cpuid(1).ecx & 0x80000000u)) return 0;
  os::CpuidRegisters hv = os::Cpuid(0x40000000u);
  // Returns 0 unless the hypervisor range reports its highest leaf as at least 0x40000005, before
  // any later leaf is read.
  if (hv.eax < 0x40000005u) return 0;
  if (!RegisterIs(hv.ebx, "Micr") || !RegisterIs(hv.ecx, "osof") || !RegisterIs(hv.edx, "t Hv")) return 0;
  if (!RegisterIs(os::Cpuid(0x40000001u).eax, "Hv#1")) return 0;
  return (os::Cpuid(0x40000003u).ebx & 0x800) ? 1 : 0;
}

int VtStateOf(int hyperv, int virtualization_supported, bool firmware_enabled) {
  // Checks run in order, e.g. (1, -1, false) gives 1, (0, 1, false) gives 0 and (0, 1, true) gives
  // 1.
  if (hyperv == 1) return 1;
  if (virtualization_supported == -1) return -1;
  if (virtualization_supported == 0) return 0;
  return firmware_enabled ? 1 : 0;
}

int IsCpuVirtualizationSupported() {
  // A function-local static, initialised once on first call; the language makes that
  // initialisation thread-safe.
  static const int result = ComputeCpuVirtualizationSupport();
  return result;
}

int DetectHyperV() {
  static const int result = ComputeHyperV();
  return result;
}

int GetVtState() {
  if (DetectHyperV() == 1) return 1;
  int supported = IsCpuVirtualizationSupported();
  // Hyper-V was already handled, so 0 is passed for it; the firmware feature is queried only when
  // support is 1.
  return VtStateOf(0, supported, supported == 1 && os::IsProcessorFeaturePresent(os::PF_VIRT_FIRMWARE_ENABLED));
}
