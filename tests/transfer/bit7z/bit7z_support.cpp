/*
 * Supports the archive tests with file and process helpers. InstallCodecLibrary copies the built
 * codec library to a fixed Windows path on drive C: once, and LoadCodec loads a new Bit7zLibrary
 * from that copy. Host maps a Windows path to its host path and creates the parent folders, which
 * the copy depends on. Run, SevenZip and SevenZipOutput pass command lines to /bin/sh in a folder,
 * with errors merged into output and a 240-second limit; Quote and MixedData build arguments and
 * test data.
 */
#include "tests/transfer/bit7z/bit7z_support.h"

#include <random>

#include "os/file/host_path.h"
#include "os/file/path.h"
#include "tests/support/child_process.h"

namespace bit7z_test {

namespace fs = std::filesystem;

std::wstring InstallCodecLibrary() {
  const std::wstring path = L"C:\\install-resources\\7za.dll";
  fs::path host = Host(path);
  // The copy is made only when absent, so later calls reuse the file and copy_file never meets an
  // existing target.
  if (!fs::exists(host)) fs::copy_file(BIT7Z_CODEC_LIBRARY, host);
  return path;
}

std::unique_ptr<bit7z::Bit7zLibrary> LoadCodec() {
  return std::make_unique<bit7z::Bit7zLibrary>(InstallCodecLibrary());
}

fs::path Host(const std::wstring& windows_path) {
  std::wstring parent = os::wpath::Parent(windows_path);
  fs::path parent_host = os::ToHostPath(parent);
  // An empty host path shows that the drive's folder is missing; after it is created the lookup is
  // retried.
  if (parent_host.empty()) {
    // The drive folder itself may not exist yet.
    fs::create_directories(os::DriveHostDir(windows_path[0]));
    parent_host = os::ToHostPath(parent);
  }
  fs::create_directories(parent_host);
  return os::ToHostPath(windows_path);
}

// Wraps the path in single quotes for /bin/sh, and each embedded quote becomes '\'' (close,
// escaped quote, reopen), so it's becomes 'it'\''s'.
std::string Quote(const fs::path& p) {
  std::string out = "'";
  for (char c : p.string()) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

namespace {

// The command line run by the shell in the folder, its output and errors
// collected.
testing_support::RunResult Shell(const std::string& command, const fs::path& cwd) {
  return testing_support::Run("/bin/sh", {"-c", command}, testing_support::ChildOptions().Cwd(cwd).MergeErr(),
                              std::nullopt, std::chrono::seconds(240));
}

}  // namespace

int Run(const std::string& command, const fs::path& cwd) { return Shell(command, cwd).exit_code(); }

int SevenZip(const std::string& args, const fs::path& cwd) {
  // Every 7z call gets -bd ahead of the caller's arguments.
  return Run(std::string(BIT7Z_7Z_COMMAND) + " -bd " + args, cwd);
}

std::string SevenZipOutput(const std::string& args, const fs::path& cwd) {
  return Shell(std::string(BIT7Z_7Z_COMMAND) + " -bd " + args, cwd).out;
}

// Alternates 64 KiB blocks: even blocks hold text lines that each record the offset where they
// start, and odd blocks hold bytes from an mt19937 seeded with seed, so the same seed always gives
// the same data.
std::string MixedData(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string out;
  out.reserve(size);
  while (out.size() < size) {
    if ((out.size() / 65536) % 2 == 0) {
      out += "line " + std::to_string(out.size()) + " of compressible text\n";
    } else {
      out += static_cast<char>(rng() & 0xFF);
    }
  }
  // A line may run past the requested size; resize cuts it to exactly size bytes.
  out.resize(size);
  return out;
}

}  // namespace bit7z_test
