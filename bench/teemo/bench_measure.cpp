// Runs a command and prints what it cost, as one JSON line on stderr:
//   bench_measure <program> [args...]
// {"exit": n, "wall": s, "cpu": s, "peak_kib": n}. A small launcher of our own,
// so the peak memory is the command's and not the one of a large parent
// (a forked child keeps its parent's resident size as the floor of ru_maxrss).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_measure <program> [args...]\n");
    return 2;
  }
  auto began = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  if (pid < 0) return 1;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) < 0) return 1;
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  double cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::fprintf(stderr, "{\"exit\": %d, \"wall\": %.3f, \"cpu\": %.3f, \"peak_kib\": %ld}\n", code, wall, cpu,
               usage.ru_maxrss);
  return code;
}
