/*
 * Exports the System or Application event log by running journalctl and writing what it printed to
 * the target file. It answers channel-not-found for any other channel, when system.json switches
 * the journal off, or when neither a journal directory nor journalctl is found. From the query it
 * takes only a timediff(@SystemTime) <= N bound. Every failure is reported through SetLastError.
 */
#include "os/kernel/event_log.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <system_error>

#include "os/base/json_parse.h"
#include "os/base/machine.h"
#include "os/file/file.h"
#include "os/kernel/process.h"

namespace fs = std::filesystem;

namespace os {
namespace {

constexpr DWORD kExportTimeoutMs = 60000;

// True only when system.json is an object whose event_journal is boolean false. A missing file,
// unparsable text or a non-boolean value leaves the journal on.
bool JournalSwitchedOff() {
  std::ifstream in(MachineRoot() / "system.json", std::ios::binary);
  if (!in) return false;
  const nlohmann::json config = ParseJsonOrDiscarded(in);
  if (!config.is_object()) return false;
  auto it = config.find("event_journal");
  return it != config.end() && it->is_boolean() && !it->get<bool>();
}

bool JournalExists() {
  std::error_code ec;
  return (fs::is_directory("/run/log/journal", ec) || fs::is_directory("/var/log/journal", ec)) &&
         !ResolveProgramPath(L"journalctl").empty();
}

}  // namespace

// The last parameter is ignored. A null channel becomes empty and so is not found.
bool EvtExportLog(const wchar_t* channel, const wchar_t* query, const std::wstring& target_path, DWORD) noexcept {
  try {
    const std::wstring name = channel ? channel : L"";
    if ((name != L"System" && name != L"Application") || JournalSwitchedOff() || !JournalExists()) {
      SetLastError(ERROR_EVT_CHANNEL_NOT_FOUND);
      return false;
    }
    std::wstring command = L"journalctl --no-pager -q -o short-iso";
    // For System, -k limits the output to kernel messages.
    if (name == L"System") command += L" -k";
    std::wsmatch m;
    const std::wstring query_text = query ? query : L"";
    // Milliseconds become whole seconds: a bound of 86400000 gives --since=-86400s.
    if (std::regex_search(query_text, m, std::wregex(LR"(timediff\(@SystemTime\)\s*<=\s*(\d+))"))) {
      command += L" --since=-" + std::to_wstring(std::stoull(m[1].str()) / 1000) + L"s";
    }
    const CommandCapture capture = RunCommandCapture(command, kExportTimeoutMs, kEventExportLimit);
    // A failure to start reports the start error. A timeout or a nonzero exit reads as
    // channel-not-found.
    if (!capture.started || capture.timed_out || capture.exit_code != 0) {
      SetLastError(capture.started ? ERROR_EVT_CHANNEL_NOT_FOUND : capture.start_error);
      return false;
    }
    HANDLE file = CreateFileW(target_path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0);
    if (file == nullptr) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, capture.output.data(), static_cast<DWORD>(capture.output.size()), &written);
    // The error is read before CloseHandle so that closing cannot replace it.
    const DWORD error = LastError();
    CloseHandle(file);
    SetLastError(ok ? ERROR_SUCCESS : error);
    return ok;
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
}

}  // namespace os
