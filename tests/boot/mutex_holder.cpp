// Helper of the start-up scenarios: holds an installer's named mutex the way
// a running installer does.
//   boot_mutex_holder <name> <global 0|1> <ready file>
// Takes the mutex with HoldNamedMutex, writes "taken" (or "held" when
// another process had it) to the ready file and sleeps until it is killed
// (at most 120 s).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/named_mutex.h"

int main(int argc, char** argv) {
  if (argc != 4) return 100;
  const bool existed = HoldNamedMutex(argv[1], std::string(argv[2]) == "1");
  const std::string tmp = std::string(argv[3]) + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) return 101;
  std::fputs(existed ? "held" : "taken", f);
  std::fclose(f);
  std::filesystem::rename(tmp, argv[3]);
  std::this_thread::sleep_for(std::chrono::seconds(120));
  return 0;
}
