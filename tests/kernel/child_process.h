// A child process for cross-process tests: started with posix_spawn, its
// standard input and output on pipes.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace kernel_test {

class Child {
 public:
  // Starts program with args; extra_env entries ("K=V") are added to (or
  // replace in) the environment.
  Child(const std::string& program, const std::vector<std::string>& args,
        const std::vector<std::string>& extra_env = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The next line of output, "" on end of output or after timeout_ms.
  std::string ReadLine(int timeout_ms = 20000);
  // Closes the child's standard input (it exits).
  void CloseInput();
  // Waits for the exit; the exit code, 128+signal, or -1 after timeout_ms.
  int Wait(int timeout_ms = 20000);
  void Kill9();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
  int status_ = -1;
  bool reaped_ = false;
};

}  // namespace kernel_test
