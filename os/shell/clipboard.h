// The clipboard of the emulated machine, and the movable global memory that
// is handed to it.
//
// The clipboard lives under the machine root (<root>/clipboard/): one file
// per format ("<format>.bin", the bytes of the block handed over), replaced
// atomically. Opening takes an exclusive lock on "<root>/clipboard/lock", so
// that one thread of the machine at a time has it open (another process or
// thread gets ERROR_ACCESS_DENIED, as on Windows); the lock goes with
// CloseClipboard or the end of the process.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "os/base/error.h"

namespace os {

struct GlobalMemoryObject;
using HGLOBAL = GlobalMemoryObject*;
using UINT = std::uint32_t;

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_UNICODETEXT = 13;

inline constexpr DWORD ERROR_CLIPBOARD_NOT_OPEN = 1418;
inline constexpr DWORD ERROR_NOT_LOCKED = 158;

// Null with ERROR_NOT_ENOUGH_MEMORY when the block cannot be had.
HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
// The block's memory; counts the locks. Null for a bad handle.
void* GlobalLock(HGLOBAL mem);
// True while the block stays locked; false with ERROR_SUCCESS when the last
// lock went, false with ERROR_NOT_LOCKED when it was not locked.
bool GlobalUnlock(HGLOBAL mem);
// Null on success; the handle itself on failure (a block that the clipboard
// owns cannot be freed).
HGLOBAL GlobalFree(HGLOBAL mem);
std::size_t GlobalSize(HGLOBAL mem);

// owner_window is not used (may be null).
bool OpenClipboard(void* owner_window);
bool CloseClipboard();
// Removes every format; the clipboard must be open.
bool EmptyClipboard();
// Hands the block over (the clipboard owns it from now on, the caller must
// not free it) and stores its bytes for the format. Null on failure (the
// block stays the caller's): ERROR_CLIPBOARD_NOT_OPEN, or the write error.
HGLOBAL SetClipboardData(UINT format, HGLOBAL mem);

// The bytes stored for a format (for readers of the machine and tests);
// nothing when the format is empty. Does not need the clipboard open.
std::optional<std::string> ReadClipboardBytes(UINT format);

}  // namespace os
