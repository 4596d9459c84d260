/*
 * Loads the bytes of a skin resource. A plain relative file under the resource path is used when
 * no resource zip is set, and an entry of that zip otherwise. If that fails, the name is tried as
 * a path on its own. Empty files and empty zip entries count as failures in both places.
 */
#include "ui/core/skin_file.h"

#include <string>

#include "os/base/text.h"
#include "os/file/file_contents.h"
#include "ui/core/paint_manager.h"
#include "ui/core/unzip.h"

namespace DuiLib {
namespace {

// A cached zip handle is used as is. Otherwise the zip is opened with its password, and
// UniqueZipHandle holds only that opened handle. Backslashes become forward slashes before the
// lookup, and kZipMore from the read is accepted as success.
std::optional<SkinBytes> ReadZipEntry(const wchar_t* name) {
  UniqueZipHandle opened;
  ZipHandle* zip = nullptr;
  if (CPaintManagerUI::IsCachedResourceZip()) {
    zip = CPaintManagerUI::GetResourceZipHandle();
  } else {
    const std::string password = os::WideToAnsi(CPaintManagerUI::GetResourceZipPassword().view());
    const CUIString path = CPaintManagerUI::GetResourcePath() + CPaintManagerUI::GetResourceZip();
    opened.reset(ZipOpenFile(path.GetData(), password.empty() ? nullptr : password.c_str()));
    zip = opened.get();
  }
  if (!zip) return std::nullopt;
  CUIString entry_name(name);
  entry_name.Replace(L"\\", L"/");
  int index = -1;
  ZipEntry entry;
  if (ZipFindItem(zip, entry_name.GetData(), true, &index, &entry) != kZipOk || entry.uncompressed_size == 0) {
    return std::nullopt;
  }
  SkinBytes bytes(entry.uncompressed_size);
  const std::uint32_t rc = ZipReadItem(zip, index, bytes.data(), entry.uncompressed_size);
  if (rc != kZipOk && rc != kZipMore) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<SkinBytes> ReadWholeFile(const CUIString& path) {
  SkinBytes bytes;
  if (os::ReadWholeFile(path.view(), bytes) != os::FileReadStatus::kOk || bytes.empty()) return std::nullopt;
  return bytes;
}

std::optional<SkinBytes> ReadSkinFile(const wchar_t* name) {
  if (!name) return std::nullopt;
  std::optional<SkinBytes> bytes = CPaintManagerUI::GetResourceZip().IsEmpty()
                                       ? ReadWholeFile(CPaintManagerUI::GetResourcePath() + name)
                                       : ReadZipEntry(name);
  if (bytes) return bytes;
  // Fallback when the resource-path or zip read gives nothing.
  return ReadWholeFile(CUIString(name));
}

}  // namespace DuiLib
