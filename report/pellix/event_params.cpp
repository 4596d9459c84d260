/*
 * Holds process-wide state for event parameters: an atomic sequence counter, INI paths fixed once
 * from the app key, and the program's file name, cached on first use. Log ids and the time stamp
 * go through IniCache with the fixed paths, which are empty until FixSdkIniPaths runs.
 */
#include "report/pellix/event_params.h"

#include <atomic>
#include <mutex>

#include "os/base/system.h"
#include "report/utils/ini_cache.h"
#include "report/utils/log/log.h"
#include "report/utils/pellixutils.h"
#include "report/utils/sdk_folders.h"

namespace Pellix {
namespace {

// 100-ns units between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t kFileTimeAt1970 = 116444736000000000ULL;

struct IniPaths {
  std::wstring first;
  std::wstring second;
};

std::atomic<std::int64_t> g_sequence{0};
// Set once by FixSdkIniPaths, never freed (read while the process exits).
std::atomic<const IniPaths*> g_ini_paths{nullptr};

const std::wstring& ExeFileName() {
  // Allocated on the heap and never deleted, so the name has no destructor at exit.
  static const std::wstring* name = new std::wstring(GetExeFileName());
  return *name;
}

}  // namespace

// fetch_add returns the value before adding, so the first call gives 0.
std::int64_t NextSequence() { return g_sequence.fetch_add(1); }

void MergeParams(std::map<std::string, std::string>& target, const std::map<std::string, std::string>& source,
                 bool make_valid) {
  for (const auto& [key, value] : source) target[key] = make_valid ? MakeValidUtf8(value) : value;
}

void FixSdkIniPaths(std::string_view app_key) {
  // Fast path without the lock. The check repeats under the lock because another thread may store
  // the paths between the two checks.
  if (app_key.empty() || g_ini_paths.load()) return;
  static std::mutex* mutex = new std::mutex;
  std::lock_guard lock(*mutex);
  if (g_ini_paths.load()) return;
  g_ini_paths.store(new IniPaths{GetFirstIniPath(app_key), GetSecondIniPath(app_key)});
}

std::wstring SdkFirstIniPath() {
  const IniPaths* paths = g_ini_paths.load();
  return paths ? paths->first : std::wstring();
}

std::wstring SdkSecondIniPath() {
  const IniPaths* paths = g_ini_paths.load();
  return paths ? paths->second : std::wstring();
}

std::wstring NextLogId() { return IniCache::Instance().Increment(SdkFirstIniPath(), ExeFileName(), L"logid"); }

std::wstring ReadSeqTime() {
  return IniCache::Instance().GetValue(SdkSecondIniPath(), L"seq_time", L"timestamp", L"0");
}

const std::string& ExeFileNameUtf8() {
  static const std::string* name = new std::string(SdkWideToUtf8(ExeFileName().c_str()));
  return *name;
}

std::int64_t NowMsSince1970() {
  // FILETIME counts 100-ns units, so dividing by 10000 gives milliseconds: 10000 units past the
  // 1970 offset give 1.
  return static_cast<std::int64_t>((os::GetSystemTimeAsFileTime() - kFileTimeAt1970) / 10000);
}

}  // namespace Pellix
