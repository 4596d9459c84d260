// The process exit codes that the engine and the front ends store in
// GlobalConfig::exit_code.
#pragma once
#include <cstdint>

namespace exit_code {
inline constexpr std::int32_t kSuccess = 0;
inline constexpr std::int32_t kUpdateServiceUnreachable = 1;
inline constexpr std::int32_t kDownloadFailed = 2;
inline constexpr std::int32_t kSetupFailed = 3;
inline constexpr std::int32_t kRegistryFailed = 4;
inline constexpr std::int32_t kExtractFailed = 5;
inline constexpr std::int32_t kBadUpdateReply = 6;
inline constexpr std::int32_t kMd5Mismatch = 7;
inline constexpr std::int32_t kReleaseUnzipToolFailed = 8;
inline constexpr std::int32_t kExtractedFilesMissing = 9;
inline constexpr std::int32_t kInstanceRunning = 101;
inline constexpr std::int32_t kCancelled = 102;
inline constexpr std::int32_t kClosedWhileInstalling = 103;
inline constexpr std::int32_t kBuildRequestFailed = 104;
}  // namespace exit_code
