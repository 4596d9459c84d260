// Shared helpers of the archive-layer tests: the codec library copied to a
// file "7za.dll" on drive C:, Windows paths on the machine, the 7z command,
// and the outcome of a call that may throw.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "transfer/bit7z/bit7zlibrary.h"
#include "transfer/bit7z/bitexception.h"

namespace bit7z_test {

// The codec library written as C:\install-resources\7za.dll; its Windows path.
std::wstring InstallCodecLibrary();
// A library loaded from that copy (one per test).
std::unique_ptr<bit7z::Bit7zLibrary> LoadCodec();

// Host path of a Windows path, with its parent folders created.
std::filesystem::path Host(const std::wstring& windows_path);
// Runs a shell command line in a folder; returns the exit status.
int Run(const std::string& command, const std::filesystem::path& cwd = {});
// Runs the 7z command with arguments (quoted by the caller) in a folder.
int SevenZip(const std::string& args, const std::filesystem::path& cwd = {});
// The 7z command's output.
std::string SevenZipOutput(const std::string& args, const std::filesystem::path& cwd = {});
std::string Quote(const std::filesystem::path& p);
// Bytes: a mix of compressible text and random data.
std::string MixedData(std::size_t size, unsigned seed);

// What a call of the archive classes ended with: the BitException it threw,
// if any.
struct Outcome {
  bool thrown = false;
  std::string message;
  std::int32_t code = 0;
};

template <class F>
Outcome Try(F&& f) {
  Outcome o;
  try {
    f();
  } catch (const bit7z::BitException& e) {
    o.thrown = true;
    o.message = e.what();
    o.code = e.getErrorCode();
  }
  return o;
}

}  // namespace bit7z_test
