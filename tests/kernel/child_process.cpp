/*
 * Runs a program as a child through posix_spawn, with its standard input and output on pipes, and
 * reads its output line by line. The constructor builds argv and an environment in which extra_env
 * entries replace inherited ones of the same name. ReadLine keeps unread output in buffer_ across
 * calls. Wait polls waitpid without blocking until a deadline. The destructor closes input, gives
 * the child 5 s to exit, then kills it.
 */
#include "tests/kernel/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

// The inherited environment that the constructor copies.
extern char** environ;

namespace kernel_test {

Child::Child(const std::string& program, const std::vector<std::string>& args,
             const std::vector<std::string>& extra_env) {
  int in_pipe[2];
  int out_pipe[2];
  // O_CLOEXEC keeps every pipe end out of the child except the two dup2'd onto 0 and 1. If pipe
  // creation fails, pid_ stays -1, so Wait returns -1.
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0) return;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const auto& extra : extra_env) {
      // Names are compared including the '='. For example, "PATH=/x" is replaced by an extra
      // "PATH=/y" because both prefixes are "PATH=".
      if (entry.substr(0, entry.find('=') + 1) == extra.substr(0, extra.find('=') + 1)) replaced = true;
    }
    if (!replaced) env.push_back(entry);
  }
  for (const auto& extra : extra_env) env.push_back(extra);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // The pointers point into env and program, which stay alive until posix_spawn has returned.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  // If the spawn fails, pid_ becomes -1. Wait then returns -1, and ReadLine sees end of output
  // because the write end is closed just below.
  if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  // Once the child's pipe ends are closed, reading out_ reports end of output as soon as the child
  // exits.
  in_ = in_pipe[1];
  out_ = out_pipe[0];
}

Child::~Child() {
  CloseInput();
  // Only a child that is still running after 5 s is killed.
  if (pid_ > 0 && !reaped_ && Wait(5000) == -1) {
    Kill9();
  }
  if (out_ >= 0) ::close(out_);
}

std::string Child::ReadLine(int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // A line already buffered is returned before any new read, so one read that brought several
    // lines serves several calls.
    auto nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Returns "" when the deadline has passed or there is no output pipe. A final piece of output
    // without '\n' stays in buffer_.
    if (left.count() <= 0 || out_ < 0) return "";
    pollfd p{out_, POLLIN, 0};
    // On a poll timeout or an interruption, the loop recomputes the time left and checks the
    // deadline again.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[256];
    ssize_t n = ::read(out_, buf, sizeof buf);
    // End of output or a read error returns "".
    if (n <= 0) return "";
    buffer_.append(buf, static_cast<std::size_t>(n));
  }
}

void Child::CloseInput() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

int Child::Wait(int timeout_ms) {
  if (pid_ <= 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!reaped_) {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      reaped_ = true;
      // A child killed by SIGKILL (9) gives 128 + 9 = 137. Once the child is reaped, later calls
      // return the stored status at once.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    // Polls every 5 ms until the child is reaped or the deadline passes.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status_;
}

void Child::Kill9() {
  // The reaped_ guard keeps a second call from signalling a pid that may already belong to another
  // process.
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    // Reaps the killed child so it leaves no zombie.
    Wait(20000);
  }
}

}  // namespace kernel_test
