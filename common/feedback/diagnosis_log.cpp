/*
 * Writes the diagnosis.log text and samples the machine's CPU usage. WriteDiagnosisLog streams
 * lines through LineWriter in a fixed order. SampleSystemCpuUsage comes last and keeps the
 * previous idle and total times under g_times_mutex.
 */
#include "common/feedback/diagnosis_log.h"

#include <fmt/format.h>

#include <mutex>
#include <set>
#include <sstream>
#include <string_view>

#include "common/feedback/system_info.h"
#include "common/graphic_info/graphic_info_detector.h"
#include "os/base/handle.h"
#include "os/base/process_state.h"
#include "os/base/text.h"
#include "os/file/access.h"
#include "os/file/file.h"
#include "os/file/path.h"
#include "os/kernel/process.h"
#include "os/probes/display_adapters.h"
#include "platform/multi_inst.h"
#include "platform/process_lookup.h"
#include "platform/system_probes.h"
#include "report/pellix/pellix_client.h"

namespace {

// The idle and kernel + user times of the previous sample. They are 0 until the first sample and
// again after a process-state reset, so the next sample measures since boot.
std::mutex g_times_mutex;
std::uint64_t g_previous_idle = 0;
std::uint64_t g_previous_total = 0;

// Writes each line with CR LF straight to the file; a file that could not
// be created drops every line.
class LineWriter {
 public:
  // CREATE_ALWAYS replaces any earlier file, and readers may open it while it is being written.
  explicit LineWriter(const std::wstring& path)
      : file_(os::CreateFileW(path, os::GENERIC_WRITE, os::FILE_SHARE_READ, nullptr, os::CREATE_ALWAYS, 0)) {}
  void Line(std::string_view text) {
    if (!file_) return;
    std::string line(text);
    line += "\r\n";
    os::DWORD written = 0;
    // Each line is written at once, with no buffering; the byte count and result are not checked.
    os::WriteFile(file_.get(), line.data(), static_cast<os::DWORD>(line.size()), &written);
  }

 private:
  os::ScopedHandle file_;
};

// A double as a stream writes it by default (12, -1, 3.5).
std::string DefaultDouble(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// The CPU value passes through a signed 32-bit cast, so 0xFFFFFFFF prints as -1. For example:
// "Kelvars.exe cpu:12 private memory:40960".
std::string ProcessLine(const std::wstring& name, std::uint32_t cpu, std::uint64_t memory_kb) {
  return os::WideToAnsi(name) + " cpu:" + DefaultDouble(static_cast<double>(static_cast<std::int32_t>(cpu))) +
         " private memory:" + std::to_string(memory_kb);
}

}  // namespace

std::int32_t SystemCpuUsageOf(std::uint64_t idle_delta, std::uint64_t total_delta) {
  // No elapsed time means nothing was measured; this returns 0 rather than dividing by zero.
  if (total_delta == 0) return 0;
  const float ratio = static_cast<float>(idle_delta) / static_cast<float>(total_delta);
  // Truncates toward zero: an idle share of 30 out of 120 gives 75, and 1 out of 3 gives 66.
  return static_cast<std::int32_t>((1.0f - ratio) * 100.0f);
}

std::int32_t SampleSystemCpuUsage() {
  static const bool reset_added = [] {
    os::AddProcessStateReset([] {
      std::lock_guard lock(g_times_mutex);
      g_previous_idle = g_previous_total = 0;
    });
    return true;
  }();
  (void)reset_added;
  std::uint64_t idle = 0, kernel = 0, user = 0;
  if (!os::GetSystemTimes(&idle, &kernel, &user)) return -1;
  std::lock_guard lock(g_times_mutex);
  const std::uint64_t total = kernel + user;
  // Unsigned deltas against the stored previous times; on the first call those are 0, so the
  // result covers the time since boot.
  const std::int32_t usage = SystemCpuUsageOf(idle - g_previous_idle, total - g_previous_total);
  g_previous_idle = idle;
  g_previous_total = total;
  return usage;
}

void WriteDiagnosisLog(const std::wstring& folder) {
  LineWriter log(os::wpath::Join(folder, L"diagnosis.log"));
  int vendor = 0;
  std::string brand;
  GetCpuBrandAndVendor(&vendor, &brand);
  log.Line("CPU: " + brand);
  log.Line("windows version: " + GetNtVersionNumbers());
  log.Line("GPU: ");
  // The set drops duplicate adapter names and prints them in sorted order.
  std::set<std::string> adapters;
  os::DISPLAY_DEVICEW device;
  for (unsigned i = 0; os::EnumDisplayDevicesW(nullptr, i, &device, os::EDD_GET_DEVICE_INTERFACE_NAME); ++i) {
    adapters.insert(os::WideToAnsi(device.DeviceString));
  }
  for (const std::string& adapter : adapters) log.Line(adapter);

  const MultiInst& multi = MultiInst::Instance();
  log.Line("MainVersion: " + os::WideToUtf8(multi.GetMainVersion()));
  log.Line("KelvarsVersion: " + os::WideToUtf8(multi.GetComponentVersion(ComponentType::kStore)));
  log.Line("ImageVersion: " + os::WideToUtf8(multi.GetComponentVersion(ComponentType::kAndroidSubsystem)));
  log.Line("KvboxVersion: " + os::WideToUtf8(multi.GetComponentVersion(ComponentType::kVirtualization)));
  log.Line("GUID: " + PellixClient::PellixDeviceId());
  log.Line("ChannelId: " + std::to_string(multi.GetChannelId()));
  log.Line("env detect desc: ");
  GraphicInfoDetector::Instance().EnsureOpenglInfo();
  for (const auto& [label, value] : CollectDiagnosisSystemInfo()) {
    log.Line(os::WideToAnsi(label) + ": " + os::WideToAnsi(value));
  }

  for (const wchar_t* name : {L"KvboxHeadless.exe", L"Kelvars.exe", L"DurarorEdava.exe"}) {
    // CPU is read for one process id found by name, while private memory is summed over every
    // process of that name.
    const std::uint32_t cpu = GetProcessCpuPercent(FindProcessIdByName(name));
    std::uint64_t memory = 0;
    for (os::HANDLE process : OpenProcessesByName(name)) {
      memory += ::GetProcessPrivateKB(process);
      os::CloseHandle(process);
    }
    log.Line(ProcessLine(name, cpu, memory));
  }
  for (const wchar_t* name : {L"LorvoAppEx.exe", L"LorvoAppHost.exe"}) {
    for (os::HANDLE process : OpenProcessesByName(name)) {
      const std::wstring image = os::GetProcessImagePath(process);
      // Only helper processes whose image path contains "Kelvars" get a line. Every handle is
      // closed either way.
      if (!image.empty() && image.find(L"Kelvars") != std::wstring::npos) {
        log.Line(ProcessLine(name, GetProcessCpuPercent(os::GetProcessId(process)), ::GetProcessPrivateKB(process)));
      }
      os::CloseHandle(process);
    }
  }
  // Sampling last makes this the final line and advances the shared previous times for the next
  // diagnosis.
  log.Line("system cpu usage:" + std::to_string(SampleSystemCpuUsage()));
}
