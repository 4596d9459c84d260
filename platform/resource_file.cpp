/*
 * Copies one embedded resource of a module byte for byte into a file, turning each failure into a
 * nonzero Windows error code.
 */
#include "platform/resource_file.h"

#include <string_view>

#include "os/base/error.h"
#include "os/file/file_contents.h"
#include "os/file/path.h"
#include "platform/file_tree.h"
#include "platform/logger.h"

std::int32_t ExtractResourceToFile(os::HMODULE module, const os::ResourceName& name, const std::wstring& target,
                                   const std::wstring& type) {
  try {
    if (!module || name.empty() || target.empty() || type.empty()) {
      KLOG("ExtractResourceToFile: missing argument");
      return static_cast<std::int32_t>(os::ERROR_INVALID_PARAMETER);
    }
    CreateFolderTree(os::wpath::Parent(target));  // a failure shows when the file is written

    os::HRSRC res = os::FindResourceW(module, name, type);
    if (!res) {
      auto err = static_cast<std::int32_t>(os::LastError());
      KLOG("ExtractResourceToFile: resource not found, error {}", err);
      // LastError can be 0 here; the fallback keeps a failure from being returned as success.
      return err != 0 ? err : static_cast<std::int32_t>(os::ERROR_RESOURCE_NAME_NOT_FOUND);
    }
    os::DWORD size = os::SizeofResource(module, res);
    // LoadResource is skipped for a zero size, which is reported the same way as a load failure.
    os::HRSRCDATA loaded = size != 0 ? os::LoadResource(module, res) : nullptr;
    if (size == 0 || !loaded) {
      KLOG("ExtractResourceToFile: resource empty or not loadable, size {}", size);
      return static_cast<std::int32_t>(os::ERROR_RESOURCE_DATA_NOT_FOUND);
    }
    const void* data = os::LockResource(loaded);
    if (!data) {
      auto err = static_cast<std::int32_t>(os::LastError());
      // The loaded resource is freed on every path after a successful load.
      os::FreeResource(loaded);
      return err != 0 ? err : static_cast<std::int32_t>(os::ERROR_RESOURCE_DATA_NOT_FOUND);
    }
    const bool written = os::WriteWholeFile(target, std::string_view(static_cast<const char*>(data), size));
    // The error is read right after the write, before FreeResource can change it.
    const auto result = written ? 0 : static_cast<std::int32_t>(os::LastError());
    os::FreeResource(loaded);
    if (result != 0) KLOG("ExtractResourceToFile: writing the file failed, error {}", result);
    return result;
  } catch (...) {
    // Any exception, such as an allocation failure while building the path, ends as
    // ERROR_NOT_ENOUGH_MEMORY.
    return static_cast<std::int32_t>(os::ERROR_NOT_ENOUGH_MEMORY);
  }
}
