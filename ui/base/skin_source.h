// Where skin files come from, for the whole process: the program instance,
// the module that holds resources, the skin folder, the resource type and
// the skin zip (a zip file in the skin folder, or zip bytes held in
// memory). Start-up sets them on the main thread before any window exists;
// the skin readers and the paint manager read them on the UI thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "os/kernel/resources.h"
#include "ui/base/ui_string.h"
#include "ui/base/unzip.h"

namespace DuiLib {

// Where skin files come from.
enum UILIB_RESOURCETYPE : std::int32_t {
  UILIB_FILE = 1,
  UILIB_ZIP = 2,
  UILIB_RESOURCE = 3,
  UILIB_ZIPRESOURCE = 4,  // a skin zip held in memory
};

class CSkinSource {
 public:
  static void SetInstance(os::HMODULE instance);
  static os::HMODULE GetInstance();
  // The folder of the program's module, with its final backslash; empty
  // when no instance is set.
  static CUIString GetInstancePath();
  // The skin folder; a backslash is appended unless it ends in one or in a
  // slash.
  static void SetResourcePath(const wchar_t* path);
  static const CUIString& GetResourcePath();
  static void SetResourceType(std::int32_t type);
  static std::int32_t GetResourceType();
  static void SetResourceInstance(os::HMODULE instance);
  // The separately set resource module, else the program instance.
  static os::HMODULE GetResourceInstance();
  // Copies the zip bytes once, names the zip "membuffer" and opens it for
  // the rest of the process; a second call while that name is set does
  // nothing.
  static void SetResourceZip(const void* data, std::size_t size, const wchar_t* password = nullptr);
  static const CUIString& GetResourceZip();
  // The open skin zip; null until SetResourceZip or when its bytes are not
  // a zip. Skin loaders use it in turn on the UI thread.
  static ZipHandle* GetResourceZipHandle();
  static const CUIString& GetResourceZipPassword();
  static bool IsCachedResourceZip();
  static const std::vector<unsigned char>& GetResourceZipBuffer();
  // The skin zip to read from: the one held in memory, else the zip file of
  // that name in the skin folder, opened into *opened (which closes it);
  // null when it cannot be opened.
  static ZipHandle* OpenResourceZip(UniqueZipHandle* opened);
};

}  // namespace DuiLib
