#include "ui/core/skin_file.h"

#include <fstream>
#include <string>

#include "os/file/path.h"
#include "os/base/text.h"
#include "ui/core/paint_manager.h"
#include "ui/core/unzip.h"

namespace DuiLib {
namespace {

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
  std::ifstream in(os::ToHostPath(path.view()), std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  const std::streamoff size = in.tellg();
  if (size <= 0) return std::nullopt;
  SkinBytes bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
  return bytes;
}

std::optional<SkinBytes> ReadSkinFile(const wchar_t* name) {
  if (!name) return std::nullopt;
  std::optional<SkinBytes> bytes = CPaintManagerUI::GetResourceZip().IsEmpty()
                                       ? ReadWholeFile(CPaintManagerUI::GetResourcePath() + name)
                                       : ReadZipEntry(name);
  if (bytes) return bytes;
  return ReadWholeFile(CUIString(name));
}

}  // namespace DuiLib
