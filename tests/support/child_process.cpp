/*
 * Starts a program with posix_spawn as the leader of a new process group, with its standard
 * streams on pipes, files or /dev/null and every other descriptor closed, and then reads, writes,
 * waits for and signals it. Reads and waits all run against a deadline made from the timeout and
 * polled, so none blocks past it. The exit status is cached in exit_ once waitpid reports it, and
 * every later wait, signal and kill checks that cache. The destructor first closes the input and
 * allows the grace period, then kills the whole group, so nothing the child started outlives the
 * object.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <utility>

extern char** environ;

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

// Keeps the '=' so that "PATH=" does not match "PATHX="; an entry without '=' gives npos + 1 == 0,
// an empty name.
std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=') + 1); }

// This process's environment with the extra entries added or replacing.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    // Entries of this environment whose name an extra entry has are dropped; the extras are
    // appended after, in their order.
    for (const auto& x : extra) replaced = replaced || NameOf(entry) == NameOf(x);
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

int MillisLeft(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  // Clamped at 0 because poll takes a negative timeout as a wait without end.
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

bool ExitStatus::exited() const { return raw != -1 && WIFEXITED(raw); }
bool ExitStatus::signaled() const { return raw != -1 && WIFSIGNALED(raw); }
int ExitStatus::signal() const { return signaled() ? WTERMSIG(raw) : 0; }
int ExitStatus::code() const {
  if (exited()) return WEXITSTATUS(raw);
  // Shell style: SIGKILL (9) gives 137; -1 when the child was lost (raw == -1).
  return signaled() ? 128 + signal() : -1;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args, ChildOptions options)
    : options_(std::move(options)) {
  int in_pipe[2] = {-1, -1};
  int out_pipe[2] = {-1, -1};
  // O_CLOEXEC keeps the test's pipe ends out of the child; the adddup2 onto 0 or 1 gives the child
  // a copy without that flag.
  if (options_.pipe_in && ::pipe2(in_pipe, O_CLOEXEC) != 0) return;
  if (options_.pipe_out && ::pipe2(out_pipe, O_CLOEXEC) != 0) {
    if (in_pipe[0] >= 0) {
      ::close(in_pipe[0]);
      ::close(in_pipe[1]);
    }
    return;
  }
  std::vector<std::string> env = MergedEnvironment(options_.env);
  // posix_spawn wants char* arrays; the strings and env outlive the call, which is all that needs
  // them.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options_.pipe_in)
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  else if (options_.null_in)
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (options_.pipe_out)
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  else if (!options_.out_file.empty())
    posix_spawn_file_actions_addopen(&actions, 1, options_.out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in order, so stderr takes whatever stdout already became (pipe, file or
  // inherited).
  if (options_.merge_err) posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (!options_.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options_.cwd.c_str());
  // Only the standard streams go to the child: another descriptor of the
  // test (a pipe of another child, a listening socket) held open by the
  // child would keep its far end waiting.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // The child always leads a group of its own, so that its end takes what
  // it started with it.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Group ID 0 means the child's own pid, so kill(-pid_) reaches the child and anything it starts
  // in the same group.
  posix_spawnattr_setpgroup(&attr, 0);
  if (::posix_spawn(&pid_, program.c_str(), &actions, &attr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);

  // The parent closes the child's ends: otherwise the child would never see the end of its input,
  // nor ReadLine the end of the output.
  if (options_.pipe_in) {
    ::close(in_pipe[0]);
    in_ = in_pipe[1];
  }
  if (options_.pipe_out) {
    ::close(out_pipe[1]);
    out_ = out_pipe[0];
  }
  if (pid_ <= 0) CloseInput();
}

ChildProcess::~ChildProcess() {
  if (in_ >= 0) {
    CloseInput();
    // A child that ends when its input closes gets the grace period to exit with its own status
    // before the kill.
    if (pid_ > 0 && !exit_) WaitExit(options_.grace);
  }
  // Runs even when the child has already exited, because members it started keep its group ID.
  KillGroup();
  if (out_ >= 0) ::close(out_);
}

std::string ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  for (;;) {
    // A line already buffered is served first; the bytes after its '\n' stay in buffer_ for the
    // next call.
    const auto nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    if (out_ < 0) return "";
    pollfd p{out_, POLLIN, 0};
    // A timeout or an interrupted poll loops back, and only the deadline ends the wait.
    if (::poll(&p, 1, MillisLeft(end)) <= 0) {
      if (Clock::now() >= end) return "";
      continue;
    }
    char buf[512];
    const ssize_t n = ::read(out_, buf, sizeof buf);
    // At the end of the output a last piece without '\n' stays buffered; ReadAll returns it.
    if (n <= 0) return "";
    buffer_.append(buf, static_cast<std::size_t>(n));
  }
}

std::string ChildProcess::ReadAll(std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (out_ >= 0 && Clock::now() < end) {
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, MillisLeft(end)) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) break;
    buffer_.append(buf, static_cast<std::size_t>(n));
  }
  // Returns, and empties, whatever earlier ReadLine calls left in the buffer as well.
  return std::exchange(buffer_, {});
}

// A child that has gone makes the write fail with EPIPE; the SIGPIPE that
// comes with it is held back on this thread and taken away, so that it does
// not end the test.
bool ChildProcess::Write(const std::string& data) {
  // A SIGPIPE raised by write on this thread stays pending while blocked instead of being
  // delivered.
  sigset_t pipe_signal, previous;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  std::size_t done = 0;
  bool ok = in_ >= 0;
  while (ok && done < data.size()) {
    const ssize_t n = ::write(in_, data.data() + done, data.size() - done);
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  const timespec now{0, 0};
  // A zero timeout takes the pending SIGPIPE away without waiting, so restoring the old mask
  // delivers nothing.
  while (::sigtimedwait(&pipe_signal, nullptr, &now) == SIGPIPE) {
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return ok;
}

void ChildProcess::CloseInput() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

void ChildProcess::CloseOutput() {
  if (out_ >= 0) ::close(out_);
  out_ = -1;
  buffer_.clear();
}

bool ChildProcess::Reap(bool block) {
  if (pid_ <= 0 || exit_) return true;
  int status = 0;
  // With WNOHANG, r == 0 means the child still runs and exit_ stays empty.
  const pid_t r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  if (r == pid_)
    exit_ = ExitStatus{status};
  else if (r < 0)
    exit_ = ExitStatus{-1};  // not ours to wait for any more
  return exit_.has_value();
}

std::optional<ExitStatus> ChildProcess::WaitExit(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return std::nullopt;
  const auto end = Clock::now() + timeout;
  // Polls every 5 ms instead of a blocking waitpid, so that the timeout holds; a timeout of 0
  // makes a single check.
  while (!Reap(false)) {
    if (Clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return exit_;
}

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
  const auto e = WaitExit(timeout);
  return e ? e->code() : -1;
}

int ChildProcess::WaitStatus(std::chrono::milliseconds timeout) {
  const auto e = WaitExit(timeout);
  return e ? e->raw : -1;
}

// Reap records the exit as it checks, so later waits return it at once.
bool ChildProcess::Running() { return pid_ > 0 && !Reap(false); }

void ChildProcess::Signal(int sig) {
  if (pid_ <= 0) return;
  if (options_.own_group) ::kill(-pid_, sig);
  // Once the child is reaped, its pid may belong to another process, so no signal goes to it.
  if (!exit_) ::kill(pid_, sig);
}

void ChildProcess::Kill9() {
  if (pid_ <= 0) return;
  if (options_.own_group) ::kill(-pid_, SIGKILL);
  if (exit_) return;
  ::kill(pid_, SIGKILL);
  // After SIGKILL the blocking reap returns promptly and records 128 + 9.
  Reap(true);
}

void ChildProcess::KillGroup() {
  // Goes to the group whatever own_group says; Kill9 then reaps the leader.
  if (pid_ > 0) ::kill(-pid_, SIGKILL);
  Kill9();
}

int RunResult::exit_code() const { return exit && exit->exited() ? exit->code() : -1; }

RunResult Run(const std::string& program, const std::vector<std::string>& args, ChildOptions options,
              const std::optional<std::string>& input, std::chrono::milliseconds limit) {
  // Output is captured only when no out_file was given.
  const bool capture = options.out_file.empty();
  if (capture) options.PipeOut();
  if (input)
    options.PipeIn();
  else
    options.NullIn();
  options.Grace(std::chrono::milliseconds(0));
  // One deadline covers the reading and the wait together, so the wait gets only what the read
  // left.
  const auto end = Clock::now() + limit;
  RunResult result;
  ChildProcess child(program, args, std::move(options));
  // A program that failed to start gives a result with no exit and empty output.
  if (!child.started()) return result;
  if (input) {
    child.Write(*input);
    child.CloseInput();
  }
  if (capture) result.out = child.ReadAll(std::chrono::milliseconds(MillisLeft(end)));
  // When the time is up, exit stays empty and the child's destructor kills its group.
  result.exit = child.WaitExit(std::chrono::milliseconds(MillisLeft(end)));
  return result;
}

}  // namespace testing_support
