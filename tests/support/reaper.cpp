// kelvars_test_reaper <program> [args...]: runs the program as its child and
// adopts whatever the program leaves running, ending only when all of it has
// ended, so that a test knows by this process's end that nothing of a run is
// left. Standard output carries "pid <n>" once the program runs, then
// "exit <code>" or "signal <n>" when the program itself ends; the program's
// own standard output goes to standard error.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kelvars_test_reaper <program> [args...]\n");
    return 2;
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, 2, 1);
  pid_t program = -1;
  const int rc = ::posix_spawn(&program, argv[1], &actions, nullptr, argv + 1, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    std::printf("pid -1\nexit 127\n");
    return 0;
  }
  std::printf("pid %d\n", static_cast<int>(program));
  std::fflush(stdout);
  int status = 0;
  for (pid_t ended; (ended = ::waitpid(-1, &status, 0)) > 0;) {
    if (ended != program) continue;
    if (WIFEXITED(status))
      std::printf("exit %d\n", WEXITSTATUS(status));
    else
      std::printf("signal %d\n", WTERMSIG(status));
    std::fflush(stdout);
  }
  return 0;
}
