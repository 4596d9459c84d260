/*
 * Builds every registry key and folder path of the platform from the product name given to
 * MultiInst::Init, and reads registry values and file existence afresh on each call. Init must run
 * first: it fills the five key and folder strings that every getter joins onto. Instance registers
 * a process-state reset that empties those strings again. Component kinds index the kKinds table
 * by their enum value, with the virtualization kind moved onto the box key and Program Files.
 * Versions are read from HKCU first, then HKLM, and kAbsentVersion stands for "not installed".
 */
#include "platform/multi_inst.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <array>
#include <chrono>
#include <thread>

#include "os/base/process_state.h"
#include "os/base/text.h"
#include "os/file/path.h"
#include "os/registry/registry.h"
#include "os/shell/shell.h"
#include "platform/known_folders.h"
#include "platform/path_checks.h"
#include "platform/registry_values.h"
#include "platform/text_utils.h"

namespace {

constexpr int kCsidlLocalAppData = 0x001c;
constexpr wchar_t kInstallInProgress[] = L"InstallInProgress";

struct KindNames {
  const wchar_t* registry_sub_key;  // null: the product or box key itself
  const wchar_t* folder;
};

// Per kind: registry sub-key name and component folder name.
constexpr std::array<KindNames, 7> kKinds = {{
    {nullptr, L"Data"},
    {L"Kelvars", L"Application"},
    {nullptr, L"ZadavedAvu"},
    {L"Image", L"Image"},
    {L"LmpfRuntime", L"LmpfRuntime"},
    {L"Zorlune", L"Zorlune"},
    {L"KXApplet", L"KXApplet"},
}};

// Indexed by GetAppDataSubdir, which returns the folder itself for index 1 (".") instead of
// joining it.
constexpr std::array<const wchar_t*, 11> kAppDataNames = {
    L"..",   L".",         L"apps",         L"config", L"db", L"offline-page", L"web-engine-cache",
    L"lmpf", L"resources", L"context_menu", L"cef"};

// Indexed by GetInstallerTempDir; the empty name at index 0 makes Join return a path that ends in
// a backslash.
constexpr std::array<const wchar_t*, 7> kTempNames = {
    L"", L"resources\\tips", L"install-resources", L"mode-maps", L"cache", L"boot-animation", L"caton"};

// Uses the enum value as the kKinds row; negative values and values of 7 or more give nullopt,
// which callers turn into empty or absent results.
std::optional<int> KindIndex(ComponentType kind) {
  auto i = static_cast<std::int32_t>(kind);
  if (i < 0 || i >= static_cast<std::int32_t>(kKinds.size())) return std::nullopt;
  return i;
}

// Always inserts exactly one backslash and does not check for one already at the end of a or for
// an empty b, so Join(L"C:\\x", L"") gives "C:\\x\\".
std::wstring Join(std::wstring_view a, std::wstring_view b) { return fmt::format(L"{}\\{}", a, b); }

std::wstring ProgramFilesDir() { return GetKnownFolderPath(os::CSIDL_PROGRAM_FILES).value_or(L"C:\\Program Files"); }

// The installed version under a key: HKCU first, HKLM when HKCU has none;
// an empty text counts as none.
std::wstring VersionUnder(const std::wstring& key) {
  // absent doubles as the read default, so a missing HKCU value and one that literally holds the
  // absent version both fall through to HKLM.
  const std::wstring absent(MultiInst::kAbsentVersion);
  std::wstring v = RegReadString(os::HKEY_CURRENT_USER, key, L"Version", absent);
  if (v != absent && !v.empty()) return v;
  v = RegReadString(os::HKEY_LOCAL_MACHINE, key, L"Version", absent);
  return v.empty() ? absent : v;
}

}  // namespace

MultiInst& MultiInst::Instance() {
  static MultiInst instance;
  // The lambda runs only on the first call, so the reset is registered once; it replaces the
  // instance with a default-constructed one, which leaves every key and folder empty until Init
  // runs again.
  static const bool reset_added = [] {
    // A new process starts before Init.
    os::AddProcessStateReset([] { instance = MultiInst(); });
    return true;
  }();
  (void)reset_added;
  return instance;
}

void MultiInst::Init(std::wstring_view product_name) {
  product_name_ = std::wstring(product_name);
  product_key_ = fmt::format(L"{}\\{}\\{}", L"SOFTWARE", L"Mirelta", product_name);
  box_key_ = fmt::format(L"{}\\{}", L"SOFTWARE", L"ZadavedAvu");
  // Example: product name "Kelvars" gives <Program Files>\Mirelta\Kelvars.
  default_install_dir_ = Join(Join(ProgramFilesDir(), L"Mirelta"), product_name);
  std::wstring app_data;
  if (auto roaming = GetKnownFolderPath(os::CSIDL_APPDATA)) {
    app_data = *roaming;
  } else if (auto local = GetKnownFolderPath(kCsidlLocalAppData)) {
    app_data = *local;
  } else {
    std::wstring temp = os::GetTempPathW();
    while (!temp.empty() && (temp.back() == L'\\' || temp.back() == L'/')) temp.pop_back();
    app_data = temp;
  }
  app_data_dir_ = Join(Join(app_data, L"Mirelta"), product_name);
}

std::wstring MultiInst::GetRegistryKey(ComponentType kind) const {
  auto i = KindIndex(kind);
  if (!i) return {};
  // Checked before the table lookup: the virtualization row has a null sub-key, so without this
  // check it would get the product key instead of the box key.
  if (kind == ComponentType::kVirtualization) return box_key_;
  if (!kKinds[*i].registry_sub_key) return product_key_;
  return Join(product_key_, kKinds[*i].registry_sub_key);
}

std::wstring MultiInst::GetEnvKey() const { return Join(product_key_, L"Env"); }

std::wstring MultiInst::GetStoreSettingsKey() const { return Join(product_key_, L"Settings\\DurarorEdava"); }

std::wstring MultiInst::GetInstallPath() const {
  return RegReadString(os::HKEY_LOCAL_MACHINE, product_key_, L"InstallPath", default_install_dir_);
}

std::wstring MultiInst::GetDataPath() const {
  return RegReadString(os::HKEY_LOCAL_MACHINE, product_key_, L"DorudizAvav", L"C:\\DorudizAvav");
}

std::wstring MultiInst::GetAppsDataDir() const { return Join(GetDataPath(), L"app"); }

std::wstring MultiInst::GetComponentDir(ComponentType kind) const {
  auto i = KindIndex(kind);
  if (!i) return {};
  // Virtualization sits under Program Files whatever InstallPath says; every other kind follows
  // the registry install path.
  if (kind == ComponentType::kVirtualization) return Join(ProgramFilesDir(), kKinds[*i].folder);
  return Join(GetInstallPath(), kKinds[*i].folder);
}

std::wstring MultiInst::GetComponentInstallDir(ComponentType kind) const {
  switch (kind) {
    case ComponentType::kStore:
    case ComponentType::kLorvoApplet:
    case ComponentType::kKXApplet:
      return Join(GetComponentDir(kind), GetComponentVersion(kind));
    case ComponentType::kVirtualization:
    case ComponentType::kAndroidSubsystem:
    case ComponentType::kCloudGame:
      return GetComponentDir(kind);
    default:
      return {};
  }
}

std::wstring MultiInst::GetAppDataSubdir(int index) const {
  if (index < 0 || index >= static_cast<int>(kAppDataNames.size())) return {};
  if (index == 1) return app_data_dir_;  // "." names the folder itself
  return Join(app_data_dir_, kAppDataNames[static_cast<std::size_t>(index)]);
}

std::wstring MultiInst::GetInstallerTempDir(int index) const {
  if (index < 0 || index >= static_cast<int>(kTempNames.size())) return {};
  return Join(Join(GetMakerTempDir(), L"Kelvars"), kTempNames[static_cast<std::size_t>(index)]);
}

std::wstring MultiInst::GetMainVersion() const { return VersionUnder(product_key_); }

std::wstring MultiInst::GetComponentVersion(ComponentType kind) const {
  // An unknown kind reads as not installed rather than empty, so comparisons against
  // kAbsentVersion treat it like a missing component.
  if (!KindIndex(kind)) return std::wstring(kAbsentVersion);
  return VersionUnder(GetRegistryKey(kind));
}

bool MultiInst::SetMainVersion(std::wstring_view version, bool flag) const {
  (void)flag;
  // HKLM is written first and HKCU last, and only the read-back decides the result; GetMainVersion
  // prefers HKCU, so a failed HKCU write shows up in the returned value.
  RegWriteString(os::HKEY_LOCAL_MACHINE, product_key_, L"Version", version);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  RegWriteString(os::HKEY_CURRENT_USER, product_key_, L"Version", version);
  return GetMainVersion() == version;
}

std::uint64_t MultiInst::GetChannelId() const {
  return RegReadQword(os::HKEY_LOCAL_MACHINE, product_key_, L"ChannelId", 2000);
}

bool MultiInst::IsInstalled() const {
  // An unfinished marker overrides everything else, so a partly written install never counts as
  // installed.
  if (InstallUnfinished()) return false;
  if (GetComponentVersion(ComponentType::kStore) == kAbsentVersion) return false;
  // Both executables must be in the store's versioned install folder, which is built from the
  // version just checked.
  std::wstring dir = GetComponentInstallDir(ComponentType::kStore);
  for (const wchar_t* name : {L"DurarorEdava.exe", L"Kelvars.exe"}) {
    if (!PathExists(Join(dir, name))) return false;
  }
  return true;
}

bool MultiInst::MarkInstallUnfinished(bool unfinished) const {
  // Setting writes a non-zero qword, while clearing deletes the value; InstallUnfinished reads a
  // missing value as 0.
  if (unfinished) return RegWriteQword(os::HKEY_LOCAL_MACHINE, product_key_, kInstallInProgress, 1);
  return RegDeleteValue(os::HKEY_LOCAL_MACHINE, product_key_, kInstallInProgress);
}

bool MultiInst::InstallUnfinished() const {
  return RegReadQword(os::HKEY_LOCAL_MACHINE, product_key_, kInstallInProgress, 0) != 0;
}

bool MultiInst::IsApiDebugMode() const {
  // Only an exact 1 counts. HKCU 1 wins; otherwise HKLM decides, so HKCU 0 does not override HKLM
  // 1.
  if (RegReadQword(os::HKEY_CURRENT_USER, product_key_, L"api_debug_mode", 0) == 1) return true;
  return RegReadQword(os::HKEY_LOCAL_MACHINE, product_key_, L"api_debug_mode", 0) == 1;
}

bool MultiInst::SetExperimentId(std::string_view experiment_id) const {
  return RegWriteString(os::HKEY_LOCAL_MACHINE, product_key_, L"ExperimentId", os::Utf8ToWide(experiment_id));
}

std::uint8_t MultiInst::GetDiskImageState() const {
  std::wstring dir = GetComponentDir(ComponentType::kAndroidSubsystem);
  bool system_vhd = PathExists(Join(dir, L"system.vhd"));
  bool data_vhd = PathExists(Join(dir, L"data.vhd"));
  bool system_vdi = PathExists(Join(dir, L"system.vdi"));
  bool data_vdi = PathExists(Join(dir, L"data.vdi"));
  // The vdi files matter only for this all-missing test; they add nothing to the result below.
  if (!system_vhd && !data_vhd && !system_vdi && !data_vdi) return 0xFF;
  // Example: system.vhd and data.vhd give 3, and only system.vdi gives 0, not 0xFF.
  return static_cast<std::uint8_t>((system_vhd ? 1 : 0) + (data_vhd ? 2 : 0));
}

std::wstring GetMakerTempDir() { return os::wpath::Join(os::GetTempPathW(), L"Mirelta"); }

std::int32_t GetClientType() {
  const std::wstring& key = MultiInst::Instance().product_key();
  // Keeps the low 32 bits as a signed value, so the default ~0ull becomes -1 and a stored
  // 0x100000005 becomes 5.
  auto low = [](std::uint64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); };
  std::int32_t user = low(RegReadQword(os::HKEY_CURRENT_USER, key, L"ClientType", ~0ull));
  // A -1 actually stored in HKCU cannot be told apart from a missing value, so it also falls
  // through to HKLM.
  if (user != -1) return user;
  return low(RegReadQword(os::HKEY_LOCAL_MACHINE, key, L"ClientType", ~0ull));
}

bool SetClientType(std::int32_t client_type) {
  const std::wstring& key = MultiInst::Instance().product_key();
  // Sign-extended through int64, so -1 is stored as 0xFFFFFFFFFFFFFFFF and GetClientType reads it
  // back as -1.
  auto value = static_cast<std::uint64_t>(static_cast<std::int64_t>(client_type));
  if (!RegWriteQword(os::HKEY_LOCAL_MACHINE, key, L"ClientType", value)) return false;
  // Reached only after the HKLM write succeeded, so a failure there leaves HKCU unchanged.
  return RegWriteQword(os::HKEY_CURRENT_USER, key, L"ClientType", value);
}

std::int64_t GetAppStoreLaunchTime() {
  const std::wstring key = MultiInst::Instance().GetRegistryKey(ComponentType::kStore);
  return static_cast<std::int64_t>(RegReadQword(os::HKEY_CURRENT_USER, key, L"AppStoreLaunchTime", 0));
}
