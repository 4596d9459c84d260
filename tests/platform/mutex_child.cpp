// Child program of the named-mutex tests:
//   proc_mutex_child hold <name> <global 0|1> <result file>
// takes the mutex with HoldNamedMutex, writes the result ("held" or
// "taken") to the file and then sleeps until it is killed (at most 120 s).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/named_mutex.h"

int main(int argc, char** argv) {
  if (argc != 5 || std::string(argv[1]) != "hold") return 100;
  bool existed = HoldNamedMutex(argv[2], std::string(argv[3]) == "1");
  std::string tmp = std::string(argv[4]) + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) return 101;
  std::fputs(existed ? "held" : "taken", f);
  std::fclose(f);
  std::filesystem::rename(tmp, argv[4]);
  std::this_thread::sleep_for(std::chrono::seconds(120));
  return 0;
}
