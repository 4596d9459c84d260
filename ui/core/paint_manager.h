// The paint manager's process-wide resource settings: the program instance,
// the skin folder, where skin files come from and the skin zip held in
// memory. Windows are not part of this yet.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "os/resources.h"
#include "ui/core/ui_string.h"
#include "ui/core/unzip.h"

namespace DuiLib {

// Where skin files come from.
enum UILIB_RESOURCETYPE : std::int32_t {
  UILIB_FILE = 1,
  UILIB_ZIP = 2,
  UILIB_RESOURCE = 3,
  UILIB_ZIPRESOURCE = 4,  // a skin zip held in memory
};

class CPaintManagerUI {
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
};

}  // namespace DuiLib
