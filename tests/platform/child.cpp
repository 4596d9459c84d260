// Child program of the process tests. Usage: proc_child [--pidfile=P] <mode> ...
//   argv              print every argument after the mode, hex-encoded, one a line
//   argvfile F ...    write the arguments after F to file F the same way
//   exit N            exit with N
//   sleep MS          sleep, then exit 0
//   spew N            write N bytes ('a' + i % 26) to standard output
//   env NAME          print the variable's value, or "<unset>"
//   cwd               print the working folder
//   burn MS           keep one processor busy until MS milliseconds of CPU are used
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::string Hex(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

bool WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int i = 1;
  if (i < argc && std::strncmp(argv[i], "--pidfile=", 10) == 0) {
    if (FILE* f = std::fopen(argv[i] + 10, "w")) {
      std::fprintf(f, "%d\n", static_cast<int>(::getpid()));
      std::fclose(f);
    }
    ++i;
  }
  if (i >= argc) return 100;
  std::string mode = argv[i++];
  if (mode == "argv" || mode == "argvfile") {
    std::string out;
    std::string file;
    if (mode == "argvfile") {
      if (i >= argc) return 101;
      file = argv[i++];
    }
    for (; i < argc; ++i) out += Hex(argv[i]) + "\n";
    if (file.empty()) return WriteAll(1, out.data(), out.size()) ? 0 : 102;
    FILE* f = std::fopen(file.c_str(), "w");
    if (!f) return 103;
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
    return 0;
  }
  if (mode == "exit" && i < argc) return std::atoi(argv[i]);
  if (mode == "sleep" && i < argc) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(argv[i])));
    return 0;
  }
  if (mode == "spew" && i < argc) {
    long n = std::atol(argv[i]);
    std::string buf(65536, '\0');
    long written = 0;
    while (written < n) {
      long chunk = std::min<long>(n - written, static_cast<long>(buf.size()));
      for (long k = 0; k < chunk; ++k) buf[static_cast<std::size_t>(k)] = static_cast<char>('a' + (written + k) % 26);
      if (!WriteAll(1, buf.data(), static_cast<std::size_t>(chunk))) return 104;
      written += chunk;
    }
    return 0;
  }
  if (mode == "env" && i < argc) {
    const char* v = std::getenv(argv[i]);
    std::printf("%s", v ? v : "<unset>");
    return 0;
  }
  if (mode == "cwd") {
    char buf[4096];
    if (!::getcwd(buf, sizeof buf)) return 105;
    std::printf("%s", buf);
    return 0;
  }
  if (mode == "burn" && i < argc) {
    // Processor time, not wall time: the share of a loaded machine varies.
    const double limit = static_cast<double>(std::atol(argv[i])) / 1000.0;
    volatile unsigned long x = 0;
    for (;;) {
      for (int k = 0; k < 100000; ++k) x = x + 1;
      struct timespec ts {};
      ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
      if (static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9 >= limit) return 0;
    }
  }
  return 100;
}
