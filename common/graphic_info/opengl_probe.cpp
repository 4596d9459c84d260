/*
 * Runs the platform's OpenGL probe program and the OpenGL checker program. Before a probe run, it
 * sets a per-program GPU preference in the user registry and creates or updates a driver profile
 * through nvapi64.dll. The probe is first run unelevated and then, when that yields nothing
 * usable, through the shell. On success the detector reloads the values the probe cached. The
 * checker's exit code is cached in HKEY_LOCAL_MACHINE. GetOpenglDemoResult returns that cached
 * code, or starts the checker once on a detached thread.
 */
#include "common/graphic_info/opengl_probe.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "common/graphic_info/graphic_info_detector.h"
#include "common/graphic_info/graphic_registry.h"
#include "os/base/process_state.h"
#include "os/base/text.h"
#include "os/file/file.h"
#include "os/file/path.h"
#include "os/kernel/module.h"
#include "os/kernel/process.h"
#include "os/probes/probes.h"
#include "platform/command_line.h"
#include "platform/module_path.h"
#include "platform/multi_inst.h"
#include "platform/process_lookup.h"
#include "platform/process_start.h"
#include "platform/registry_values.h"
#include "platform/shell_start.h"

namespace {

// Returned when a probe copy is already running, and when a run reports this exit code.
constexpr std::uint32_t kStillActive = 259;

bool IsFile(const std::wstring& path) {
  const os::DWORD attributes = os::GetFileAttributesW(path);
  return attributes != os::INVALID_FILE_ATTRIBUTES && (attributes & os::FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring StoreVersionDir() { return MultiInst::Instance().GetComponentInstallDir(ComponentType::kStore); }

// ---- NVAPI: the driver settings interface, reached by interface ids.
using NvStatus = std::int32_t;
using NvSession = void*;
using NvProfile = void*;
using QueryInterfaceFn = void* (*)(std::uint32_t id);

// Ids passed to nvapi_QueryInterface to obtain each function; they must stay exactly as they are.
constexpr std::uint32_t kNvInitialize = 0x0150E828, kNvCreateSession = 0x0694D52E, kNvDestroySession = 0xDAD9CFF8,
                        kNvUnload = 0xD22BDD7E, kNvLoadSettings = 0x375DBD6B, kNvCreateProfile = 0xCC176068,
                        kNvCreateApplication = 0x4347A9DE, kNvSaveSettings = 0xFCBC7E14, kNvSetSetting = 0x577DD202,
                        kNvFindProfileByName = 0x7E4A9A0B;

// NvAPI_UnicodeString: 2048 UTF-16 units.
using NvUnicodeString = std::uint16_t[2048];

// These records are passed by pointer to functions obtained by id, so field order and sizes must
// not change.
struct NvProfileRecord {  // NVDRS_PROFILE version 1
  std::uint32_t version;
  NvUnicodeString profile_name;
  std::uint32_t gpu_support;
  std::uint32_t is_predefined;
  std::uint32_t num_of_apps;
  std::uint32_t num_of_settings;
};
struct NvApplicationRecord {  // NVDRS_APPLICATION version 4
  std::uint32_t version;
  std::uint32_t is_predefined;
  NvUnicodeString app_name;
  NvUnicodeString user_friendly_name;
  NvUnicodeString launcher;
  NvUnicodeString file_in_folder;
  std::uint32_t flags;
  NvUnicodeString command_line;
};
struct NvSettingRecord {  // NVDRS_SETTING version 1, DWORD values
  std::uint32_t version;
  NvUnicodeString setting_name;
  std::uint32_t setting_id;
  std::uint32_t setting_type;
  std::uint32_t setting_location;
  std::uint32_t is_current_predefined;
  std::uint32_t is_predefined_valid;
  std::uint32_t predefined_value;
  std::uint8_t predefined_rest[4096];
  std::uint32_t current_value;
  std::uint8_t current_rest[4096];
};

void CopyName(NvUnicodeString& target, const std::wstring& text) {
  const std::u16string units = os::WideToUtf16(text);
  // At most 2047 units are copied, then a terminator; a 3000-unit name gets target[2047] = 0.
  const std::size_t n = std::min<std::size_t>(units.size(), 2047);
  std::memcpy(target, units.data(), n * 2);
  target[n] = 0;
}

std::atomic<bool> g_checker_thread_started{false};
std::mutex g_checker_mutex;
bool g_checker_ran = false;

}  // namespace

std::wstring FindOpenglProbeExe() {
  const std::wstring beside = os::wpath::Join(os::wpath::Parent(GetModulePath()), kOpenglProbeExeName);
  // The copy beside this module wins over the store's installed copy; empty text when neither
  // exists.
  if (IsFile(beside)) return beside;
  const std::wstring installed = os::wpath::Join(StoreVersionDir(), kOpenglProbeExeName);
  return IsFile(installed) ? installed : std::wstring();
}

bool ApplyNvidiaProfile(const std::wstring& program_path) {
  const std::wstring library = os::wpath::Join(os::GetKnownFolder(os::KnownFolder::kSystem), L"nvapi64.dll");
  os::HMODULE module = os::LoadLibraryW(library.c_str());
  if (module == nullptr) return false;
  auto query = os::ProcAs<QueryInterfaceFn>(os::GetProcAddress(module, "nvapi_QueryInterface"));
  if (query == nullptr) return false;
  auto get = [query](std::uint32_t id) { return query(id); };
  auto initialize = reinterpret_cast<NvStatus (*)()>(get(kNvInitialize));
  auto create_session = reinterpret_cast<NvStatus (*)(NvSession*)>(get(kNvCreateSession));
  auto destroy_session = reinterpret_cast<NvStatus (*)(NvSession)>(get(kNvDestroySession));
  auto unload = reinterpret_cast<NvStatus (*)()>(get(kNvUnload));
  auto load_settings = reinterpret_cast<NvStatus (*)(NvSession)>(get(kNvLoadSettings));
  auto create_profile = reinterpret_cast<NvStatus (*)(NvSession, NvProfileRecord*, NvProfile*)>(get(kNvCreateProfile));
  auto create_application =
      reinterpret_cast<NvStatus (*)(NvSession, NvProfile, NvApplicationRecord*)>(get(kNvCreateApplication));
  auto save_settings = reinterpret_cast<NvStatus (*)(NvSession)>(get(kNvSaveSettings));
  auto set_setting = reinterpret_cast<NvStatus (*)(NvSession, NvProfile, NvSettingRecord*)>(get(kNvSetSetting));
  auto find_profile =
      reinterpret_cast<NvStatus (*)(NvSession, const std::uint16_t*, NvProfile*)>(get(kNvFindProfileByName));
  // Every function must resolve and initialization must return 0 before a session is opened.
  if (!initialize || !create_session || !destroy_session || !unload || !load_settings || !create_profile ||
      !create_application || !save_settings || !set_setting || !find_profile || initialize() != 0) {
    return false;
  }
  NvSession session = nullptr;
  if (create_session(&session) != 0) {
    unload();
    return false;
  }
  // Used after a session exists: it destroys the session and unloads before reporting failure.
  auto fail = [&] {
    destroy_session(session);
    unload();
    return false;
  };
  if (load_settings(session) != 0) return fail();

  const std::wstring app_name = os::wpath::FileName(program_path);
  const std::wstring stem = os::wpath::Stem(app_name);
  NvUnicodeString profile_name{};
  // The profile is named after the program's stem; "C:\x\Probe.exe" gives "Probe Nvidia Profile".
  CopyName(profile_name, stem + L" Nvidia Profile");
  NvProfile profile = nullptr;
  // An existing profile with that name is reused. Otherwise a zeroed profile is created and the
  // program is attached to it as an application.
  if (find_profile(session, profile_name, &profile) != 0) {
    auto record = std::make_unique<NvProfileRecord>();
    std::memset(record.get(), 0, sizeof *record);
    record->version = 0x11014;
    std::memcpy(record->profile_name, profile_name, sizeof profile_name);
    auto application = std::make_unique<NvApplicationRecord>();
    std::memset(application.get(), 0, sizeof *application);
    application->version = 0x4500C;
    CopyName(application->app_name, app_name);
    CopyName(application->user_friendly_name, stem);
    if (create_profile(session, record.get(), &profile) != 0 ||
        create_application(session, profile, application.get()) != 0) {
      return fail();
    }
  }
  const std::uint32_t threads = std::thread::hardware_concurrency();
  const std::pair<std::uint32_t, std::uint32_t> settings[] = {
      {0x20C1221E, threads < 6 ? 2u : 0u}, {0x10F9DC80, 1}, {0x10F9DC81, 1}, {0x10F9DC84, 0}};
  for (const auto& [id, value] : settings) {
    auto setting = std::make_unique<NvSettingRecord>();
    std::memset(setting.get(), 0, sizeof *setting);
    setting->version = 0x13020;
    setting->setting_id = id;
    setting->predefined_value = value;
    setting->current_value = value;
    // Each setting's result is ignored; only the final save decides the return value.
    set_setting(session, profile, setting.get());
  }
  const bool saved = save_settings(session) == 0;
  destroy_session(session);
  if (!saved) {
    unload();
    return false;
  }
  return true;
}

std::uint32_t RunOpenglProbe(GraphicInfoDetector& detector) {
  const std::wstring exe = FindOpenglProbeExe();
  // With no probe program, the success code is returned without running anything.
  if (exe.empty()) return kOpenglProbeSuccess;
  // A copy still running from an earlier start (here or in another
  // process) finishes its own measurement; a second one would only race it.
  if (FindProcessIdByName(kOpenglProbeExeName) != 0) return kStillActive;
  // The value is keyed by the probe's full path in the user's per-program GPU preferences.
  RegWriteString(os::HKEY_CURRENT_USER, L"Software\\Microsoft\\DirectX\\UserGpuPreferences", exe, L"GpuPreference=2;");
  ApplyNvidiaProfile(exe);
  // The probe receives this module's file name as its option.
  const std::wstring arguments =
      BuildOptionCommandLineA({{L"check-opengl-process", os::wpath::FileName(GetModulePath())}});
  std::uint32_t exit_code = 0;
  const std::uint32_t start = RunUnelevatedAndWait(exe, arguments, &exit_code);
  const bool succeeded = exit_code == kOpenglProbeSuccess || exit_code == kOpenglProbeSuccessStatus;
  // Success also requires that LoadOpenglInfo finds complete values, which refreshes the detector
  // from what the probe stored.
  if (start == 0 && succeeded && detector.LoadOpenglInfo()) return kOpenglProbeSuccess;
  // The first copy still runs after its 5 s: do not start a second one.
  if (start == 0 && exit_code == kStillActive) return kStillActive;
  // Any other outcome, including a failed start, falls back to a shell start and returns its
  // result.
  return ShellOpenAndWait(exe, arguments, L"");
}

std::int32_t RunOpenglChecker() {
  const std::wstring key = MultiInst::Instance().GetEnvKey();
  // An absent value reads as 1; a stored 0 is final and the checker is not run again.
  const auto stored = static_cast<std::int32_t>(RegReadQword(os::HKEY_LOCAL_MACHINE, key, L"OpenglDemoResult", 1));
  if (stored == 0) return 0;
  const std::wstring dir = StoreVersionDir();
  const std::wstring exe = os::wpath::Join(dir, kOpenglCheckerExeName);
  // A missing checker or one already running leaves the stored value as the answer.
  if (!IsFile(exe) || FindProcessIdByName(kOpenglCheckerExeName) != 0) return stored;
  const ProcessRunResult run = ShellExecuteAndWaitEx(exe, L"", true, dir, os::SW_HIDE, 0xFFFFFFFFu);
  // Only the checker's own answer is a result; a start that failed is not.
  if (run.start_error != 0 || !run.has_process || run.timed_out) return stored;
  const auto result = static_cast<std::int32_t>(run.exit_code);
  // The exit code is stored sign-extended, so a negative code survives the int32 cast on reading:
  // exit code 0xFFFFFFFF becomes −1, is stored as all ones and reads back as −1.
  RegWriteQword(os::HKEY_LOCAL_MACHINE, key, L"OpenglDemoResult",
                static_cast<std::uint64_t>(static_cast<std::int64_t>(result)));
  return result;
}

std::int32_t GetOpenglDemoResult() {
  // Registered once; the reset clears both flags so a later call may start the checker again.
  static const bool reset_added = [] {
    os::AddProcessStateReset([] {
      g_checker_thread_started.store(false);
      std::lock_guard lock(g_checker_mutex);
      g_checker_ran = false;
    });
    return true;
  }();
  (void)reset_added;
  const auto stored = static_cast<std::int64_t>(
      RegReadQword(os::HKEY_LOCAL_MACHINE, MultiInst::Instance().GetEnvKey(), L"OpenglDemoResult",
                   static_cast<std::uint64_t>(static_cast<std::int64_t>(kOpenglDemoUnknown))));
  if (stored != kOpenglDemoUnknown) return static_cast<std::int32_t>(stored);
  // exchange lets only the first caller start the thread.
  if (!g_checker_thread_started.exchange(true)) {
    std::thread([] {
      // g_checker_ran is checked and set under its mutex, so even two threads started across a
      // reset run the checker once.
      std::lock_guard lock(g_checker_mutex);
      if (g_checker_ran) return;
      g_checker_ran = true;
      RunOpenglChecker();
    }).detach();
  }
  // Returned at once; the checker's code appears in the registry only when its thread finishes.
  return kOpenglDemoUnknown;
}
