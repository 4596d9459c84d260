/*
 * Builds and uploads diagnosis archives. StartDiagnosisUpload throttles requests under g_mutex and
 * hands each accepted one to a detached RunJob thread, which packs and then uploads. PackDiagnosis
 * fills a fresh work folder with diagnosis.log, exported event logs and log files copied by the
 * collectors, which all draw on one CollectBudget. It then packs the folder's files with bit7z and
 * deletes the folder. WaitForDiagnosisUploads blocks until g_jobs reaches zero.
 */
#include "common/feedback/diagnosis_archive.h"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <iomanip>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "common/feedback/diagnosis_log.h"
#include "os/base/process_state.h"
#include "os/base/system.h"
#include "os/base/text.h"
#include "os/file/file.h"
#include "os/file/path.h"
#include "os/kernel/event_log.h"
#include "platform/file_tree.h"
#include "platform/logger.h"
#include "platform/multi_inst.h"
#include "platform/service_hosts.h"
#include "report/pellix/pellix_client.h"
#include "transfer/bit7z/bit7zlibrary.h"
#include "transfer/bit7z/bitcompressor.h"
#include "transfer/bit7z/bitexception.h"
#include "transfer/bit7z/bitformat.h"
#include "transfer/http/http_request.h"

namespace {

// One minute is 600,000,000 ticks of 100 ns. The second constant is the number of 100 ns ticks
// from 1601-01-01 to 1970-01-01, the offset between file time and Unix time.
constexpr std::int64_t kMinute = 600000000;  // in 100 ns
constexpr std::int64_t kUnixEpochIn100ns = 116444736000000000;

// The throttle and the running jobs.
std::mutex g_mutex;
std::condition_variable g_jobs_done;
// Packs and uploads started but not yet finished. g_last is the time stamp of the last accepted
// request (0 means none yet), and g_last_remote is its remote path.
int g_jobs = 0;
std::int64_t g_last = 0;
std::string g_last_remote;

struct TempLog {
  const wchar_t* file;
  const char* prefix;
};
// File names in the installer's temporary folder. Each is copied as prefix + its own name, so the
// three CEF logs that share one prefix still land under distinct names.
constexpr TempLog kTempLogs[] = {
    {L"uninstall.log", "[temp-uninstall]"},
    {L"launcher.log", "[temp-launcher]"},
    {L"varorud_idarova.log", "[temp-install]"},
    {L"DurarorEdava_dxdiag.log", "[temp-dxdiag]"},
    {L"PC_VXQ_SDK.log", "[temp-PC_VXQ_SDK]"},
    {L"KelvarsVfs.exe.log", "[temp-vfs]"},
    {L"context_menu_ext.dll.log", "[temp-win10menu]"},
    {L"PCvxqContextMenu.dll.log", "[temp-win11menu]"},
    {L"silent_process.log", "[temp-silent_process]"},
    {L"CEF_Kelvars.log", "[temp-cef]"},
    {L"CEF_DurarorEdava.log", "[temp-cef]"},
    {L"CEF_DivizevOrIzazariza.log", "[temp-cef]"},
    {L"DivizevOrIzazariza.log", "[temp-aiassistant]"},
};

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool Exists(const std::wstring& path) { return os::GetFileAttributesW(path) != os::INVALID_FILE_ATTRIBUTES; }

bool IsFolder(os::DWORD attributes) { return (attributes & os::FILE_ATTRIBUTE_DIRECTORY) != 0; }
bool IsLink(os::DWORD attributes) { return (attributes & os::FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

std::uint64_t SizeOf(const os::WIN32_FIND_DATAW& data) {
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The entries of a folder, without "." and "..".
std::vector<os::WIN32_FIND_DATAW> ListFolder(const std::wstring& folder) {
  std::vector<os::WIN32_FIND_DATAW> entries;
  os::WIN32_FIND_DATAW data;
  os::ScopedFindHandle find(os::FindFirstFileW(os::wpath::Join(folder, L"*"), &data));
  if (!find) return entries;
  do {
    if (data.cFileName != L"." && data.cFileName != L"..") entries.push_back(data);
  } while (os::FindNextFileW(find.get(), &data));
  return entries;
}

// Copies one file when it is small enough and the budget holds it; the
// first copy of a target name stays.
void CopyCandidate(const std::wstring& from, std::uint64_t size, const std::wstring& to, CollectBudget& budget) {
  // A file of exactly kDiagnosisFileLimit bytes is already left out. The budget shrinks only on a
  // successful copy, and the copy fails when the target exists, so a repeated target name costs
  // nothing.
  if (size >= kDiagnosisFileLimit || size > budget.left) return;
  if (os::CopyFileW(from, to, true)) budget.left -= size;
}

void WalkLogs(const std::string& prefix, const std::wstring& folder, const std::wstring& work, CollectBudget& budget,
              int depth) {
  // Caps recursion at depth 32, so a very deep tree cannot exhaust the stack.
  if (depth > 32) return;
  for (const os::WIN32_FIND_DATAW& entry : ListFolder(folder)) {
    const std::wstring path = os::wpath::Join(folder, entry.cFileName);
    // Reparse points are skipped, whether files or folders, so a link cannot lead the walk into a
    // loop or out of the tree.
    if (IsLink(entry.dwFileAttributes)) continue;
    if (IsFolder(entry.dwFileAttributes)) {
      WalkLogs(prefix, path, work, budget, depth + 1);
      continue;
    }
    const std::string name = os::WideToAnsi(entry.cFileName);
    if (IsLogFileName(name)) {
      // Subfolders are flattened: every log lands directly in work as prefix + file name. Of two
      // logs with one name in different subfolders, only the first is kept.
      CopyCandidate(path, SizeOf(entry), os::wpath::Join(work, os::Utf8ToWide(prefix + name)), budget);
    }
  }
}

// Removes archives of earlier requests beyond the newest ones kept.
void PruneOldArchives(const std::wstring& folder, const std::wstring& current) {
  std::vector<std::wstring> archives;
  os::WIN32_FIND_DATAW data;
  os::ScopedFindHandle find(os::FindFirstFileW(os::wpath::Join(folder, L"KelvarsDiagnosis-*.7z"), &data));
  if (find) {
    do {
      if (!IsFolder(data.dwFileAttributes) && !os::wpath::Equal(os::wpath::Join(folder, data.cFileName), current)) {
        archives.push_back(data.cFileName);
      }
    } while (os::FindNextFileW(find.get(), &data));
  }
  // Same-length decimal stamps: the newest sort last.
  std::sort(archives.begin(), archives.end(), [](const std::wstring& a, const std::wstring& b) {
    // Stamps of equal length compare as text in time order, and shorter names sort first, so
    // "…-99.7z" comes before "…-100.7z".
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  const std::size_t keep_others = kDiagnosisArchivesKept - 1;
  // Example: with three kept and five other archives, keep_others is 2. Indices 0 to 2, the three
  // oldest, are deleted, leaving the two newest plus the current one.
  for (std::size_t i = 0; i + keep_others < archives.size(); ++i) {
    os::DeleteFileW(os::wpath::Join(folder, archives[i]));
  }
}

std::wstring CodecLibraryPath() {
  const std::wstring installed =
      os::wpath::Join(MultiInst::Instance().GetComponentInstallDir(ComponentType::kStore), L"7za.dll");
  // Prefers the 7za.dll installed with the store component; otherwise returns the path in
  // installer temporary folder 2.
  if (os::GetFileAttributesW(installed) != os::INVALID_FILE_ATTRIBUTES) return installed;
  return os::wpath::Join(MultiInst::Instance().GetInstallerTempDir(2), L"7za.dll");
}

void RunJob(std::string remote, std::wstring archive) {
  // The pack result is not checked here; Upload returns false on its own when no archive exists.
  // The job count drops whatever the outcome, and the notification follows the lock's release.
  PackDiagnosis(archive, {});
  Upload(remote, archive);
  {
    std::lock_guard lock(g_mutex);
    --g_jobs;
  }
  g_jobs_done.notify_all();
}

}  // namespace

bool IsLogFileName(const std::string& name) {
  // Case-sensitive. The suffix tests cover ".log" and ".xlog", and rfind(x, 0) == 0 is a prefix
  // test. So "app.LOG" is refused and "tombstone_01" is taken.
  return EndsWith(name, ".log") || EndsWith(name, ".xlog") || name.rfind("logcatd", 0) == 0 ||
         name.rfind("tombstone", 0) == 0 || name.rfind("context_menu", 0) == 0;
}

bool IsVersionFolderName(const std::string& name) {
  try {
    static const std::regex pattern(R"(\d+(\.\d+){3})");
    return std::regex_match(name, pattern);
  } catch (const std::regex_error&) {
    return false;
  }
}

std::string FormatDatePath() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::ostringstream out;
  out << std::put_time(&local, "%Y/%m/%d");
  return out.str();
}

std::int64_t DiagnosisTimeStamp() {
  // One second after the Unix epoch yields 10,000,000.
  return static_cast<std::int64_t>(os::GetSystemTimeAsFileTime()) - kUnixEpochIn100ns;
}

std::string BuildDiagnosisRemotePath(std::int64_t time_stamp) {
  // The date part comes from the local clock at this call, not from time_stamp. For example, a
  // stamp of 17000000000000000 gives "kelvars/diagnosis/<Y>/<m>/<d>/<device
  // id>/17000000000000000.7z".
  return fmt::format("kelvars/diagnosis/{}/{}/{}.7z", FormatDatePath(), PellixClient::PellixDeviceId(), time_stamp);
}

void CopyLogs(const std::string& prefix, const std::wstring& source, const std::wstring& work, CollectBudget& budget) {
  os::WIN32_FILE_ATTRIBUTE_DATA data;
  // A missing or unreadable source, or a reparse point, contributes nothing.
  if (!os::GetFileAttributesExW(source, &data) || IsLink(data.dwFileAttributes)) return;
  if (IsFolder(data.dwFileAttributes)) {
    WalkLogs(prefix, source, work, budget, 0);
    return;
  }
  const std::string name = os::WideToAnsi(os::wpath::FileName(source));
  if (!IsLogFileName(name)) return;
  const std::uint64_t size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  CopyCandidate(source, size, os::wpath::Join(work, os::Utf8ToWide(prefix + name)), budget);
}

void CollectComponentLogs(const std::wstring& work, CollectBudget& budget) {
  // Every real folder at any depth below "Component", its "logs" folder.
  std::vector<std::wstring> pending = {os::wpath::Join(MultiInst::Instance().GetDataPath(), L"Component")};
  // Breadth-first: pending grows while it is read, and the 4096 cap bounds how many folders are
  // listed. Each prefix uses only the subfolder's own name, so equal names at different depths
  // share a prefix.
  for (std::size_t i = 0; i < pending.size() && i < 4096; ++i) {
    for (const os::WIN32_FIND_DATAW& entry : ListFolder(pending[i])) {
      if (!IsFolder(entry.dwFileAttributes) || IsLink(entry.dwFileAttributes)) continue;
      const std::wstring folder = os::wpath::Join(pending[i], entry.cFileName);
      pending.push_back(folder);
      CopyLogs(fmt::format("[setup-{}]", os::WideToAnsi(entry.cFileName)), os::wpath::Join(folder, L"logs"), work,
               budget);
    }
  }
}

void CollectVersionLogs(const std::wstring& folder, const std::wstring& work, CollectBudget& budget) {
  for (const os::WIN32_FIND_DATAW& entry : ListFolder(folder)) {
    const std::string name = os::WideToAnsi(entry.cFileName);
    // Only folders named as four-part versions are looked at, and only those with a "logs" entry
    // are copied.
    if (!IsFolder(entry.dwFileAttributes) || !IsVersionFolderName(name)) continue;
    const std::wstring logs = os::wpath::Join(os::wpath::Join(folder, entry.cFileName), L"logs");
    if (Exists(logs)) CopyLogs(fmt::format("[kelvars-{}]", name), logs, work, budget);
  }
}

void CollectTempLogs(const std::wstring& work, CollectBudget& budget) {
  const std::wstring temp = MultiInst::Instance().GetInstallerTempDir(0);
  for (const TempLog& log : kTempLogs) CopyLogs(log.prefix, os::wpath::Join(temp, log.file), work, budget);
}

void ExportEventLogs(const std::wstring& work) {
  const wchar_t* query = L"Event[System[TimeCreated[timediff(@SystemTime) <= 259200000]]]";
  for (const wchar_t* channel : {L"Application", L"System"}) {
    const std::wstring target = os::wpath::Join(work, std::wstring(channel) + L".evtx");
    // A failed export is only printed to standard output; the pack goes on without that channel.
    if (!os::EvtExportLog(channel, query, target, os::EvtExportLogChannelPath)) {
      std::printf("EvtExportLog failed for initial export with %lu.\n", static_cast<unsigned long>(os::LastError()));
      std::fflush(stdout);
    }
  }
}

bool PackDiagnosis(const std::wstring& archive, const std::vector<std::wstring>& extra_files) {
  // Order matters: first this archive's old copy is removed, then older archives beyond the kept
  // count, then a fresh, empty work folder named as the archive without its extension is created.
  RemovePathTree(archive);
  const std::wstring temp = os::wpath::Parent(archive);
  PruneOldArchives(temp, archive);
  const std::wstring work = os::wpath::Join(temp, os::wpath::Stem(archive));
  RemovePathTree(work);
  CreateFolderTree(work);

  const MultiInst& multi = MultiInst::Instance();
  const std::wstring system_temp = os::GetTempPathW();
  // One budget spans every collector below, in this order, so earlier sources take the budget
  // first once the total gets tight. diagnosis.log and the event logs are not counted.
  CollectBudget budget;
  WriteDiagnosisLog(work);
  ExportEventLogs(work);
  CollectComponentLogs(work, budget);
  CollectVersionLogs(multi.GetComponentDir(ComponentType::kStore), work, budget);
  CopyLogs("[kvbox]", os::wpath::Join(multi.GetComponentInstallDir(ComponentType::kVirtualization), L"logs"), work,
           budget);
  CopyLogs("[image]", os::wpath::Join(multi.GetComponentInstallDir(ComponentType::kAndroidSubsystem), L"logs"), work,
           budget);
  CopyLogs("[ruvo]", os::wpath::Join(multi.GetAppsDataDir(), L"logs"), work, budget);
  CollectTempLogs(work, budget);
  CopyLogs("[render]", os::wpath::Join(system_temp, L"AndroidEmulator"), work, budget);
  CopyLogs("[lmpf]", os::wpath::Join(os::wpath::Join(multi.GetDataPath(), L"lmpf_data"), L"log"), work, budget);
  CopyLogs("[cloud_sdk]", os::wpath::Join(system_temp, L"tovel_cgsdk"), work, budget);
  CopyLogs("[context_menu]", multi.GetAppDataSubdir(9), work, budget);
  // Extra files get no log-name filter, no prefix and no budget check, only the per-file limit.
  // Folders and unreadable paths are skipped.
  for (const std::wstring& extra : extra_files) {
    os::WIN32_FILE_ATTRIBUTE_DATA data;
    if (!os::GetFileAttributesExW(extra, &data) || IsFolder(data.dwFileAttributes)) continue;
    const std::uint64_t size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (size < kDiagnosisFileLimit) os::CopyFileW(extra, os::wpath::Join(work, os::wpath::FileName(extra)), true);
  }

  bool packed = false;
  try {
    const bit7z::Bit7zLibrary library(CodecLibraryPath());
    const bit7z::BitCompressor compressor(library, bit7z::Format7z);
    std::vector<std::wstring> files;
    for (const os::WIN32_FIND_DATAW& entry : ListFolder(work)) {
      if (!IsFolder(entry.dwFileAttributes) && !IsLink(entry.dwFileAttributes)) {
        files.push_back(os::wpath::Join(work, entry.cFileName));
      }
    }
    compressor.compress(files, archive);
    packed = true;
  } catch (const bit7z::BitException& e) {
    // Only bit7z exceptions are caught. The work folder is deleted whether packing succeeded or
    // not.
    KLOG("pack diagnosis fail: {}", e.what());
  }
  RemovePathTree(work);
  return packed;
}

bool Upload(const std::string& remote_path, const std::wstring& archive) {
  if (!Exists(archive)) return false;
  const bool test = MultiInst::Instance().IsApiDebugMode();
  const std::string url = fmt::format("https://{}/upload/callback_log?remote_path={}",
                                      test ? hosts::kDiagnosisTest : hosts::kDiagnosis, remote_path);
  const HttpResponse response = CurlUploadFile(url, archive);
  // Any HTTP status of 400 or above, or any transport error, counts as failure.
  if (response.http_code > 399 || response.error != 0) {
    KLOG("upload diagnosis fail, error code [{}], http code [{}]", response.error, response.http_code);
    return false;
  }
  return true;
}

std::string StartDiagnosisUpload() {
  // Registered once, on the first request. The reset waits up to five minutes for running jobs,
  // then clears the throttle so the next request packs anew.
  static const bool reset_added = [] {
    os::AddProcessStateReset([] {
      WaitForDiagnosisUploads(std::chrono::minutes(5));
      std::lock_guard lock(g_mutex);
      g_last = 0;
      g_last_remote.clear();
    });
    return true;
  }();
  (void)reset_added;
  const std::int64_t now = DiagnosisTimeStamp();
  std::lock_guard lock(g_mutex);
  // Integer division makes this true for any gap under one minute, and for a clock that went back.
  // For example, a 59.9 s gap gives 0 and reuses the last path; a 60 s gap gives 1 and packs anew.
  if (g_last != 0 && (now - g_last) / kMinute <= 0) return g_last_remote;
  g_last = now;
  g_last_remote = BuildDiagnosisRemotePath(now);
  const std::wstring archive = os::wpath::Join(MultiInst::Instance().GetInstallerTempDir(0),
                                               os::Utf8ToWide(fmt::format("{}-{}.7z", kDiagnosisName, now)));
  // Counted under the lock before the thread exists, so a waiter cannot see zero between
  // acceptance and the job's start.
  ++g_jobs;
  std::thread(RunJob, g_last_remote, archive).detach();
  return g_last_remote;
}

bool WaitForDiagnosisUploads(std::chrono::milliseconds timeout) {
  std::unique_lock lock(g_mutex);
  // The predicate is checked under the lock before waiting, so jobs that already ended make this
  // return true at once.
  return g_jobs_done.wait_for(lock, timeout, [] { return g_jobs == 0; });
}
