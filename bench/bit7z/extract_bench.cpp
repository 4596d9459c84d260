// Extraction speed of our extractor against the 7z command on the same
// archive (same codec): generates an archive of mixed compressible and random
// data, optionally with many small files in one folder, then extracts it
// with both, in turn, over several rounds. Both sides are timed the same
// way: each is a process of its own (this program with --extract loads the
// codec library, extracts and exits), started after a sync, so that neither
// pays for the other's write-back; the order alternates (A B B A ...).
// Prints each round, the medians, their ratio and the load average.
//
// Usage: bit7z_extract_bench [size in MB, default 500] [small files in one folder, default 0] [rounds, default 4]
#include <fmt/format.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "os/base/text.h"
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

// The extraction by this program, in a process of its own: the codec
// library is loaded and the archive extracted under the machine root.
int ExtractMain(const char* archive, const char* out) {
  try {
    bit7z::Bit7zLibrary lib(L"C:\\install-resources\\7za.dll");
    bit7z::BitExtractor extractor(lib, bit7z::Format7z);
    extractor.extract(os::Utf8ToWide(archive), os::Utf8ToWide(out));
  } catch (const bit7z::BitException& e) {
    fmt::print("extraction failed: {} ({:#x})\n", e.what(), static_cast<std::uint32_t>(e.getErrorCode()));
    return 1;
  }
  return 0;
}

double LoadAverage() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// Wall seconds of a shell command started after a sync; -1 when it fails.
double Timed(const std::string& command) {
  sync();
  auto t0 = std::chrono::steady_clock::now();
  int rc = Shell(command);
  auto t1 = std::chrono::steady_clock::now();
  return rc == 0 ? std::chrono::duration<double>(t1 - t0).count() : -1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--extract") return ExtractMain(argv[2], argv[3]);
  const std::uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 500;
  const std::uint64_t small_files = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 0;
  const int rounds = std::max(1, argc > 3 ? std::atoi(argv[3]) : 4);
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
  fs::remove_all(data);
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = '\0';

  const fs::path by_7z = drive / "bench/out-7z";
  const fs::path by_us = drive / "bench/out-ours";
  std::vector<double> sevenzip, ours, loads;
  bool sizes_ok = true;
  fmt::print("round   7z x s   ours s   ratio   load\n");
  for (int r = 0; r < rounds; ++r) {
    fs::remove_all(by_7z);
    fs::remove_all(by_us);
    double a = -1, b = -1;
    auto run_7z = [&] {
      a = Timed(fmt::format("7z x -bd -bso0 -bsp0 -y -o'{}' '{}' >/dev/null", by_7z.string(), archive.string()));
    };
    auto run_ours = [&] { b = Timed(fmt::format("'{}' --extract 'C:\\bench\\bench.7z' 'C:\\bench\\out-ours'", self)); };
    // A B B A: the side that goes first changes every round.
    if (r % 2 == 0) {
      run_7z();
      run_ours();
    } else {
      run_ours();
      run_7z();
    }
    if (a < 0 || b < 0) return 1;
    const double load = LoadAverage();
    sevenzip.push_back(a);
    ours.push_back(b);
    loads.push_back(load);
    sizes_ok = sizes_ok && TreeSize(by_us) == expected && TreeSize(by_7z) == expected;
    fmt::print("{:5}  {:7.3f}  {:7.3f}  {:5.2f}x  {:5.1f}\n", r + 1, a, b, b / a, load);
  }
  fmt::print("archive: {} bytes, data: {} bytes in {} files\n", fs::file_size(archive), expected, files + small_files);
  const double median_7z = Median(sevenzip), median_ours = Median(ours);
  fmt::print(
      "median of {} rounds: 7z x {:.3f} s, ours {:.3f} s; time ratio (ours / 7z x) {:.2f}x (target <= 1.0x); "
      "load average {:.1f}\n",
      rounds, median_7z, median_ours, median_ours / median_7z, Median(loads));
  fs::remove_all(root);
  return sizes_ok ? 0 : 1;
}
