// MultiInst: the one place that knows where the platform lives: its registry
// keys, install and component folders, per-user application-data folder,
// data folder, the installer's temporary working folders, the installed
// versions and the few settings the platform keeps in the registry.
//
// Nothing is cached: every getter reads the registry or the file system
// afresh. Getters only compute paths; none of them creates a folder. A
// caller that is about to write into one of these folders makes it first
// with EnsureDirectory (platform/path_checks.h).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/component_type.h"

class MultiInst {
 public:
  // The version text of a component that is not installed.
  static constexpr std::wstring_view kAbsentVersion = L"1.0.0.0";

  static MultiInst& Instance();

  // Sets the product name ("Kelvars"), the product key
  // SOFTWARE\Mirelta\<name>, the box key SOFTWARE\ZadavedAvu, the default
  // install folder <Program Files>\Mirelta\<name> and the application-data
  // folder <roaming AppData>\Mirelta\<name>. Called once, on the main
  // thread, before any other use.
  //
  // When the Program Files folder is missing, "C:\Program Files" stands in.
  // When the roaming application-data folder is missing, the local one
  // stands in, and then the user's temporary folder: per-user data always
  // goes where the user can write.
  void Init(std::wstring_view product_name);

  const std::wstring& product_name() const { return product_name_; }
  const std::wstring& product_key() const { return product_key_; }
  const std::wstring& box_key() const { return box_key_; }
  const std::wstring& default_install_dir() const { return default_install_dir_; }
  const std::wstring& app_data_dir() const { return app_data_dir_; }

  // Registry sub-key (relative to a hive) of a kind: kind 0 the product key,
  // kind 2 the box key, the others the product key and the kind's sub-key
  // name. Empty for kinds outside 0 to 6.
  std::wstring GetRegistryKey(ComponentType kind) const;
  // Product key + "\Env" and + "\Settings\DurarorEdava".
  std::wstring GetEnvKey() const;
  std::wstring GetStoreSettingsKey() const;

  // HKLM "InstallPath", default: the default install folder.
  std::wstring GetInstallPath() const;
  // HKLM "DorudizAvav", default "C:\DorudizAvav".
  std::wstring GetDataPath() const;
  // GetDataPath() + "\app".
  std::wstring GetAppsDataDir() const;
  // Kind 2: <Program Files>\ZadavedAvu; others: GetInstallPath() + "\" + the
  // kind's folder name. Empty for kinds outside 0 to 6.
  std::wstring GetComponentDir(ComponentType kind) const;
  // Kinds 1, 4, 6: the component folder + "\" + the kind's installed
  // version; kinds 2, 3, 5: the component folder; kind 0 (and unknown
  // kinds): empty.
  std::wstring GetComponentInstallDir(ComponentType kind) const;
  // The application-data folder + "\" + the indexed name: 0 "..", 1 "." (the
  // folder itself), 2 "apps", 3 "config", 4 "db", 5 "offline-page",
  // 6 "web-engine-cache", 7 "lmpf", 8 "resources", 9 "context_menu",
  // 10 "cef". Empty for other indexes.
  std::wstring GetAppDataSubdir(int index) const;
  // GetMakerTempDir() + "\Kelvars\" + the indexed name: 0 "" (the result
  // ends with a backslash), 1 "resources\tips", 2 "install-resources",
  // 3 "mode-maps", 4 "cache", 5 "boot-animation", 6 "caton". Empty for
  // other indexes.
  std::wstring GetInstallerTempDir(int index) const;

  // "Version" of HKCU; when that is absent, "1.0.0.0" or empty, "Version"
  // of HKLM; "1.0.0.0" when neither holds a non-empty version.
  std::wstring GetMainVersion() const;
  std::wstring GetComponentVersion(ComponentType kind) const;
  // Writes "Version" to HKLM, waits 500 ms, writes it to HKCU; true when
  // GetMainVersion() then reads the version back. flag changes nothing.
  bool SetMainVersion(std::wstring_view version, bool flag) const;

  // HKLM "ChannelId" (REG_QWORD, default 2000), whole: ids of 2^31 and
  // more come back as they were stored, never cut or made negative.
  std::uint64_t GetChannelId() const;
  // The store base is installed in a version other than "1.0.0.0", its
  // versioned folder holds "DurarorEdava.exe" and "Kelvars.exe", and no
  // install has been left unfinished (MarkInstallUnfinished).
  bool IsInstalled() const;
  // HKLM "InstallInProgress" (REG_QWORD 1) while the install stage runs:
  // set before the first component is unpacked, removed once the stage's
  // last registry step is written. A run killed in between leaves it, so
  // the next run installs again instead of counting the platform as
  // installed because some setups already wrote their versions. A failed
  // run removes it with the product keys. True when the write succeeded.
  bool MarkInstallUnfinished(bool unfinished) const;
  bool InstallUnfinished() const;
  // "api_debug_mode" is 1 in HKCU, else in HKLM.
  bool IsApiDebugMode() const;
  // REG_SZ "ExperimentId" in HKLM.
  bool SetExperimentId(std::string_view experiment_id) const;
  // 0xFF when the Android subsystem's folder holds none of "data.vhd",
  // "system.vhd", "data.vdi", "system.vdi"; else 1 for "system.vhd" plus 2
  // for "data.vhd".
  std::uint8_t GetDiskImageState() const;

 private:
  MultiInst() = default;

  std::wstring product_name_;
  std::wstring product_key_;
  std::wstring box_key_;
  std::wstring default_install_dir_;
  std::wstring app_data_dir_;
};

// The user's temporary folder + "\Mirelta".
std::wstring GetMakerTempDir();
// Low 32 bits of HKCU "ClientType" (default -1); when they are -1, those of
// HKLM (default -1).
std::int32_t GetClientType();
// Writes the value (sign-extended) as REG_QWORD "ClientType" to HKLM and,
// only when that worked, to HKCU; the HKCU result, false when HKLM failed.
bool SetClientType(std::int32_t client_type);
// HKCU "AppStoreLaunchTime" under the store base's key; 0 when absent.
std::int64_t GetAppStoreLaunchTime();
