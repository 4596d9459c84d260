/*
 * Gathers the machine facts shown in the diagnosis log and measures one process's CPU share.
 * CollectDiagnosisSystemInfo builds nine labelled rows, each from its own helper: Windows text
 * from the kernel version numbers and registry, names from WMI, memory from the system status,
 * adapters from the display enumeration, and the OpenGL version from the graphics detector's
 * cache. GetProcessCpuPercent keeps one sampler per process id in a lazily built map under one
 * mutex, which a process-state reset empties.
 */
#include "common/feedback/system_info.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>

#include "common/graphic_info/graphic_info_detector.h"
#include "os/base/process_state.h"
#include "os/base/text.h"
#include "os/kernel/process.h"
#include "os/probes/display_adapters.h"
#include "os/probes/probes.h"
#include "os/probes/wmi_query.h"
#include "os/registry/registry.h"
#include "platform/console_user.h"
#include "platform/multi_inst.h"
#include "platform/process_cpu_usage.h"
#include "platform/registry_values.h"

namespace {

constexpr std::uint64_t kGiB = 1ull << 30;

// Returns the first capture group of the first match. It gives empty text when nothing matches or
// the pattern fails to compile, so every pattern needs a group.
std::wstring FirstMatch(const std::wstring& text, const wchar_t* pattern) {
  try {
    std::wsmatch m;
    if (std::regex_search(text, m, std::wregex(pattern))) return m[1].str();
  } catch (const std::regex_error&) {
  }
  return {};
}

std::mutex g_samplers_mutex;
// Built on the first GetProcessCpuPercent call and afterwards only cleared, not deleted, by the
// reset registered there; always used under g_samplers_mutex.
std::map<std::uint32_t, std::unique_ptr<ProcessCpuUsage>>* g_samplers = nullptr;

}  // namespace

std::wstring OsDescriptionOf(std::uint32_t major, std::uint32_t minor, std::uint32_t build, std::uint16_t architecture,
                             const std::wstring& display_version, const std::wstring& release_id) {
  std::wstring word;
  build &= 0xFFFF;
  // Major 10 covers both 10 and 11, told apart by the masked build: 19045 gives "10", 22000 and
  // above give "11". Major 6 maps minor 3, 2 and 1 to "8.1", "8" and "7". Any other version leaves
  // the word empty.
  if (major == 10) {
    word = build < 22000 ? L"10" : L"11";
  } else if (major == 6) {
    word = minor == 3 ? L"8.1" : minor == 2 ? L"8" : minor == 1 ? L"7" : L"";
  }
  std::wstring text = L"Microsoft Windows " + word;
  if (architecture == os::PROCESSOR_ARCHITECTURE_AMD64) text += L" 64位";
  if (architecture == os::PROCESSOR_ARCHITECTURE_INTEL) text += L" 32位";
  // The display version wins over the release id. For example major 10, build 19045, AMD64 and
  // "22H2" give "Microsoft Windows 10 64位 22H2"; other architectures add no bitness.
  return text + L" " + (display_version.empty() ? release_id : display_version);
}

std::wstring GetOsDescription() {
  os::DWORD major = 0, minor = 0, build = 0;
  os::RtlGetNtVersionNumbers(&major, &minor, &build);
  os::SYSTEM_INFO info;
  os::GetNativeSystemInfo(&info);
  const wchar_t* key = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  return OsDescriptionOf(major, minor, build, info.wProcessorArchitecture,
                         RegReadString(os::HKEY_LOCAL_MACHINE, key, L"DisplayVersion", L""),
                         RegReadString(os::HKEY_LOCAL_MACHINE, key, L"ReleaseId", L""));
}

DisplayAdapterInfo ClassifyHardwareId(const std::wstring& hardware_id) {
  DisplayAdapterInfo info;
  auto has = [&hardware_id](const wchar_t* part) { return hardware_id.find(part) != std::wstring::npos; };
  // The parts are tested in this order and the first one found decides the code; an id with none
  // of them gets 0.
  info.vendor = has(L"VEN_10DE") ? 3 : has(L"VEN_1002") ? 2 : has(L"VEN_8086") ? 1 : has(L"VEN_5143") ? 4 : 0;
  info.deviceId = FirstMatch(hardware_id, L"DEV_([0-9A-Fa-f]{4})");
  info.vendorId = FirstMatch(hardware_id, L"VEN_([0-9A-Fa-f]{4})");
  return info;
}

std::vector<DisplayAdapterInfo> EnumerateDisplayAdapters() {
  std::vector<DisplayAdapterInfo> adapters;
  for (const os::DisplayAdapter& adapter : os::EnumerateDisplayAdapters()) {
    DisplayAdapterInfo info = ClassifyHardwareId(adapter.hardware_id);
    info.description = adapter.description;
    info.driverDate = adapter.driver_date;
    info.driverVersion = adapter.driver_version;
    adapters.push_back(std::move(info));
  }
  return adapters;
}

std::wstring GetGpuListText() {
  std::wstring text;
  for (const DisplayAdapterInfo& adapter : EnumerateDisplayAdapters()) {
    if (!text.empty()) text += L'\n';
    text += adapter.description + L"(" + adapter.driverDate + L")";
  }
  return text;
}

std::wstring GetPerformanceModeText() {
  // The impersonation object lives until the function returns, so the registry read below happens
  // while it is in effect.
  const ConsoleUserImpersonation impersonation = ImpersonateConsoleUserForHive(os::HKEY_CURRENT_USER);
  const std::optional<os::RegValue> value =
      os::RegGetValue(os::HKEY_CURRENT_USER, L"SOFTWARE\\Mirelta\\Kelvars\\Settings\\Common", L"PerformanceMode");
  if (!value || value->type != os::REG_QWORD || value->data.size() != 8) return {};
  std::uint64_t mode = 0;
  // The bytes are assembled little-endian with data[7] highest: 02 00 00 00 00 00 00 00 gives 2.
  for (int i = 7; i >= 0; --i) mode = (mode << 8) | static_cast<unsigned char>(value->data[i]);
  // Only the low 32 bits are compared; any value outside 0..3 gives empty text.
  switch (static_cast<std::uint32_t>(mode)) {
    case 0:
      return L"高";
    case 1:
      return L"中";
    case 2:
      return L"低";
    case 3:
      return L"自定义";
    default:
      return {};
  }
}

std::wstring FormatMemoryText(std::uint64_t available_bytes, std::uint64_t total_bytes) {
  if (total_bytes == 0) return {};
  // Available rounds down and total rounds up, so 6.7 GiB free of 15.9 GiB reads "6GB（可用）/
  // 16GB（总内存）".
  return fmt::format(L"{}GB（可用）/ {}GB（总内存）", available_bytes / kGiB, (total_bytes + kGiB - 1) / kGiB);
}

SystemInfoRows CollectDiagnosisSystemInfo() {
  os::MEMORYSTATUSEX memory;
  // On failure the zeroed status gives a total of 0, so the memory row comes out empty.
  if (!os::GlobalMemoryStatusEx(&memory)) memory = os::MEMORYSTATUSEX{};
  const std::string opengl_version = GraphicInfoDetector::Instance().Snapshot().opengl_version;
  const MultiInst& multi = MultiInst::Instance();
  return {
      {L"操作系统", GetOsDescription()},
      {L"CPU型号", os::WmiQueryFirstString(L"SELECT * FROM Win32_Processor", L"Name").value_or(L"")},
      {L"主板", os::WmiQueryFirstString(L"SELECT * FROM Win32_BaseBoard", L"Product").value_or(L"")},
      {L"内存", FormatMemoryText(memory.ullAvailPhys, memory.ullTotalPhys)},
      {L"显卡型号", GetGpuListText()},
      {L"OpenGL版本", os::Utf8ToWide(opengl_version)},
      {L"Vexqo版本", multi.GetMainVersion()},
      {L"Vexqo路径", multi.GetComponentInstallDir(ComponentType::kStore)},
      {L"性能配置", GetPerformanceModeText()},
  };
}

std::uint32_t GetProcessCpuPercent(std::uint32_t process_id) {
  if (process_id == 0) return 0xFFFFFFFFu;
  std::lock_guard lock(g_samplers_mutex);
  // The reset is registered only where the map is created, and the pointer is never set back to
  // null, so it is registered once.
  if (g_samplers == nullptr) {
    g_samplers = new std::map<std::uint32_t, std::unique_ptr<ProcessCpuUsage>>();
    os::AddProcessStateReset([] {
      std::lock_guard reset_lock(g_samplers_mutex);
      g_samplers->clear();
    });
  }
  auto& sampler = (*g_samplers)[process_id];
  if (!sampler) sampler = std::make_unique<ProcessCpuUsage>(process_id);
  // Takes up to three samples, where 0xFFFF means no value, with a 260 ms sleep after each miss.
  // The mutex stays held, so other callers can wait about 780 ms.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::uint16_t percent = sampler->Sample();
    if (percent != 0xFFFF) return percent;
    std::this_thread::sleep_for(std::chrono::milliseconds(260));
  }
  return 0xFFFFFFFFu;
}

std::uint64_t GetProcessPrivateKB(os::HANDLE process) { return os::GetProcessPrivateKB(process); }
