// The pieces of an event's parameter map that the SDK adds itself: the
// per-process sequence, the per-machine log counter "A100" and the time
// stamp "A88" from the SDK's INI files, and the merge rule of the map.
//
// The INI files are named after the app key, so they are fixed once InitSDK
// knows it (FixSdkIniPaths). An event built before that counts "A100" in
// this process only and reads "A88" as "0"; the files are not fixed by it,
// so later events use the right ones.
//
// Threads: every function may be called from any thread.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace Pellix {

// The sequence number of the next event of this process: 0, 1, 2, ...,
// distinct across threads.
std::int64_t NextSequence();

// Writes every source entry into target (replacing), passing the values
// through MakeValidUtf8 when make_valid is set.
void MergeParams(std::map<std::string, std::string>& target, const std::map<std::string, std::string>& source,
                 bool make_valid);

// Fixes the two INI files from the app key for the rest of the process; an
// empty key fixes nothing. Later calls change nothing.
void FixSdkIniPaths(std::string_view app_key);
// The files as fixed; empty before.
std::wstring SdkFirstIniPath();
std::wstring SdkSecondIniPath();

// Adds 1 to the machine's log counter (first INI file, section = the running
// program's file name, key "logid") under the counter's machine-wide lock and
// returns the new value: "1" on a fresh machine.
std::wstring NextLogId();
// The time stamp of the second INI file (section "seq_time", key
// "timestamp"), "0" when absent; read once per process.
std::wstring ReadSeqTime();

// The running program's file name without its folder, as UTF-8.
const std::string& ExeFileNameUtf8();

// Wall-clock milliseconds since 1970-01-01 UTC.
std::int64_t NowMsSince1970();

}  // namespace Pellix
