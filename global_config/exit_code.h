// How the installer reports failures, from the stand-in layer up to the
// process's exit code.
//
// Each layer keeps one error form and converts it where its caller meets it:
//  - os/ (the stand-in layer): functions return bool (or a null handle) and
//    leave the reason in the calling thread's last error (os::LastError), as
//    the platform's own services do.
//  - HTTP (transfer/http): every request returns an HttpResponse; it has
//    succeeded when the status is at most 399, the transport error is 0 and
//    the body is not empty.
//  - The downloader (transfer/teemo): every transfer ends with one
//    teemo::Result, SUCCESSED (0) to NOT_CLEARLY_RESULT (33); CANCELED (12)
//    is a stop, by the user or by the stall watchdog.
//  - Archives (transfer/bit7z): throw bit7z::BitException with the codec's
//    code; the engine catches it at the layer's boundary (the unpack step)
//    and nothing above sees an exception.
//  - Analytics (report/wire): every codec and package operation returns a
//    wire result code (Pellix::kWireOk and the others) and throws nothing.
//  - Install engine (impl/install, and the update request it makes): every
//    step that can fail returns a StepResult. A step that recovers (a retry,
//    a fallback transport) returns success; its failed attempts are only
//    logged. The step's caller ends the run through the engine's failure
//    exit (BadExit), the one place that stores a result into the error
//    record of GlobalConfig, which the error report sends and the process
//    returns.
//  - Front end and start-up: the front end's stop may turn 0 or 102 into
//    103; start-up stores 101 when another installer runs.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

// The process exit codes.
namespace exit_code {
// Nothing failed.
inline constexpr std::int32_t kSuccess = 0;
// The update request got no answer on either transport; detail codes 0 and 1
// hold the libcurl try's HTTP status and code, 2 and 3 the WinHTTP try's.
inline constexpr std::int32_t kUpdateServiceUnreachable = 1;
// A component's download failed on the downloader and on the WinHTTP
// fallback; detail codes 0 to 2: downloader result, WinHTTP error, HTTP status.
inline constexpr std::int32_t kDownloadFailed = 2;
// A component's Setup.exe did not start or did not exit 0; detail code 0:
// its exit code or the start error (1460 when it ran past its time limit).
inline constexpr std::int32_t kSetupFailed = 3;
// A registry step of the install stage (values before or after the
// components) failed.
inline constexpr std::int32_t kRegistryFailed = 4;
// Unpacking an archive failed on every attempt; detail code 0: the archive
// library's error code of the last attempt.
inline constexpr std::int32_t kExtractFailed = 5;
// The update reply, or the component list, cannot be used (also: no list at
// all, or a component name that is not a plain file name).
inline constexpr std::int32_t kBadUpdateReply = 6;
// A downloaded archive's MD5 differs from the record; detail code 0: 1 when
// the archive exists; messages: the component's URL and the local MD5.
inline constexpr std::int32_t kMd5Mismatch = 7;
// The codec library "7za.dll" could not be written; detail code 0: the
// native error; message: the library's path.
inline constexpr std::int32_t kReleaseUnzipToolFailed = 8;
// Files that a step waited for did not appear; message: the first missing
// file's name.
inline constexpr std::int32_t kExtractedFilesMissing = 9;
// Another installer runs; it is reported, but the process exits 0.
inline constexpr std::int32_t kInstanceRunning = 101;
// The run was cancelled (by the user, over IPC, or by the front end's stop).
inline constexpr std::int32_t kCancelled = 102;
// The front end stopped and the engine did not end within 3 s; it replaces
// only 0 and 102.
inline constexpr std::int32_t kClosedWhileInstalling = 103;
// The update request's body could not be written.
inline constexpr std::int32_t kBuildRequestFailed = 104;
// A window was to be shown and no display exists (start-up, before anything
// is started).
inline constexpr std::int32_t kNoDisplay = 105;
}  // namespace exit_code

// What an engine step returns: success (exit code 0), or the exit code of its
// failure with the details the error report carries. A detail left empty is
// not the step's: the record keeps what it holds. A success may carry
// details too: those of a failure the step recovered from (the update
// request's libcurl try before its fallback answered).
struct [[nodiscard]] StepResult {
  std::int32_t exit_code = 0;  // exit_code::kSuccess
  std::optional<std::int32_t> detail_code_0 = {};
  std::optional<std::int32_t> detail_code_1 = {};
  std::optional<std::int32_t> detail_code_2 = {};
  std::optional<std::int32_t> detail_code_3 = {};
  std::optional<std::string> error_message = {};
  std::optional<std::string> error_message_1 = {};

  bool ok() const { return exit_code == 0; }
  // This result followed by a later one: the later one's details replace
  // these, and its exit code too unless it is a success.
  void Merge(const StepResult& later) {
    if (!later.ok()) exit_code = later.exit_code;
    auto take = [](auto& to, const auto& from) {
      if (from) to = from;
    };
    take(detail_code_0, later.detail_code_0);
    take(detail_code_1, later.detail_code_1);
    take(detail_code_2, later.detail_code_2);
    take(detail_code_3, later.detail_code_3);
    take(error_message, later.error_message);
    take(error_message_1, later.error_message_1);
  }
};
