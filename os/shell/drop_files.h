// The file list of a drop (CF_HDROP): a block of global memory that starts
// with a DROPFILES record, whose pFiles is the offset of the names; each
// name ends with a NUL and the list with a second one. With fWide the names
// are UTF-16LE (the platform's layout, kept so that a block from elsewhere
// reads the same), otherwise 8-bit text in the ANSI code page (UTF-8 here).
//
// Contract: the block may come from another program, so every read stays
// inside GlobalSize of the block; a list without its final NUL ends at the
// block's end. UI thread or any thread; the block is locked for the call.
#pragma once
#include <cstdint>

#include "os/shell/clipboard.h"

namespace os {

using HDROP = HGLOBAL;

struct DROPFILES {
  DWORD pFiles = sizeof(DROPFILES);  // byte offset of the names
  std::int32_t pt_x = 0;             // the drop point (POINT)
  std::int32_t pt_y = 0;
  std::int32_t fNC = 0;    // the point is in the non-client area
  std::int32_t fWide = 1;  // UTF-16 names
};

// index 0xFFFFFFFF: the number of files. Otherwise the length of file
// `index` (without the NUL) when buffer is null, or the characters copied
// into buffer (at most size - 1, then a NUL); 0 for an index beyond the
// list or an unreadable block.
UINT DragQueryFileW(HDROP drop, UINT index, wchar_t* buffer, UINT size);

}  // namespace os
