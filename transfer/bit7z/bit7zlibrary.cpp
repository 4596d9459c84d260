#include "transfer/bit7z/bit7zlibrary.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "os/base/error.h"
#include "os/kernel/module.h"
#include "transfer/bit7z/bitexception.h"
#include "transfer/bit7z/bitpropvariant.h"

namespace bit7z {
namespace {

// ---- BSTR allocation ----
// The codec frees the BSTRs we hand it and hands us BSTRs to free, so strings
// go through the allocator of a loaded library. While none is loaded a
// built-in allocator of the same layout is used: a 32-bit byte length, the
// characters, a terminating NUL, in one malloc block (the library's own
// layout, so either side may free the other's strings).
struct BstrApi {
  os::HMODULE module = nullptr;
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

void RegisterApi(os::HMODULE module) {
  BstrApi api;
  api.module = module;
  api.alloc_len = os::ProcAs<BSTR (*)(const wchar_t*, std::uint32_t)>(os::GetProcAddress(module, "SysAllocStringLen"));
  api.free_string = os::ProcAs<void (*)(BSTR)>(os::GetProcAddress(module, "SysFreeString"));
  if (api.alloc_len == nullptr || api.free_string == nullptr) return;
  std::lock_guard lock(ApiMutex());
  LoadedApis().push_back(api);
}

void UnregisterApi(os::HMODULE module) {
  std::lock_guard lock(ApiMutex());
  auto& apis = LoadedApis();
  for (auto it = apis.begin(); it != apis.end(); ++it) {
    if (it->module == module) {
      apis.erase(it);
      return;
    }
  }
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
  // Only an absolute path to a file nobody else could have planted loads
  // (see os/kernel/module.h).
  os::ScopedModule module(os::LoadLibraryExW(dll_path, nullptr, 0));
  if (!module) {
    std::uint32_t err = os::LastError();
    throw BitException::FromWin32(fmt::format(L"Cannot load 7-zip library (error {})", err), err);
  }
  create_object_ = os::ProcAs<CreateObjectFunc>(os::GetProcAddress(module.get(), "CreateObject"));
  if (create_object_ == nullptr) {
    std::uint32_t err = os::ERROR_PROC_NOT_FOUND;
    os::SetLastError(err);
    throw BitException::FromWin32(fmt::format(L"Cannot get CreateObject (error {})", err), err);
  }
  // Our interface declarations have no virtual destructor in IUnknown; a
  // library built with one would read our objects' slots shifted.
  using GetModulePropFunc = HRESULT (*)(PROPID, PROPVARIANT*);
  auto get_module_prop = os::ProcAs<GetModulePropFunc>(os::GetProcAddress(module.get(), "GetModuleProp"));
  if (get_module_prop != nullptr) {
    PROPVARIANT value{};
    if (get_module_prop(0, &value) == S_OK && value.vt == VT_UI4 && value.ulVal != 0) {
      throw BitException(fmt::format("Unsupported 7-zip library interface type {}", value.ulVal), E_NOTIMPL);
    }
  }
  module_ = std::move(module);
  RegisterApi(module_.get());
}

Bit7zLibrary::~Bit7zLibrary() {
  if (module_) UnregisterApi(module_.get());
}

void Bit7zLibrary::createCodecObject(const GUID& class_id, const GUID& interface_id, void** out) const {
  HRESULT hr = create_object_(&class_id, &interface_id, out);
  if (hr != S_OK) throw BitException("Cannot get class object", hr);
}

void* Bit7zLibrary::symbol(const char* name) const {
  return module_ ? reinterpret_cast<void*>(os::GetProcAddress(module_.get(), name)) : nullptr;
}

}  // namespace bit7z
