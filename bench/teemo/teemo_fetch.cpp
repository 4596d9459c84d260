// Downloads one URL to a host path with the segmented downloader:
//   teemo_fetch <url> <host path> <connections>
// Exits with the downloader's result code.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "os/path.h"
#include "os/text.h"
#include "transfer/teemo/teemo.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: teemo_fetch <url> <host path> <connections>\n");
    return 100;
  }
  teemo::Teemo t;
  t.set_thread_num(std::atoi(argv[3]));
  std::string target = os::WideToUtf8(os::FromHostPath(std::filesystem::absolute(argv[2])));
  int r = t.start(argv[1], target, nullptr, nullptr, nullptr).get();
  if (r != teemo::SUCCESSED) std::fprintf(stderr, "teemo: %s\n", teemo::result_name(r));
  return r;
}
