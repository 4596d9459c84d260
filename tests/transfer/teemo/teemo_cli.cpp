// A small downloader program for the kill tests: downloads one URL to one
// target (Windows path) and exits with the result code. SIGTERM stops the
// run gracefully (the index is written); SIGKILL is the crash being tested.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "transfer/teemo/teemo.h"

namespace {
std::atomic<bool> g_term{false};
void OnTerm(int) { g_term = true; }
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 100;
  signal(SIGTERM, OnTerm);
  teemo::Teemo t;
  t.set_thread_num(4);
  t.set_slice_policy(teemo::FIXED_NUM);
  t.set_slice_policy_value(8);
  t.set_unfinished_slice_policy(argc > 3 ? static_cast<teemo::UnfinishedSlicePolicy>(std::atoi(argv[3]))
                                         : teemo::KEEP_UNFINISHED);
  auto f = t.start(argv[1], argv[2], nullptr, nullptr, nullptr);
  std::printf("started\n");
  std::fflush(stdout);
  while (f.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    if (g_term.load()) t.stop();
  }
  int r = f.get();
  std::printf("result %d\n", r);
  return r;
}
