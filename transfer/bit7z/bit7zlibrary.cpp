#include "transfer/bit7z/bit7zlibrary.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "os/base/error.h"
#include "os/file/path.h"
#include "transfer/bit7z/bitexception.h"
#include "transfer/bit7z/bitpropvariant.h"

namespace bit7z {
namespace {

constexpr std::uint32_t kErrorBadExeFormat = 193;

// ---- BSTR allocation ----
// The codec frees the BSTRs we hand it and hands us BSTRs to free, so strings
// go through the allocator of a loaded library. While none is loaded a
// built-in allocator of the same layout is used: a 32-bit byte length, the
// characters, a terminating NUL, in one malloc block (the library's own
// layout, so either side may free the other's strings).
struct BstrApi {
  void* module = nullptr;
  BSTR (*alloc_len)(const wchar_t*, std::uint32_t) = nullptr;
  void (*free_string)(BSTR) = nullptr;
};

std::mutex& ApiMutex() {
  static std::mutex m;
  return m;
}
std::vector<BstrApi>& LoadedApis() {
  static std::vector<BstrApi> apis;
  return apis;
}

BSTR BuiltinAlloc(const wchar_t* text, std::uint32_t length) {
  std::size_t bytes = static_cast<std::size_t>(length) * sizeof(wchar_t);
  auto* base = static_cast<char*>(std::malloc(sizeof(std::uint32_t) + bytes + sizeof(wchar_t)));
  if (base == nullptr) return nullptr;
  auto byte_len = static_cast<std::uint32_t>(bytes);
  std::memcpy(base, &byte_len, sizeof byte_len);
  auto* str = reinterpret_cast<wchar_t*>(base + sizeof(std::uint32_t));
  if (text != nullptr) {
    std::memcpy(str, text, bytes);
  } else {
    std::memset(str, 0, bytes);
  }
  str[length] = 0;
  return str;
}

void BuiltinFree(BSTR text) {
  if (text != nullptr) std::free(reinterpret_cast<char*>(text) - sizeof(std::uint32_t));
}

void RegisterApi(void* module) {
  BstrApi api;
  api.module = module;
  api.alloc_len = reinterpret_cast<BSTR (*)(const wchar_t*, std::uint32_t)>(dlsym(module, "SysAllocStringLen"));
  api.free_string = reinterpret_cast<void (*)(BSTR)>(dlsym(module, "SysFreeString"));
  if (api.alloc_len == nullptr || api.free_string == nullptr) return;
  std::lock_guard lock(ApiMutex());
  LoadedApis().push_back(api);
}

void UnregisterApi(void* module) {
  std::lock_guard lock(ApiMutex());
  auto& apis = LoadedApis();
  for (auto it = apis.begin(); it != apis.end(); ++it) {
    if (it->module == module) {
      apis.erase(it);
      return;
    }
  }
}

// ---- Loading ----
// The library is loaded with its own symbols first (RTLD_DEEPBIND), so that
// its Windows-named exports never bind to anything of the process. The
// address sanitizer's runtime cannot work with RTLD_DEEPBIND; nothing of ours
// defines a global Windows name, so RTLD_LOCAL alone is safe there.
#if defined(__SANITIZE_ADDRESS__)
#define BIT7Z_NO_DEEPBIND 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BIT7Z_NO_DEEPBIND 1
#endif
#endif

void* LoadModule(const std::wstring& path) {
  std::filesystem::path host = os::ToHostPath(path);
  struct stat st {};
  if (host.empty() || ::stat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
    os::SetLastError(os::ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  int flags = RTLD_NOW | RTLD_LOCAL;
#ifndef BIT7Z_NO_DEEPBIND
  flags |= RTLD_DEEPBIND;
#endif
  void* module = dlopen(host.c_str(), flags);
  if (module == nullptr) os::SetLastError(kErrorBadExeFormat);
  return module;
}

}  // namespace

BSTR AllocBstr(const wchar_t* text, std::uint32_t length) {
  {
    std::lock_guard lock(ApiMutex());
    if (!LoadedApis().empty()) return LoadedApis().front().alloc_len(text, length);
  }
  return BuiltinAlloc(text, length);
}

void FreeBstr(BSTR text) {
  if (text == nullptr) return;
  {
    std::lock_guard lock(ApiMutex());
    if (!LoadedApis().empty()) {
      LoadedApis().front().free_string(text);
      return;
    }
  }
  BuiltinFree(text);
}

std::uint32_t BstrLength(BSTR text) {
  if (text == nullptr) return 0;
  std::uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<const char*>(text) - sizeof(std::uint32_t), sizeof bytes);
  return bytes / sizeof(wchar_t);
}

Bit7zLibrary::Bit7zLibrary(const std::wstring& dll_path) {
  module_ = LoadModule(dll_path);
  if (module_ == nullptr) {
    std::uint32_t err = os::LastError();
    throw BitException::FromWin32(fmt::format(L"Cannot load 7-zip library (error {})", err), err);
  }
  create_object_ = reinterpret_cast<CreateObjectFunc>(dlsym(module_, "CreateObject"));
  if (create_object_ == nullptr) {
    dlclose(module_);
    module_ = nullptr;
    os::SetLastError(os::ERROR_PROC_NOT_FOUND);
    std::uint32_t err = os::LastError();
    throw BitException::FromWin32(fmt::format(L"Cannot get CreateObject (error {})", err), err);
  }
  // Our interface declarations have no virtual destructor in IUnknown; a
  // library built with one would read our objects' slots shifted.
  using GetModulePropFunc = HRESULT (*)(PROPID, PROPVARIANT*);
  auto get_module_prop = reinterpret_cast<GetModulePropFunc>(dlsym(module_, "GetModuleProp"));
  if (get_module_prop != nullptr) {
    PROPVARIANT value{};
    if (get_module_prop(0, &value) == S_OK && value.vt == VT_UI4 && value.ulVal != 0) {
      std::uint32_t type = value.ulVal;
      dlclose(module_);
      module_ = nullptr;
      throw BitException(fmt::format("Unsupported 7-zip library interface type {}", type), E_NOTIMPL);
    }
  }
  RegisterApi(module_);
}

Bit7zLibrary::~Bit7zLibrary() {
  if (module_ != nullptr) {
    UnregisterApi(module_);
    dlclose(module_);
  }
}

void Bit7zLibrary::createCodecObject(const GUID& class_id, const GUID& interface_id, void** out) const {
  HRESULT hr = create_object_(&class_id, &interface_id, out);
  if (hr != S_OK) throw BitException("Cannot get class object", hr);
}

void* Bit7zLibrary::symbol(const char* name) const { return module_ ? dlsym(module_, name) : nullptr; }

}  // namespace bit7z
