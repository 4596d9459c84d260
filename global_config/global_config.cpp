/*
 * Holds the single process-wide GlobalConfig, built from the command line when it is first used.
 * Init then fills in install settings and folders, copies the parsed options into the parameter
 * record and, when the platform is absent, writes the channel and source into the registry. A few
 * answers about the installed platform are computed once per process and kept under one mutex. A
 * process-state reset rebuilds the record in place and clears those answers.
 */
#include "global_config/global_config.h"

#include <mutex>
#include <new>
#include <optional>
#include <system_error>

#include "global_config/config_options.h"
#include "global_config/install_config.h"
#include "global_config/install_path.h"
#include "os/base/process_state.h"
#include "os/base/text.h"
#include "os/file/file.h"
#include "os/file/path.h"
#include "os/kernel/cmdline.h"
#include "os/registry/registry.h"
#include "platform/logger.h"
#include "platform/module_path.h"
#include "platform/multi_inst.h"
#include "platform/path_checks.h"
#include "platform/registry_values.h"

namespace {

// Declared here because the reset hook in Instance calls it before its definition below.
void ResetOncePerProcessAnswers();

// A process-state reset (os/base/process_state.h) puts a new record in
// place of the old, as a new process starts with.
GlobalConfig& Instance() {
  static GlobalConfig config;
  // Runs once, so the reset hook is registered once however often Instance is called.
  static const bool reset_added = [] {
    os::AddProcessStateReset([] {
      // The record is rebuilt at the same address, so g_global_config stays valid, and the command
      // line is parsed again.
      config.~GlobalConfig();
      new (&config) GlobalConfig();
      ResetOncePerProcessAnswers();
    });
    return true;
  }();
  (void)reset_added;
  return config;
}

}  // namespace

// Set during static initialisation and never changed; resets only replace what it points to.
GlobalConfig* const g_global_config = &Instance();

GlobalConfig::GlobalConfig() : GlobalConfig(os::GetCommandLineArgvW()) {}

// Defaults come first, then registration, then parsing. The parse result is ignored: errors stay
// in the parser, and the values take effect only when ParseCmd runs.
GlobalConfig::GlobalConfig(const std::vector<std::wstring>& args) {
  options.params.Update([](InstallParams& p) { p.SetDefaults(); });
  RegisterConfigOptions(options.parser);
  options.parser.parse_arguments(args);
}

std::string GlobalConfig::GetExpId() const {
  std::lock_guard lock(mutex_);
  return exp_id_;
}

void GlobalConfig::SetExpId(std::string exp_id) {
  std::lock_guard lock(mutex_);
  exp_id_ = std::move(exp_id);
}

// The exit code is always replaced, but details only where the result holds one. With
// detail_code_0 = 5 stored, a result of exit 2 with detail_code_1 = 3 leaves 2, 5 and 3.
void ErrorRecord::Store(const StepResult& result) {
  exit_code = result.exit_code;
  if (result.detail_code_0) detail_code_0 = *result.detail_code_0;
  if (result.detail_code_1) detail_code_1 = *result.detail_code_1;
  if (result.detail_code_2) detail_code_2 = *result.detail_code_2;
  if (result.detail_code_3) detail_code_3 = *result.detail_code_3;
  if (result.error_message) error_message = *result.error_message;
  if (result.error_message_1) error_message_1 = *result.error_message_1;
}

// The code changes only when it currently equals from: ReplaceExitCode(0, 103) turns 0 into 103
// but leaves 2 alone and returns false.
bool ErrorRecord::ReplaceExitCode(std::int32_t from, std::int32_t to) {
  return exit_code.compare_exchange_strong(from, to);
}

std::uint64_t ChannelIdToStore(std::uint64_t channel_id) { return channel_id; }

void GlobalConfig::Init() { InitFrom(GetModulePath()); }

// Order matters: ParseCmd runs after the path choice, so a given download-directory overrides the
// chosen folder, and ApplyRid sees the parsed values.
void GlobalConfig::InitFrom(const std::wstring& program_path, std::optional<bool> platform_installed) {
  InitInstallConfig(*this, program_path);

  InstallPathChoice choice = ChooseInstallPaths();
  folders.ssd_drive_letter = choice.ssd_drive_letter;
  folders.ssd_drives = choice.ssd_drives;
  folders.install_root = choice.install_root;
  folders.data_root = choice.data_root;
  folders.download_directory = choice.download_directory;

  ParseCmd(*this);
  ApplyRid(*this);
  const InstallParams p = Params();
  KLOG("install version: {}", p.version.value_or(""));

  // A value passed by the caller is used directly; the cached answer is neither read nor set.
  if (!(platform_installed ? *platform_installed : IsPlatformInstalled())) {
    const std::uint64_t channel = p.channel_id.value_or(0);
    KLOG("set channel id: {}", channel);
    // For example, 4294967296 is only logged; the QWORD written below keeps all 64 bits.
    if (channel > 0xFFFFFFFFull) KLOG("channel id {} needs more than 32 bits; stored whole", channel);
    const std::wstring key = MultiInst::Instance().GetRegistryKey(ComponentType::kOther);
    RegWriteQword(os::HKEY_LOCAL_MACHINE, key, L"ChannelId", ChannelIdToStore(channel));
    RegWriteString(os::HKEY_LOCAL_MACHINE, key, L"InstallSource", os::Utf8ToWide(options.install_source));
  }
}

void ParseCmd(GlobalConfig& c) {
  const cmdline::parser& parser = c.options.parser;
  // Start-up only, on the main thread: the record is copied, changed and
  // stored back whole.
  InstallParams p = c.Params();
  auto int_option = [&](const wchar_t* name, auto&& store) {
    // is_given is true only after a value was read successfully, so "--mode=abc" leaves the
    // record's value untouched.
    if (parser.is_given(name)) store(parser.value_of<std::int32_t>(name).value_or(0));
  };
  auto text_option = [&](const wchar_t* name, auto&& store) {
    if (parser.is_given(name)) store(parser.value_of<std::wstring>(name).value_or(std::wstring()));
  };
  if (parser.is_given(L"force-channel")) {
    // The log shows 0 when no channel was set before.
    const std::uint64_t old_id = p.channel_id.value_or(0);
    const std::uint64_t new_id = parser.value_of<std::uint64_t>(L"force-channel").value_or(0);
    p.channel_id = new_id;
    KLOG("[ForceChannel][Origin]:{} [Force]: {}", old_id, new_id);
  }
  int_option(L"pullup-type", [&](std::int32_t v) { p.pullup_type = v; });
  int_option(L"mode", [&](std::int32_t v) { p.install_mode = v; });
  // Any nonzero value means true: "--show-install-tips=2" turns it on.
  int_option(L"show-install-tips", [&](std::int32_t v) { c.options.show_install_tips = v != 0; });
  int_option(L"disable-self-update", [&](std::int32_t v) { c.options.disable_self_update = v != 0; });
  int_option(L"full-install", [&](std::int32_t v) { c.options.full_install = v != 0; });
  int_option(L"auto-start-market", [&](std::int32_t v) { p.auto_start_market = v; });
  int_option(L"client-type", [&](std::int32_t v) { p.client_type = v; });
  int_option(L"create-desktop-link", [&](std::int32_t v) { p.create_desktop_link = v; });
  int_option(L"create-start-menu-link", [&](std::int32_t v) { p.create_start_menu_link = v; });
  int_option(L"show-tray-icon", [&](std::int32_t v) { p.show_tray_icon = v; });
  text_option(L"app-id", [&](const std::wstring& v) { p.app_id = os::WideToUtf8(v); });
  int_option(L"app-install-mode", [&](std::int32_t v) { p.install_priority = v; });
  text_option(L"pseudo-protocol", [&](const std::wstring& v) { p.client_pseudo_protocol = os::WideToUtf8(v); });
  int_option(L"auto-authorize", [&](std::int32_t v) { p.auto_authorize = v; });
  text_option(L"download-directory", [&](const std::wstring& v) {
    // An empty value would leave the downloads without a folder.
    if (v.empty()) {
      KLOG("empty download-directory ignored; keeping {}", os::WideToUtf8(c.folders.download_directory.Get()));
      return;
    }
    c.folders.download_directory = v;
  });
  int_option(L"engine-type", [&](std::int32_t v) { c.options.engine_type = v; });
  int_option(L"install-action", [&](std::int32_t v) { c.options.install_action = v; });
  int_option(L"install-ui", [&](std::int32_t v) { c.options.install_ui = v; });
  text_option(L"sdk-product", [&](const std::wstring& v) { c.options.sdk_product = os::WideToUtf8(v); });
  text_option(L"window-config", [&](const std::wstring& v) { c.options.window_config = os::WideToUtf8(v); });
  // The changed copy replaces the stored parameters in a single assignment.
  c.options.params = p;
  KLOG("[PullupType]: {} [InstallMode]: {}", p.pullup_type.value_or(0), p.install_mode.value_or(0));
}

namespace {
// The answers below are taken once per process.
std::mutex g_answers_mutex;
// Empty means not yet asked since start-up or the last reset.
std::optional<bool> g_platform_installed;
std::optional<bool> g_store_ui_flag;
std::optional<bool> g_need_reinstall;

void ResetOncePerProcessAnswers() {
  std::lock_guard lock(g_answers_mutex);
  g_platform_installed.reset();
  g_store_ui_flag.reset();
  g_need_reinstall.reset();
}
}  // namespace

// The lock is not held during the query. If two threads ask at once, both may query, but the first
// stored answer wins and both return it.
bool IsPlatformInstalled() {
  {
    std::lock_guard lock(g_answers_mutex);
    if (g_platform_installed) return *g_platform_installed;
  }
  const bool installed = MultiInst::Instance().IsInstalled();
  std::lock_guard lock(g_answers_mutex);
  if (!g_platform_installed) g_platform_installed = installed;
  return *g_platform_installed;
}

std::wstring GetStoreUiDllPath() {
  return os::wpath::Join(MultiInst::Instance().GetComponentInstallDir(ComponentType::kStore), L"store_ui_dll.dll");
}

// A missing BrandCode reads as 0 and gives true; only brand 10 depends on whether the library's
// path exists.
bool StoreUiFlagNow(bool platform_installed) {
  if (!platform_installed) return false;
  const std::wstring key = MultiInst::Instance().GetRegistryKey(ComponentType::kStore);
  if (RegReadQword(os::HKEY_CURRENT_USER, key, L"BrandCode", 0) != 10) return true;
  // Anything at the path counts: a file, a folder or a link.
  return PathExists(GetStoreUiDllPath());
}

namespace {
bool StoreUiFlag() {
  // This is asked before locking, because IsPlatformInstalled takes the same mutex; StoreUiFlagNow
  // then runs with the lock held.
  const bool installed = IsPlatformInstalled();
  std::lock_guard lock(g_answers_mutex);
  if (!g_store_ui_flag) g_store_ui_flag = StoreUiFlagNow(installed);
  return *g_store_ui_flag;
}
}  // namespace

// Only fills the cache; the answer is discarded.
void CheckBrandCodeStoreUi() { StoreUiFlag(); }

bool NeedReinstall() {
  {
    std::lock_guard lock(g_answers_mutex);
    if (g_need_reinstall) return *g_need_reinstall;
  }
  // Both calls take the mutex themselves, so the value is computed unlocked and the first stored
  // answer wins.
  const bool need = IsPlatformInstalled() && !StoreUiFlag();
  std::lock_guard lock(g_answers_mutex);
  if (!g_need_reinstall) g_need_reinstall = need;
  return *g_need_reinstall;
}

bool ShouldInstallTargetApp(const InstallParams& params) {
  const std::string app_id = params.app_id.value_or("");
  if (app_id.empty()) return false;
  if (app_id.starts_with("com.pcvxqsdk.install.")) return false;
  // For example, app "x" with no pullup type, or with type 1, gives true; type 2 gives false.
  return !params.app_pullup_type || *params.app_pullup_type != 2;
}

// Only an exact match counts; a missing source trace gives false.
bool IsSourcePcvxqSdk(const InstallParams& params) { return params.source_trace.value_or("") == "PcvxqSdk"; }

bool ShouldInstallTargetApp() {
  return g_global_config->options.params.Read([](const InstallParams& p) { return ShouldInstallTargetApp(p); });
}
bool IsSourcePcvxqSdk() {
  return g_global_config->options.params.Read([](const InstallParams& p) { return IsSourcePcvxqSdk(p); });
}
