// The machine's clipboard as the edit window uses it: Unicode text in and out.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace os::gui {

// Puts text on the clipboard as CF_UNICODETEXT; false when the clipboard
// is held elsewhere or the copy fails.
bool PutClipboardText(std::wstring_view text);
// The clipboard's CF_UNICODETEXT up to its terminating NUL, or nothing.
std::optional<std::wstring> ClipboardText();

}  // namespace os::gui
