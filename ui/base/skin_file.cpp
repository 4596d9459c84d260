/*
 * Reads whole skin files into byte vectors. ReadSkinFile reads from the skin zip when a zip name
 * is set, otherwise from the skin folder. When that read yields nothing, it tries the name itself
 * as a path. Zip reads go through CSkinSource::OpenResourceZip, and the local UniqueZipHandle
 * closes a zip opened from a file when the read returns.
 */
#include "ui/base/skin_file.h"

#include "os/file/file_contents.h"
#include "ui/base/skin_source.h"
#include "ui/base/unzip.h"

namespace DuiLib {
namespace {

std::optional<SkinBytes> ReadZipEntry(const wchar_t* name) {
  UniqueZipHandle opened;
  ZipHandle* zip = CSkinSource::OpenResourceZip(&opened);
  if (!zip) return std::nullopt;
  CUIString entry_name(name);
  entry_name.Replace(L"\\", L"/");
  int index = -1;
  ZipEntry entry;
  // An empty entry is treated like a missing one, so ReadSkinFile goes on to its path fallback.
  if (ZipFindItem(zip, entry_name.GetData(), true, &index, &entry) != kZipOk || entry.uncompressed_size == 0) {
    return std::nullopt;
  }
  SkinBytes bytes(entry.uncompressed_size);
  const std::uint32_t rc = ZipReadItem(zip, index, bytes.data(), entry.uncompressed_size);
  // kZipMore is accepted along with kZipOk as a completed read.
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
  std::optional<SkinBytes> bytes = CSkinSource::GetResourceZip().IsEmpty()
                                       ? ReadWholeFile(CSkinSource::GetResourcePath() + name)
                                       : ReadZipEntry(name);
  if (bytes) return bytes;
  // The name is tried as a path of its own, both after a failed zip read and after a failed folder
  // read.
  return ReadWholeFile(CUIString(name));
}

}  // namespace DuiLib
