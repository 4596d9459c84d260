/*
 * Loads the device-identity library only from a folder inside the install path, initialises it
 * once per loader and caches the ids it reports. Init serialises on init_mutex_: LoadDll reuses or
 * loads the module, then the init export runs, and on success app_key_ is set before initialized_
 * is released. GetIdSync, under get_mutex_, reads the ids only after initialisation and only until
 * a read succeeds. Two process-wide loaders are made lazily and dropped on a process-state reset.
 */
#include "common/dravi_sdk/device_id_sdk_loader.h"

#include <cstring>

#include "os/base/process_state.h"
#include "os/file/file.h"
#include "os/file/path.h"
#include "platform/module_path.h"
#include "platform/multi_inst.h"

namespace {

using InitFn = std::int32_t (*)(const char* app_key, std::int32_t, const char*, const char* params, const char*,
                                std::uint8_t flag);
using ReadFn = std::int32_t (*)(const char* app_key, char* buffer, std::int32_t size);

// Folders longer than 1023 characters are cut to this length before the file name is joined.
constexpr std::size_t kPathLimit = 1023;

// Quote, backslash and control characters 1..31 are the bytes that need escaping.
bool NeedsEscape(unsigned char c) { return c == '"' || c == '\\' || (c >= 1 && c <= 31); }

// True when folder is the platform's install folder or lies below it.
bool IsTrustedSdkFolder(const std::wstring& folder) {
  // Both sides are normalised and end in a separator, so the prefix test stops at a folder
  // boundary: an install path C:\P does not match C:\Prog.
  const std::wstring install = os::wpath::WithTrailingSep(os::wpath::Normalize(MultiInst::Instance().GetInstallPath()));
  const std::wstring candidate = os::wpath::WithTrailingSep(os::wpath::Normalize(folder));
  if (!os::wpath::IsAbsolute(candidate) || candidate.size() < install.size()) return false;
  return os::wpath::Equal(candidate.substr(0, install.size()), install);
}

std::wstring CutToLimit(std::wstring text) {
  if (text.size() > kPathLimit) text.resize(kPathLimit);
  return text;
}

}  // namespace

std::string EscapeJsonString(const std::string& text) {
  bool any = false;
  for (unsigned char c : text) any = any || NeedsEscape(c);
  if (!any) return text;
  std::string out;
  out.reserve(text.size() * 2);
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : text) {
    switch (c) {
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (c >= 1 && c <= 31) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

std::string BuildSdkParamsJson(const SdkParams& params) {
  if (params.empty()) return {};
  std::string json = "{";
  for (const auto& [key, value] : params) {
    // A comma goes before every pair after the first: entries A=1 and B=2 give {"A":"1","B":"2"},
    // in key order.
    if (json.size() > 1) json += ',';
    json += '"';
    json += key;
    json += "\":\"";
    json += EscapeJsonString(value);
    json += '"';
  }
  json += '}';
  return json;
}

DeviceIdSdkLoader::DeviceIdSdkLoader(std::string fixed_app_key) : fixed_app_key_(std::move(fixed_app_key)) {}

os::HMODULE DeviceIdSdkLoader::module() const { return module_.load(std::memory_order_acquire); }

std::string DeviceIdSdkLoader::app_key() const {
  // Written once before initialized_ is set, never again.
  return initialized() ? app_key_ : std::string();
}

os::HMODULE DeviceIdSdkLoader::LoadDll(std::int32_t* code, const std::optional<std::wstring>& directory) {
  // A module loaded by an earlier call is reused without any folder check, whatever directory is
  // passed now.
  if (os::HMODULE loaded = module()) {
    *code = kSdkOk;
    return loaded;
  }
  if (!directory) {
    *code = kSdkNoDirectory;
    return nullptr;
  }
  std::wstring folder;
  // An empty directory means the running program's folder, which is everything before the last
  // backslash of its path.
  if (directory->empty()) {
    const std::wstring program = os::GetModuleFileNameW();
    if (program.empty()) {
      *code = kSdkNoProgramPath;
      return nullptr;
    }
    const std::size_t slash = program.rfind(L'\\');
    if (slash == std::wstring::npos) {
      *code = kSdkNoBackslash;
      return nullptr;
    }
    folder = CutToLimit(program.substr(0, slash));
  } else {
    folder = CutToLimit(*directory);
  }
  const std::wstring path = os::wpath::Join(folder, kDeviceIdSdkFileName);
  const os::DWORD attributes = os::GetFileAttributesW(path);
  // A folder outside the install path reports kSdkNoLibrary, just like a missing file or a
  // directory of that name.
  if (!IsTrustedSdkFolder(folder) || attributes == os::INVALID_FILE_ATTRIBUTES ||
      (attributes & os::FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *code = kSdkNoLibrary;
    return nullptr;
  }
  os::HMODULE loaded = os::LoadLibraryW(path.c_str());
  if (loaded == nullptr) {
    *code = kSdkLoadFailed;
    return nullptr;
  }
  module_.store(loaded, std::memory_order_release);
  *code = kSdkOk;
  return loaded;
}

std::int32_t DeviceIdSdkLoader::Init(const std::string& app_key, SdkParams params, std::uint8_t flag,
                                     const std::optional<std::wstring>& directory) {
  std::lock_guard lock(init_mutex_);
  // A second Init after a success returns kSdkOk and ignores its new arguments.
  if (initialized()) return kSdkOk;
  std::int32_t code = kSdkOk;
  os::HMODULE loaded = LoadDll(&code, directory);
  if (loaded == nullptr) return code;
  auto init = os::ProcAs<InitFn>(os::GetProcAddress(loaded, "a1"));
  if (init == nullptr) return kSdkNoInitExport;
  const std::string key = fixed_app_key_.empty() ? app_key : fixed_app_key_;
  const std::string json = BuildSdkParamsJson(params);
  // The other arguments go as 0 and empty texts. A non-zero result leaves the loader
  // uninitialised, so a later Init tries again with the module still loaded.
  if (init(key.c_str(), 0, "", json.c_str(), "", flag) != 0) return kSdkInitRefused;
  app_key_ = key;
  initialized_.store(true, std::memory_order_release);
  return kSdkOk;
}

const char* DeviceIdSdkLoader::GetIdSync() {
  std::lock_guard lock(get_mutex_);
  os::HMODULE loaded = module();
  // Reads only while the first byte is zero; one successful read fills ids_, and later calls
  // return that cached buffer.
  if (initialized() && ids_[0] == 0 && loaded != nullptr) {
    if (auto read = os::ProcAs<ReadFn>(os::GetProcAddress(loaded, "b"))) {
      // Reading into a zeroed scratch buffer keeps ids_ all zeros when the read fails.
      char scratch[kSdkIdBufferSize] = {};
      if (read(app_key_.c_str(), scratch, static_cast<std::int32_t>(kSdkIdBufferSize)) == 0) {
        std::memcpy(ids_, scratch, kSdkIdBufferSize);
      }
    }
  }
  return ids_;
}

namespace {

// A process-wide loader; a new process's state gives a fresh one (the
// module of the old one stays loaded, as it would for the process).
DeviceIdSdkLoader& ProcessLoader(DeviceIdSdkLoader*& slot, const char* fixed_app_key) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (slot == nullptr) {
    slot = new DeviceIdSdkLoader(fixed_app_key);
    // slot refers to a namespace-scope pointer, so the captured reference outlives the callback.
    os::AddProcessStateReset([&slot] {
      std::lock_guard reset_lock(mutex);
      delete slot;
      slot = nullptr;
    });
  }
  return *slot;
}

DeviceIdSdkLoader* g_wexo_loader = nullptr;
DeviceIdSdkLoader* g_first_generation_loader = nullptr;

}  // namespace

DeviceIdSdkLoader& WexoSdkLoader() { return ProcessLoader(g_wexo_loader, ""); }

DeviceIdSdkLoader& FirstGenerationSdkLoader() {
  return ProcessLoader(g_first_generation_loader, kFirstGenerationAppKey);
}

std::int32_t InitSdkTwoAttempts(DeviceIdSdkLoader& loader, const std::string& app_key, const std::string& device_id) {
  std::int32_t code = loader.Init(app_key, SdkParams{{"GUID", device_id}}, 1, GetCurrentModuleDir());
  // The second attempt's code is the result, so the first attempt's failure reason is not
  // returned.
  if (code != kSdkOk) code = loader.Init(app_key, SdkParams{}, 0, std::wstring());
  return code;
}

// The first id stops at its NUL or at byte 37, so an unterminated id cannot run into the second.
std::string SdkFirstId(const char* buffer) { return std::string(buffer, strnlen(buffer, kSdkSecondIdOffset)); }

std::string SdkSecondId(const char* buffer) {
  const char* second = buffer + kSdkSecondIdOffset;
  // The second id is read from byte 37 up to the buffer's end, at most 33 bytes.
  return std::string(second, strnlen(second, kSdkIdBufferSize - kSdkSecondIdOffset));
}
