// Shared bits of the process tests: the child program's Windows path,
// decoding its output, the pid files of its children.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "tests/support/test_machine.h"
#include "tests/support/wait.h"

namespace proc_test {

// The child program as the installer would name it (Z:\...).
inline std::wstring ChildPath() { return os::FromHostPath(PROC_CHILD_PATH); }
inline std::wstring Quoted(const std::wstring& s) { return L"\"" + s + L"\""; }

inline std::vector<std::string> DecodeHexLines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = text.find('\n', i);
    if (j == std::string::npos) j = text.size();
    std::string line = text.substr(i, j - i), arg;
    for (std::size_t k = 0; k + 1 < line.size(); k += 2)
      arg += static_cast<char>(std::stoi(line.substr(k, 2), nullptr, 16));
    out.push_back(arg);
    i = j + 1;
  }
  return out;
}

using testing_support::WaitUntil;

// Writes an executable file (a "#!" script or a copy of a program) on the
// host and returns nothing; mode 0755.
// A file of /proc; empty when it cannot be read (the process may end while
// it is read).
inline std::string ReadProcFile(const std::string& path) {
  std::string out;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

// The pid a child wrote with --pidfile=, waiting (bounded) until it is there.
inline int WaitForPidFile(const std::filesystem::path& p) {
  int pid = 0;
  WaitUntil([&] {
    std::string text = testing_support::ReadFile(p);
    pid = text.find('\n') == std::string::npos ? 0 : std::atoi(text.c_str());
    return pid > 0;
  });
  return pid;
}

inline void WriteExecutable(const std::filesystem::path& p, const std::string& content) {
  std::filesystem::create_directories(p.parent_path());
  testing_support::WriteFile(p, content);
  ::chmod(p.c_str(), 0755);
}

inline void CopyExecutable(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::create_directories(to.parent_path());
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  ::chmod(to.c_str(), 0755);
}

}  // namespace proc_test
