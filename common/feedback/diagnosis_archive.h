// The diagnosis archive: when the user asks for help, the logs of the whole
// platform, "diagnosis.log" and the system's event logs of the last three
// days are gathered into a work folder, packed into one 7z archive in the
// installer's temporary folder and uploaded to the maker's diagnosis
// service under a remote path ("kelvars/diagnosis/<Y/m/d>/<device id>/
// <time stamp>.7z") that the user hands to support.
//
// Threads: StartDiagnosisUpload runs on the UI thread and returns at once;
// each accepted request packs and uploads on a thread of its own. Requests
// less than a minute after the last accepted one start nothing and get the
// remote path of that one (whose archive is being made), never a path for
// which no archive exists. Each pack has a work folder of its own
// (KelvarsDiagnosis-<time stamp>), so packs never mix their files.
//
// Bounds: a collected file of kDiagnosisFileLimit bytes or more is left
// out, and the collected logs stop at kDiagnosisTotalLimit bytes in all;
// the upload streams the archive from disk. Of the archives in the
// temporary folder only the newest kDiagnosisArchivesKept are kept.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::uint64_t kDiagnosisFileLimit = 52428800;       // 50 MiB
inline constexpr std::uint64_t kDiagnosisTotalLimit = 200ull << 20;  // 200 MiB
inline constexpr std::size_t kDiagnosisArchivesKept = 3;
inline constexpr char kDiagnosisName[] = "KelvarsDiagnosis";

// Starts a pack and upload (or not, within a minute of the last) and
// returns the remote path the support staff will find the archive under.
std::string StartDiagnosisUpload();
// Waits until no started pack or upload runs; false at the time-out.
bool WaitForDiagnosisUploads(std::chrono::milliseconds timeout);

// Gathers everything and packs it; true when the archive was written.
bool PackDiagnosis(const std::wstring& archive, const std::vector<std::wstring>& extra_files);
// Uploads the archive under the remote path; true when the service took it.
bool Upload(const std::string& remote_path, const std::wstring& archive);

// A file's bytes that a pack may still collect (shared by one pack's steps).
struct CollectBudget {
  std::uint64_t left = kDiagnosisTotalLimit;
};
// Copies the log files of a file or folder tree into work as prefix + name.
void CopyLogs(const std::string& prefix, const std::wstring& source, const std::wstring& work, CollectBudget& budget);
void CollectComponentLogs(const std::wstring& work, CollectBudget& budget);
void CollectVersionLogs(const std::wstring& folder, const std::wstring& work, CollectBudget& budget);
void CollectTempLogs(const std::wstring& work, CollectBudget& budget);
void ExportEventLogs(const std::wstring& work);

// Names the log filter takes: "*.log", "*.xlog", "logcatd*", "tombstone*",
// "context_menu*" (with their case).
bool IsLogFileName(const std::string& name);
// Four dot-separated decimal numbers.
bool IsVersionFolderName(const std::string& name);
// The local date as "%Y/%m/%d".
std::string FormatDatePath();
std::string BuildDiagnosisRemotePath(std::int64_t time_stamp);
// The current time in 100 ns since 1970-01-01.
std::int64_t DiagnosisTimeStamp();
