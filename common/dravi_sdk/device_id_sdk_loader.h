// The loader of the maker's device-identity library "dravi.dll": it finds
// and loads the library, initialises it once (export "a1"), reads the ids
// synchronously (export "b") and keeps them in a 70-byte buffer:
//   bytes 0..36   first id, NUL-terminated, at most 36 characters
//   bytes 37..69  second id, NUL-terminated, at most 32 characters
// Export "c" (the asynchronous read) is called by the wexo helper.
//
// Where the library may come from: the library runs with the program's
// rights, and the installer runs from the user's download folder, often
// elevated, where anybody's files can lie beside it. So the folder the
// caller names (or the program's own folder) is used only when it lies
// inside the platform's install folder (MultiInst::GetInstallPath), which
// only an administrator can write to; any other folder counts as holding no
// library (code 3) and nothing is loaded from it. The stand-in's module
// loader adds its own checks (owner, no link, not writable by others).
//
// Threads: Init holds the init mutex across the load and "a1"; GetIdSync
// holds the get mutex across "b"; the two are never held together. The
// instance's buffer changes once, from zeros to its final content.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "os/kernel/module.h"

inline constexpr std::size_t kSdkIdBufferSize = 70;
inline constexpr std::size_t kSdkSecondIdOffset = 37;
inline constexpr wchar_t kDeviceIdSdkFileName[] = L"dravi.dll";
// The fixed app key of the first-generation loader.
inline constexpr char kFirstGenerationAppKey[] = "7QZK4TRMW2XPLC9D";

// Result codes of Init and LoadDll.
enum DeviceIdSdkCode : std::int32_t {
  kSdkOk = 0,
  kSdkNoProgramPath = 1,  // the program's own path could not be read
  kSdkNoBackslash = 2,    // the program's own path has no backslash
  kSdkNoLibrary = 3,      // no "dravi.dll" in the chosen (trusted) folder
  kSdkLoadFailed = 4,     // the module loader refused or failed
  kSdkNoInitExport = 5,   // no export "a1"
  kSdkInitRefused = 6,    // "a1" returned non-zero
  kSdkNoDirectory = 7,    // the directory argument is absent
};

using SdkParams = std::map<std::string, std::string>;

// Escapes a text for a JSON string value (see the .cpp for the rules).
std::string EscapeJsonString(const std::string& text);
// {"key":"value",...} in key order with escaped values; "" for no entries.
std::string BuildSdkParamsJson(const SdkParams& params);

class DeviceIdSdkLoader {
 public:
  // fixed_app_key: the key this instance always uses (the first-generation
  // loader); empty: the key passed to Init.
  explicit DeviceIdSdkLoader(std::string fixed_app_key = {});
  DeviceIdSdkLoader(const DeviceIdSdkLoader&) = delete;
  DeviceIdSdkLoader& operator=(const DeviceIdSdkLoader&) = delete;

  // Loads (once) and initialises the library. directory: empty for the
  // program's own folder, absent is code 7.
  std::int32_t Init(const std::string& app_key, SdkParams params, std::uint8_t flag,
                    const std::optional<std::wstring>& directory);
  // The id buffer (never null): the ids once "b" delivered them, else zeros.
  const char* GetIdSync();

  bool initialized() const { return initialized_.load(std::memory_order_acquire); }
  // The loaded module (null before a load); the key "a1" accepted.
  os::HMODULE module() const;
  std::string app_key() const;

 private:
  os::HMODULE LoadDll(std::int32_t* code, const std::optional<std::wstring>& directory);

  std::atomic<bool> initialized_{false};
  std::mutex init_mutex_;
  std::mutex get_mutex_;
  std::atomic<os::HMODULE> module_{nullptr};
  char ids_[kSdkIdBufferSize] = {};
  std::string app_key_;
  const std::string fixed_app_key_;
};

// The two process-wide instances: the wexo loader and the first-generation
// loader (fixed key kFirstGenerationAppKey).
DeviceIdSdkLoader& WexoSdkLoader();
DeviceIdSdkLoader& FirstGenerationSdkLoader();

// The calling protocol of both users: Init with {"GUID": device_id}, flag 1
// and the folder of the code's module; on any failure Init again with no
// parameters, flag 0 and the program's own folder. The last code.
std::int32_t InitSdkTwoAttempts(DeviceIdSdkLoader& loader, const std::string& app_key, const std::string& device_id);

// The ids of a buffer in the layout above.
std::string SdkFirstId(const char* buffer);
std::string SdkSecondId(const char* buffer);
