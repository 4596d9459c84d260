/*
 * Reads the file names out of a drop block. DragQueryFileW locks the block, and Names copies every
 * name into strings while staying inside GlobalSize. The block is then unlocked, and the call
 * answers the count, a length or a copy from those strings.
 */
#include "os/shell/drop_files.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "os/base/text.h"

namespace os {
namespace {

// The names of the block, read inside its size.
std::vector<std::wstring> Names(const std::uint8_t* data, std::size_t size) {
  std::vector<std::wstring> names;
  DROPFILES header;
  if (size < sizeof(header)) return names;
  std::memcpy(&header, data, sizeof(header));
  // A pFiles inside the header or past the end gives an empty list. pFiles equal to size is
  // allowed and also gives an empty list.
  if (header.pFiles < sizeof(header) || header.pFiles > size) return names;
  std::size_t at = header.pFiles;
  const std::size_t unit = header.fWide ? 2 : 1;
  while (at + unit <= size) {
    std::size_t end = at;
    while (end + unit <= size && !(data[end] == 0 && (unit == 1 || data[end + 1] == 0))) end += unit;
    if (end == at) break;  // the second NUL ends the list
    names.push_back(header.fWide ? Utf16leToWide(data + at, end - at)
                                 : Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data + at), end - at)));
    at = end + unit;
  }
  return names;
}

}  // namespace

UINT DragQueryFileW(HDROP drop, UINT index, wchar_t* buffer, UINT size) {
  const auto* data = static_cast<const std::uint8_t*>(GlobalLock(drop));
  if (!data) return 0;
  const std::vector<std::wstring> names = Names(data, GlobalSize(drop));
  GlobalUnlock(drop);
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(names.size());
  if (index >= names.size()) return 0;
  const std::wstring& name = names[index];
  if (!buffer) return static_cast<UINT>(name.size());
  if (size == 0) return 0;
  // Example: for the name "abc" and size 3, two characters and a NUL are written, and the call
  // returns 2.
  const std::size_t n = std::min<std::size_t>(name.size(), size - 1);
  std::wmemcpy(buffer, name.data(), n);
  buffer[n] = L'\0';
  return static_cast<UINT>(n);
}

}  // namespace os
