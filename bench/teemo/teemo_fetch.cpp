// Downloads one URL to a host path with the segmented downloader:
//   teemo_fetch <url> <host path> <connections> [slices]
// With [slices], the file is cut into that many even slices (FIXED_NUM)
// instead of the default 10 MiB ones.
// Exits with the downloader's result code. TEEMO_VERBOSE=1 prints the
// downloader's log on stderr.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "os/base/text.h"
#include "os/file/host_path.h"
#include "os/file/path.h"
#include "transfer/teemo/teemo.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: teemo_fetch <url> <host path> <connections> [slices]\n");
    return 100;
  }
  teemo::Teemo t;
  t.set_thread_num(std::atoi(argv[3]));
  if (std::getenv("TEEMO_VERBOSE"))  // the downloader's log on stderr
    t.set_verbose_functor([](const std::string& line) { std::fputs(line.c_str(), stderr); });
  if (argc > 4) {
    t.set_slice_policy(teemo::FIXED_NUM);
    t.set_slice_policy_value(std::atoll(argv[4]));
  }
  std::string target = os::WideToUtf8(os::FromHostPath(std::filesystem::absolute(argv[2])));
  int r = t.start(argv[1], target, nullptr, nullptr, nullptr).get();
  if (r != teemo::SUCCESSED) std::fprintf(stderr, "teemo: %s\n", teemo::result_name(r));
  return r;
}
