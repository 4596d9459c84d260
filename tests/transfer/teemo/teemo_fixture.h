// Helpers of the downloader tests: target paths in the machine's temp
// folder and a synchronous run.
#pragma once
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "transfer/teemo/teemo.h"

namespace teemo_test {

// A Windows path (UTF-8) of a file in the machine's temp folder.
inline std::string TargetPath(const std::string& name) {
  std::error_code ec;
  std::filesystem::create_directories(os::ToHostPath(os::GetTempPathW()), ec);
  return os::WideToUtf8(os::GetTempPathW()) + name;
}

inline std::filesystem::path Host(const std::string& path) { return os::ToHostPath(os::Utf8ToWide(path)); }

inline bool Exists(const std::string& path) { return std::filesystem::exists(Host(path)); }

// Collects the downloader's log lines.
struct LogLines {
  std::mutex mutex;
  std::vector<std::string> lines;
  teemo::VerboseFunctor functor() {
    return [this](const std::string& s) {
      std::lock_guard lock(mutex);
      lines.push_back(s);
    };
  }
  std::string Text() {
    std::lock_guard lock(mutex);
    std::string all;
    for (const auto& l : lines) all += l;
    return all;
  }
  // How many times text occurs in the log.
  std::size_t Count(const std::string& text) {
    std::string all = Text();
    std::size_t n = 0;
    for (std::size_t at = 0; (at = all.find(text, at)) != std::string::npos; at += text.size()) ++n;
    return n;
  }
  bool Contains(const std::string& text) {
    std::lock_guard lock(mutex);
    for (const auto& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

// Runs one download to its end (bounded wait).
inline teemo::Result Download(teemo::Teemo& t, const std::string& url, const std::string& target) {
  auto f = t.start(url, target, nullptr, nullptr, nullptr);
  if (f.wait_for(std::chrono::seconds(180)) != std::future_status::ready) {
    t.stop();
    return static_cast<teemo::Result>(-1);
  }
  return f.get();
}

}  // namespace teemo_test
