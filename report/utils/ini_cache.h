// The analytics SDK's read-through cache of INI values: a value is read from
// its file once and served from memory afterwards; SetValue changes the
// cache, Flush writes what was changed. Files, sections and keys compare
// exactly in the cache (two spellings are two entries); the files themselves
// compare names without case (os/file/profile.h).
//
// Values that were only read are never written back, so a value another
// program keeps in the same file ("seq_time") is not overwritten with an old
// copy. A counter shared with other processes ("logid") goes through
// Increment.
//
// Counting: the file of a counter holds the end of the values handed out or
// reserved on the machine. A process reserves a block of values at once
// (read, add kCounterBlock, write, under a machine-wide mutex) and hands them
// out from memory, so one event costs no file access. A process killed with
// SIGKILL leaves the end of its block in the file, and the next process
// counts on past it: a value is never handed out twice, at the cost of a gap.
// At a normal exit (and on ReleaseReservations) a process whose block is
// still the last one reserved writes back the last value it handed out, so
// the file then holds the last value and the next process leaves no gap.
// Values of processes counting at the same time interleave in blocks.
//
// An empty file path (the paths before the SDK is configured) reads as the
// default and is never written.
//
// Threads: every operation holds the cache's mutex for its whole run.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "os/base/handle.h"

class IniCache {
 public:
  // Values read from a file are cut to this many characters.
  static constexpr std::size_t kMaxValueChars = 258;
  // Values a counter reserves at once.
  static constexpr long long kCounterBlock = 64;

  // The process-wide cache, created on first use and never destroyed.
  static IniCache& Instance();

  // The cached value, else the file's value (the default when absent), which
  // is then cached.
  std::wstring GetValue(std::wstring_view file, std::wstring_view section, std::wstring_view key,
                        std::wstring_view default_value);
  // Stores a value in the cache; Flush writes it.
  void SetValue(std::wstring_view file, std::wstring_view section, std::wstring_view key, std::wstring_view value);
  // Writes every value changed by SetValue since the last flush.
  void Flush();
  // The next value of the counter as text: from the process's block, else
  // from a new block that starts after the decimal number in the file
  // (leading blanks and a sign allowed, parsing stops at the first
  // non-digit, missing or no digits is 0) and whose end is written back, all
  // under a mutex that every process of the machine takes for this file.
  // When that write fails, the block is this one value, and counting goes on
  // from the larger of the file's number and the process's own. Past the top
  // of the 64-bit range the counter wraps.
  std::wstring Increment(std::wstring_view file, std::wstring_view section, std::wstring_view key);
  // Gives back what is left of each block (the file gets the last value
  // handed out when no other process reserved since); later values are
  // reserved one at a time. Runs at exit once a block was reserved.
  void ReleaseReservations();

 private:
  struct Entry {
    std::wstring value;
    bool changed = false;
    // A counter's block: values after value up to block_end are this
    // process's to hand out.
    bool has_block = false;
    unsigned long long block_end = 0;
    // The process that reserved it: a child made by fork without exec
    // inherits the block but must never give it back.
    std::uint32_t block_owner = 0;
  };
  IniCache() = default;
  Entry& Slot(std::wstring_view file, std::wstring_view section, std::wstring_view key);
  os::HANDLE CounterMutex(const std::wstring& file);

  std::mutex mutex_;  // guards every member below
  std::map<std::wstring, std::map<std::wstring, std::map<std::wstring, Entry>>> values_;
  // The machine-wide mutex of each file Increment has counted in.
  std::map<std::wstring, os::ScopedHandle> counter_mutexes_;
  // Blocks of one value only, once the reservations were given back.
  bool released_ = false;
  bool release_at_exit_ = false;
};
