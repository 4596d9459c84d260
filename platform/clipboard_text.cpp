/*
 * Opens and empties the clipboard, copies the text and a NUL into a movable global block, and
 * gives the block to the clipboard as CF_TEXT. Every failure throws through fail, which adds the
 * last error; the ClipboardLock destructor then closes the clipboard and frees the block.
 * Release() runs only after SetClipboardData succeeds, so a block the clipboard owns is never
 * freed.
 */
#include "platform/clipboard_text.h"

#include <cstring>

#include "os/base/error.h"

ClipboardLock::~ClipboardLock() {
  if (opened) os::CloseClipboard();
  if (memory) os::GlobalFree(memory);
}

bool CopyTextToClipboard(std::string_view text, std::optional<base::clipboard::ClipboardException>* error) {
  using base::clipboard::ClipboardException;
  auto fail = [](const char* message) {
    throw ClipboardException(message, static_cast<std::int32_t>(os::LastError()));
  };
  try {
    ClipboardLock lock;
    lock.opened = os::OpenClipboard(nullptr) ? 1 : 0;
    if (!lock.opened) fail("OpenClipboard fail");
    os::EmptyClipboard();
    lock.memory = os::GlobalAlloc(os::GMEM_MOVEABLE, text.size() + 1);
    if (!lock.memory) fail("GlobalAlloc fail");
    void* data = os::GlobalLock(lock.memory);
    if (!data) fail("GlobalLock fail");
    if (!text.empty()) std::memcpy(data, text.data(), text.size());
    static_cast<char*>(data)[text.size()] = '\0';
    // A zero result with ERROR_SUCCESS means the lock count reached zero, which counts as success.
    if (!os::GlobalUnlock(lock.memory) && os::LastError() != os::ERROR_SUCCESS) fail("GlobalUnlock fail");
    if (!os::SetClipboardData(os::CF_TEXT, lock.memory)) fail("SetClipboardData fail");
    lock.Release();
    return true;
  } catch (const ClipboardException& e) {
    if (error) *error = e;
    return false;
  }
}
