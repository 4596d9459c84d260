/*
 * Moves Unicode text between the edit field and the machine's clipboard: writing encodes it as
 * UTF-16LE into a movable global block, reading decodes the clipboard's bytes.
 */
#include "os/gui/controls/edit_clipboard.h"

#include <cstring>

#include "os/base/text.h"
#include "os/shell/clipboard.h"

namespace os::gui {

bool PutClipboardText(std::wstring_view text) {
  if (!OpenClipboard(nullptr)) return false;
  // Emptying first drops every format the clipboard held before this text.
  EmptyClipboard();
  const std::string bytes = WideToUtf16le(text, true);
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  bool ok = false;
  if (void* data = mem ? GlobalLock(mem) : nullptr) {
    std::memcpy(data, bytes.data(), bytes.size());
    GlobalUnlock(mem);
    ok = SetClipboardData(CF_UNICODETEXT, mem) != nullptr;
  }
  if (!ok && mem) GlobalFree(mem);  // the clipboard did not take the block
  CloseClipboard();
  return ok;
}

std::optional<std::wstring> ClipboardText() {
  const std::optional<std::string> bytes = ReadClipboardBytes(CF_UNICODETEXT);
  if (!bytes) return std::nullopt;
  std::wstring text = Utf16leToWide(bytes->data(), bytes->size());
  // Anything from the first NUL on, the terminator included, is dropped.
  if (const auto nul = text.find(L'\0'); nul != std::wstring::npos) text.resize(nul);
  return text;
}

}  // namespace os::gui
