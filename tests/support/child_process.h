// A program started as a child of the test: its standard streams on pipes,
// files or /dev/null as the test asks (no other descriptor of the test),
// waits for its end that are always bounded, and nothing of its process
// group left running once the object goes.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// How a child is started. The setters return the object, so options read as
// one expression: ChildOptions().PipeIn().PipeOut().Env({"K=V"}).
struct ChildOptions {
  // "NAME=value" entries added to (or replacing in) this process's
  // environment as it is at the start.
  std::vector<std::string> env;
  // Standard input: a pipe the test writes and closes (CloseInput), or
  // /dev/null; otherwise this process's.
  bool pipe_in = false;
  bool null_in = false;
  // Standard output: a pipe the test reads (ReadLine, ReadAll), or a file
  // (made or truncated); otherwise this process's.
  bool pipe_out = false;
  std::filesystem::path out_file;
  // Standard error goes where standard output goes.
  bool merge_err = false;
  // The child's working folder; empty: this process's.
  std::filesystem::path cwd;
  // Signals from the test reach the child's whole process group (what the
  // child starts dies with it); otherwise the child alone. Every child leads
  // a group of its own, and the object's end kills the whole group anyway.
  bool own_group = false;
  // With an input pipe, the object's end closes it first and gives the child
  // this long to end on its own before it is killed.
  std::chrono::milliseconds grace = std::chrono::seconds(5);

  ChildOptions& Env(std::vector<std::string> entries) {
    env.insert(env.end(), entries.begin(), entries.end());
    return *this;
  }
  ChildOptions& PipeIn() {
    pipe_in = true;
    return *this;
  }
  ChildOptions& NullIn() {
    null_in = true;
    return *this;
  }
  ChildOptions& PipeOut() {
    pipe_out = true;
    return *this;
  }
  ChildOptions& OutFile(std::filesystem::path file) {
    out_file = std::move(file);
    return *this;
  }
  ChildOptions& MergeErr() {
    merge_err = true;
    return *this;
  }
  ChildOptions& Cwd(std::filesystem::path dir) {
    cwd = std::move(dir);
    return *this;
  }
  ChildOptions& OwnGroup() {
    own_group = true;
    return *this;
  }
  ChildOptions& Grace(std::chrono::milliseconds g) {
    grace = g;
    return *this;
  }
};

// How a child ended, in waitpid's form.
struct ExitStatus {
  int raw = 0;
  bool exited() const;
  bool signaled() const;
  // The exit code, or 128 + the signal that ended it.
  int code() const;
  int signal() const;
};

class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& args, ChildOptions options = {});
  // Closes the input (see ChildOptions::grace), then kill -9 of the child's
  // whole process group and reap.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // The next line of output without its '\n'; "" at the end of the output
  // or when none came within the timeout.
  std::string ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // All output up to its end (or to the timeout).
  std::string ReadAll(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Writes to the input pipe; false when it is closed or the child is gone.
  bool Write(const std::string& data);
  void CloseInput();
  // Stops reading: what the child writes after this goes nowhere.
  void CloseOutput();

  // Waits for the end; nothing when the child still runs after the timeout.
  std::optional<ExitStatus> WaitExit(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // The exit code, 128 + signal, or -1 when it did not end in time.
  int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // The waitpid status, or -1 when it did not end in time.
  int WaitStatus(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  bool Running();

  // Sends a signal (to the group with ChildOptions::own_group); no wait.
  void Signal(int sig);
  // SIGKILL (to the group with ChildOptions::own_group), then reaps the
  // child.
  void Kill9();
  // SIGKILL to the child's whole process group, then reaps the child: what
  // it left running there (a shell's background job, a server's workers)
  // ends with it.
  void KillGroup();

 private:
  bool Reap(bool block);

  ChildOptions options_;
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
  std::optional<ExitStatus> exit_;
};

// A child the test talks with over its standard input and output; closing
// the input asks it to end.
class PipedChild : public ChildProcess {
 public:
  PipedChild(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env = {})
      : ChildProcess(program, args, ChildOptions().PipeIn().PipeOut().Env(env)) {}
};

// What Run gives back: the end (nothing when the program was killed at the
// time limit) and everything it wrote to its standard output.
struct RunResult {
  std::optional<ExitStatus> exit;
  std::string out;
  // The exit code of a normal end; -1 otherwise.
  int exit_code() const;
};

// Runs a program to its end with the input given (or /dev/null), collecting
// its output (unless options send it to a file); killed after the limit.
RunResult Run(const std::string& program, const std::vector<std::string>& args, ChildOptions options = {},
              const std::optional<std::string>& input = std::nullopt,
              std::chrono::milliseconds limit = std::chrono::seconds(120));

}  // namespace testing_support
