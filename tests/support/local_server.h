// A local server program (tools/testserver, the services stand-in, the
// collector) as a child of the test: started, its port read from what it
// reports, stopped with a bounded wait.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace testing_support {

struct LocalServerOptions {
  // How the program starts; its input and output pipes are the server's
  // business.
  ChildOptions child;
  // Where the server writes its port (replaced by a rename when written);
  // empty: it prints what it serves on as the first line of its output.
  std::filesystem::path port_file;
  std::chrono::milliseconds start_timeout = std::chrono::seconds(30);
  // Servers that end when their input closes get this long for it; zero:
  // the server is killed at once.
  std::chrono::milliseconds stop_timeout = std::chrono::seconds(5);
};

class LocalServer {
 public:
  LocalServer(const std::string& program, const std::vector<std::string>& args, LocalServerOptions options = {});
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // What the server reported at its start ("" when it reported nothing in
  // time): its first output line, or the text of its port file.
  const std::string& report() const { return report_; }
  // The report read as a port number; 0 when it is none.
  std::uint16_t port() const;
  pid_t pid() const { return child_->pid(); }

  // Closes its input and waits (bounded) for its end; kills it and what it
  // left in its process group after that.
  void Stop();

 private:
  LocalServerOptions options_;
  std::unique_ptr<ChildProcess> child_;
  std::string report_;
};

}  // namespace testing_support
