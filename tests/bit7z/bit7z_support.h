// Shared helpers of the archive-layer tests: the codec library copied to a
// file "7za.dll" on drive C:, Windows paths on the machine, and the 7z command.
#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "transfer/bit7z/bit7zlibrary.h"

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

}  // namespace bit7z_test
