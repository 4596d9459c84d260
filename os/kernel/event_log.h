// Export of the system's event logs (EvtExportLog).
//
// Linux keeps its logs in the system journal, not in event channels: a
// channel's export is the journal's text for the time the query names
// ("timediff(@SystemTime) <= <ms>"; the whole journal without one), from
// `journalctl` with the file's own name, bounded to kEventExportLimit bytes:
// channel "System" gives the kernel's messages (journalctl -k), "Application"
// everything else the journal holds. The target file receives the text (it
// is a text file whatever its extension says). Where no journal exists (no
// journalctl, or no journal folder under /run/log or /var/log, as in most
// containers) or the machine's configuration switches it off
// ("event_journal": false in <root>/system.json), the export fails with
// ERROR_EVT_CHANNEL_NOT_FOUND.
#pragma once
#include <cstddef>
#include <string>

#include "os/base/error.h"

namespace os {

inline constexpr DWORD ERROR_EVT_CHANNEL_NOT_FOUND = 15007;
inline constexpr DWORD EvtExportLogChannelPath = 1;
inline constexpr std::size_t kEventExportLimit = 16u << 20;

// False with the last error set on failure.
bool EvtExportLog(const wchar_t* channel, const wchar_t* query, const std::wstring& target_path, DWORD flags) noexcept;

}  // namespace os
