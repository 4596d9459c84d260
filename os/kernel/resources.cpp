#include "os/kernel/resources.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"

// The build writes one record per embedded file into the section
// "kelvars_rsrc" (see kelvars_embed_resources in cmake/Kelvars.cmake); the
// linker brackets the section with these two symbols. A program without
// resources has no such section and both are null.
namespace os {
struct EmbeddedResource {
  const char* type;           // NUL-terminated ASCII
  const char* name;           // NUL-terminated ASCII, or null for a number
  std::uint64_t id;           // the number when name is null
  const unsigned char* data;  // the file's bytes
  std::uint64_t size;         // their count
};
}  // namespace os

extern "C" {
extern const os::EmbeddedResource __start_kelvars_rsrc[] __attribute__((weak, visibility("hidden")));
extern const os::EmbeddedResource __stop_kelvars_rsrc[] __attribute__((weak, visibility("hidden")));
}

namespace os {
namespace {

bool IsMainModule(HMODULE module) { return module == nullptr || module == GetModuleHandleW(nullptr); }

// A function of the program itself, to find the program's mapping by address.
void ProgramAnchor() {}

bool AsciiEqualsNoCase(const char* a, std::wstring_view b) {
  std::size_t n = std::strlen(a);
  if (n != b.size()) return false;
  for (std::size_t i = 0; i < n; ++i) {
    wchar_t x = static_cast<unsigned char>(a[i]);
    wchar_t y = b[i];
    if (x >= L'a' && x <= L'z') x = static_cast<wchar_t>(x - 32);
    if (y >= L'a' && y <= L'z') y = static_cast<wchar_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

const EmbeddedResource* Begin() { return __start_kelvars_rsrc; }
const EmbeddedResource* End() { return __stop_kelvars_rsrc; }

}  // namespace

ResourceName::ResourceName(const wchar_t* name) : ResourceName(name ? std::wstring_view(name) : std::wstring_view()) {}

ResourceName::ResourceName(std::wstring_view name) {
  if (name.size() > 1 && name[0] == L'#') {
    std::uint32_t v = 0;
    bool digits = true;
    for (wchar_t c : name.substr(1)) {
      if (c < L'0' || c > L'9' || v > 0xFFFFFFFu) {
        digits = false;
        break;
      }
      v = v * 10 + static_cast<std::uint32_t>(c - L'0');
    }
    if (digits) {
      is_id_ = true;
      id_ = v;
      return;
    }
  }
  name_.assign(name);
}

std::wstring GetModuleFileNameFromAddress(const void* address) noexcept {
  try {
    Dl_info info{};
    if (address && ::dladdr(address, &info) != 0) {
      // The program itself: dladdr gives the name it was started by, so ask
      // the mapper for its file instead.
      Dl_info main_info{};
      if (::dladdr(reinterpret_cast<const void*>(&ProgramAnchor), &main_info) != 0 &&
          main_info.dli_fbase == info.dli_fbase)
        return os::GetModuleFileNameW();
      if (info.dli_fname && info.dli_fname[0] == '/') return FromHostPath(info.dli_fname);
    }
  } catch (...) {
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return {};
}

HRSRC FindResourceW(HMODULE module, const ResourceName& name, std::wstring_view type) noexcept {
  if (type.empty() || name.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!IsMainModule(module)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  bool type_seen = false;
  const EmbeddedResource* b = Begin();
  const EmbeddedResource* e = End();
  if (b && e) {
    for (const EmbeddedResource* r = b; r < e; ++r) {
      if (!AsciiEqualsNoCase(r->type, type)) continue;
      type_seen = true;
      bool match = name.is_id() ? (r->name == nullptr && r->id == name.id())
                                : (r->name != nullptr && AsciiEqualsNoCase(r->name, name.name()));
      if (match) {
        SetLastError(ERROR_SUCCESS);
        return r;
      }
    }
  }
  SetLastError(type_seen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

DWORD SizeofResource(HMODULE /*module*/, HRSRC resource) noexcept {
  if (!resource) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return static_cast<DWORD>(resource->size);
}

HRSRCDATA LoadResource(HMODULE /*module*/, HRSRC resource) noexcept {
  if (!resource) SetLastError(ERROR_INVALID_HANDLE);
  return resource;
}

const void* LockResource(HRSRCDATA loaded) noexcept {
  if (!loaded) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return loaded->data;
}

bool FreeResource(HRSRCDATA loaded) noexcept {
  if (!loaded) return false;
  // Only whole pages of the resource: a neighbour's bytes may be in use. The
  // pages are the program file's read-only ones, never written, so dropping
  // them loses nothing.
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(loaded->data);
  const std::uintptr_t first = (begin + page - 1) / page * page;
  const std::uintptr_t last = (begin + loaded->size) / page * page;
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
  return true;
}

std::vector<ResourceInfo> EnumResources() {
  std::vector<ResourceInfo> out;
  const EmbeddedResource* b = Begin();
  const EmbeddedResource* e = End();
  if (!b || !e) return out;
  for (const EmbeddedResource* r = b; r < e; ++r) {
    ResourceInfo info;
    info.type = Utf8ToWide(r->type);
    info.name = r->name ? ResourceName(Utf8ToWide(r->name)) : ResourceName(static_cast<unsigned>(r->id));
    info.data = r->data;
    info.size = static_cast<std::size_t>(r->size);
    out.push_back(std::move(info));
  }
  return out;
}

}  // namespace os
