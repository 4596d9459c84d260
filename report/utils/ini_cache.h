// The analytics SDK's read-through cache of INI values: a value is read from
// its file once and served from memory afterwards; SetValue changes the
// cache, Flush writes what was changed. Files, sections and keys compare
// exactly in the cache (two spellings are two entries); the files themselves
// compare names without case (os/file/profile.h).
//
// Values that were only read are never written back, so a value another
// program keeps in the same file ("seq_time") is not overwritten with an old
// copy. A counter shared with other processes ("logid") goes through
// Increment, which reads, adds and writes under a machine-wide mutex.
//
// An empty file path (the paths before the SDK is configured) reads as the
// default and is never written.
//
// Threads: every operation holds the cache's mutex for its whole run.
#pragma once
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
  // Adds 1 to the decimal number in the file (leading blanks and a sign
  // allowed, parsing stops at the first non-digit, missing or no digits is
  // 0), writes it back and caches it, all under a mutex that every process of
  // the machine takes for this file; returns the new number as text. When
  // the last write failed, counting goes on from the larger of the file's
  // number and the process's own.
  std::wstring Increment(std::wstring_view file, std::wstring_view section, std::wstring_view key);

 private:
  struct Entry {
    std::wstring value;
    bool changed = false;
  };
  IniCache() = default;
  Entry& Slot(std::wstring_view file, std::wstring_view section, std::wstring_view key);

  std::mutex mutex_;  // guards values_ and counter_mutexes_
  std::map<std::wstring, std::map<std::wstring, std::map<std::wstring, Entry>>> values_;
  // The machine-wide mutex of each file Increment has counted in.
  std::map<std::wstring, os::ScopedHandle> counter_mutexes_;
};
