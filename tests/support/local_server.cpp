/*
 * Starts a server as a ChildProcess and waits, at most start_timeout, for its report: either the
 * first line of its output or the text of its port file. port() parses that report. Stop, which
 * the destructor also runs, closes the server's input, waits up to stop_timeout and then kills its
 * process group.
 */
#include "tests/support/local_server.h"

#include <charconv>
#include <system_error>

#include "tests/support/test_machine.h"
#include "tests/support/wait.h"

namespace testing_support {

LocalServer::LocalServer(const std::string& program, const std::vector<std::string>& args, LocalServerOptions options)
    : options_(std::move(options)) {
  ChildOptions child = options_.child;
  // Input is piped only when a stop timeout is set, so that closing it in Stop can signal the
  // server within that grace.
  if (options_.stop_timeout.count() > 0) child.PipeIn().Grace(options_.stop_timeout);
  if (options_.port_file.empty()) child.PipeOut();
  std::error_code ec;
  // A stale port file is removed before the start, so the wait below cannot see an earlier run's
  // file.
  if (!options_.port_file.empty()) std::filesystem::remove(options_.port_file, ec);
  child_ = std::make_unique<ChildProcess>(program, args, std::move(child));
  if (!child_->started()) return;
  if (options_.port_file.empty()) {
    report_ = child_->ReadLine(options_.start_timeout);
    // Nothing reads what it writes later.
    child_->CloseOutput();
  } else {
    // The wait also ends when the server exits. A file that never appeared then reads as an empty
    // report, and port() gives 0.
    WaitUntil([&] { return std::filesystem::exists(options_.port_file) || !child_->Running(); }, options_.start_timeout,
              std::chrono::milliseconds(20));
    report_ = ReadFile(options_.port_file);
  }
}

LocalServer::~LocalServer() { Stop(); }

std::uint16_t LocalServer::port() const {
  unsigned value = 0;
  const char* begin = report_.data();
  const char* end = begin + report_.size();
  while (begin < end && (*begin == ' ' || *begin == '\n')) ++begin;
  // After the skipped spaces and newlines, the leading digits are read and any text after them is
  // ignored: " 8080\n" gives 8080, while no digits or a value above 65535 give 0.
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr == begin || value > 65535) return 0;
  return static_cast<std::uint16_t>(value);
}

void LocalServer::Stop() {
  if (!child_) return;
  child_->CloseInput();
  if (options_.stop_timeout.count() > 0) child_->WaitExit(options_.stop_timeout);
  child_->KillGroup();
}

}  // namespace testing_support
