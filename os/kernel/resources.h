// Resources embedded in the program at build time: typed, named or numbered
// blobs, found, sized and read the way the installer reads its resources.
//
// Resources are added to an executable by the CMake function
// kelvars_embed_resources (cmake/Kelvars.cmake):
//   kelvars_embed_resources(<target> <type> <name-or-id> <file> ...)
// e.g. kelvars_embed_resources(app CUSTOM 103 /usr/lib/p7zip/7z.so).
// Types and names compare without case; a name of digits only is a number.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "os/base/error.h"
#include "os/kernel/module.h"

namespace os {

inline constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
inline constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
inline constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

// Of the modules of os/kernel/module.h, the running program is the only one
// that carries resources (a null module is the program too).

// The Windows path of the module (program or shared library) that contains
// address; empty with ERROR_MOD_NOT_FOUND when none does.
std::wstring GetModuleFileNameFromAddress(const void* address) noexcept;

// A resource name: a number (MAKEINTRESOURCE) or a text ("#103" is the
// number 103).
class ResourceName {
 public:
  ResourceName() = default;
  ResourceName(int id) : is_id_(true), id_(static_cast<std::uint32_t>(id)) {}  // NOLINT
  ResourceName(unsigned id) : is_id_(true), id_(id) {}                         // NOLINT
  ResourceName(const wchar_t* name);                                           // NOLINT
  ResourceName(std::wstring_view name);                                        // NOLINT

  bool is_id() const { return is_id_; }
  std::uint32_t id() const { return id_; }
  const std::wstring& name() const { return name_; }
  // True for a text name that is empty (a "null" name).
  bool empty() const { return !is_id_ && name_.empty(); }

 private:
  bool is_id_ = false;
  std::uint32_t id_ = 0;
  std::wstring name_;
};

inline ResourceName MAKEINTRESOURCEW(unsigned id) { return ResourceName(id); }

struct EmbeddedResource;
using HRSRC = const EmbeddedResource*;
// A loaded resource (what LoadResource gives and LockResource takes).
using HRSRCDATA = const EmbeddedResource*;

// Null with ERROR_RESOURCE_TYPE_NOT_FOUND (no resource of that type),
// ERROR_RESOURCE_NAME_NOT_FOUND (none of that name), ERROR_INVALID_HANDLE
// (a module without resources) or ERROR_INVALID_PARAMETER.
HRSRC FindResourceW(HMODULE module, const ResourceName& name, std::wstring_view type) noexcept;
// The size in bytes; 0 with ERROR_INVALID_HANDLE for a null resource.
DWORD SizeofResource(HMODULE module, HRSRC resource) noexcept;
// Resources live as long as the program: loading and freeing cost nothing.
HRSRCDATA LoadResource(HMODULE module, HRSRC resource) noexcept;
// The first byte of the resource's data; null for a null handle.
const void* LockResource(HRSRCDATA loaded) noexcept;
// Done with the resource's bytes for now: the pages that hold only them
// leave the process's resident set. The data stays where LockResource
// pointed (it is the program file's, read-only) and comes back from the file
// when read again. True for a resource; false for null.
bool FreeResource(HRSRCDATA loaded) noexcept;

// Every resource of the program, for tools and tests.
struct ResourceInfo {
  std::wstring type;
  ResourceName name;
  const void* data = nullptr;
  std::size_t size = 0;
};
std::vector<ResourceInfo> EnumResources();

}  // namespace os
