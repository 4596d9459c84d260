// Extraction speed of our extractor against the 7z command on the same
// archive (same codec): generates an archive of mixed compressible and random
// data, optionally with many small files in one folder, extracts it with
// both, prints both times and the ratio.
//
// Usage: bit7z_extract_bench [size in MB, default 500] [small files in one folder, default 0]
#include <fmt/format.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "os/file/path.h"
#include "transfer/bit7z/bit7zlibrary.h"
#include "transfer/bit7z/bitexception.h"
#include "transfer/bit7z/bitextractor.h"

namespace fs = std::filesystem;

namespace {

int Shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Writes size bytes: 1 MiB blocks alternating between text and random data.
void WriteMixed(const fs::path& path, std::uint64_t size, std::uint64_t seed) {
  std::ofstream out(path, std::ios::binary);
  std::string block(1 << 20, '\0');
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ULL + 1;
  for (std::uint64_t done = 0, n = 0; done < size; ++n) {
    if (n % 2 == 0) {
      std::size_t i = 0;
      while (i < block.size()) {
        std::string line = fmt::format("record {} of block {}: status ok, value {}\n", i, n, (x >> 40) % 1000);
        for (char c : line) {
          if (i < block.size()) block[i++] = c;
        }
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
      }
    } else {
      for (std::size_t i = 0; i + 8 <= block.size(); i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::memcpy(&block[i], &x, 8);
      }
    }
    std::uint64_t piece = std::min<std::uint64_t>(block.size(), size - done);
    out.write(block.data(), static_cast<std::streamsize>(piece));
    done += piece;
  }
}

std::uint64_t TreeSize(const fs::path& dir) {
  std::uint64_t total = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) total += e.file_size();
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 500;
  const std::uint64_t small_files = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 0;
  char root_template[] = "/tmp/bit7z-bench-XXXXXX";
  if (mkdtemp(root_template) == nullptr) return 1;
  const fs::path root = root_template;
  setenv("KELVARS_MACHINE_ROOT", root.c_str(), 1);
  const fs::path drive = root / "drives/c";
  const fs::path data = drive / "bench/data";
  fs::create_directories(data);
  fs::create_directories(drive / "install-resources");
  fs::copy_file(BIT7Z_CODEC_LIBRARY, drive / "install-resources/7za.dll");

  fmt::print("generating {} MB of data\n", megabytes);
  const std::uint64_t total = megabytes << 20;
  const int files = megabytes > 0 ? 8 : 0;
  for (int i = 0; i < files; ++i) WriteMixed(data / fmt::format("part{}.bin", i), total / files, i + 1);
  std::uint64_t expected = total / 8 * static_cast<std::uint64_t>(files);
  if (small_files > 0) {
    fmt::print("generating {} small files in one folder\n", small_files);
    fs::create_directories(data / "small");
    for (std::uint64_t i = 0; i < small_files; ++i) {
      std::string text = fmt::format("small file {} of {}\n", i, small_files);
      while (text.size() < 512 + (i * 37) % 3500) text += fmt::format("line {} of file {}\n", text.size(), i);
      std::ofstream(data / "small" / fmt::format("Item_{:06}.txt", i), std::ios::binary) << text;
      expected += text.size();
    }
  }
  const fs::path archive = drive / "bench/bench.7z";
  fmt::print("compressing with 7z\n");
  if (Shell(fmt::format("cd '{}' && 7z a -bd -bso0 -bsp0 '{}' . >/dev/null", data.string(), archive.string())) != 0) {
    return 1;
  }

  const fs::path by_7z = drive / "bench/out-7z";
  auto t0 = std::chrono::steady_clock::now();
  int rc = Shell(fmt::format("7z x -bd -bso0 -bsp0 -y -o'{}' '{}' >/dev/null", by_7z.string(), archive.string()));
  auto t1 = std::chrono::steady_clock::now();
  if (rc != 0) return 1;

  double ours_s = 0;
  try {
    bit7z::Bit7zLibrary lib(L"C:\\install-resources\\7za.dll");
    bit7z::BitExtractor extractor(lib, bit7z::Format7z);
    auto t2 = std::chrono::steady_clock::now();
    extractor.extract(L"C:\\bench\\bench.7z", L"C:\\bench\\out-ours");
    auto t3 = std::chrono::steady_clock::now();
    ours_s = std::chrono::duration<double>(t3 - t2).count();
  } catch (const bit7z::BitException& e) {
    fmt::print("extraction failed: {} ({:#x})\n", e.what(), static_cast<std::uint32_t>(e.getErrorCode()));
    return 1;
  }
  const double sevenzip_s = std::chrono::duration<double>(t1 - t0).count();
  const std::uint64_t ours_size = TreeSize(drive / "bench/out-ours");
  fmt::print("archive: {} bytes, data: {} bytes in {} files\n", fs::file_size(archive), expected, files + small_files);
  fmt::print("7z x:          {:.3f} s\n", sevenzip_s);
  fmt::print("BitExtractor:  {:.3f} s ({} bytes)\n", ours_s, ours_size);
  fmt::print("speed ratio (7z time / our time): {:.3f}x (target >= 0.95x)\n", sevenzip_s / ours_s);
  fs::remove_all(root);
  return ours_size == expected ? 0 : 1;
}
