// Events per second uploaded to the local collector, one connection per
// event, with 1 and 4 uploading threads; beside it, in the same run, a raw
// loop of connect / send / half-close / read-to-close of the same bytes on
// the same collector (the practical limit of one connection per event).
//
//   pellix_upload_bench [events per case, default 400]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "report/wire/packages.h"
#include "report/wire/tcp_uploader.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Opens a fresh loopback TCP connection, sends all the bytes in one send call, half-closes the
// write side so the collector sees the end of the request, then reads until the collector closes.
// It fails if connect, shutdown or any recv fails, or if send writes fewer bytes than given. The
// reply is discarded. MSG_NOSIGNAL makes a closed peer give an error rather than SIGPIPE.
bool RawUpload(std::uint16_t port, const std::string& bytes) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size()) &&
            ::shutdown(fd, SHUT_WR) == 0;
  char buf[512];
  // Only an orderly close (recv returns 0) or an error (which clears ok) ends this loop.
  while (ok) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n == 0) break;
    if (n < 0) ok = false;
  }
  ::close(fd);
  return ok;
}

// The threads share one atomic counter, so each index from 0 to events - 1 is uploaded exactly
// once, whatever the thread count. Failed uploads still count in the rate and are only reported on
// stderr. The time includes starting and joining the threads.
template <typename Upload>
double EventsPerSecond(int events, int threads, Upload upload) {
  std::atomic<int> next{0};
  std::atomic<int> failed{0};
  const auto t0 = Clock::now();
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      // next++ is an atomic fetch-add: with 400 events and 4 threads, each thread keeps taking the
      // next free index until one of them draws 400 or more.
      for (int i = next++; i < events; i = next++) {
        if (!upload(i)) ++failed;
      }
    });
  }
  for (auto& t : pool) t.join();
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  if (failed) std::fprintf(stderr, "%d uploads failed\n", failed.load());
  return events / s;
}

}  // namespace

int main(int argc, char** argv) {
  const int events = argc > 1 ? std::atoi(argv[1]) : 400;
  const auto dir = std::filesystem::temp_directory_path() / ("pellix-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::vector<std::string> args{
      KELVARS_COLLECTOR, "--private-key",         KELVARS_COLLECTOR_KEY, "--events", (dir / "events.jsonl").string(),
      "--port-file",     (dir / "port").string(), "--lifetime",          "600"};
  std::vector<char*> argv_c;
  for (auto& a : args) argv_c.push_back(a.data());
  argv_c.push_back(nullptr);
  pid_t pid = -1;
  // Waits up to 500 × 20 ms, about 10 s, for the collector to write the port it listens on.
  posix_spawn(&pid, KELVARS_COLLECTOR, nullptr, nullptr, argv_c.data(), environ);
  for (int i = 0; i < 500 && !std::filesystem::exists(dir / "port"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  int port = 0;
  std::ifstream(dir / "port") >> port;

  const Pellix::TcpUploader uploader([] { return true; });
  std::printf(
      "| threads | client: build + upload, events/s | raw connect/send/read of the same bytes, events/s | ratio |\n");
  std::printf("|---|---|---|---|\n");
  for (int threads : {1, 4}) {
    // Builds a fresh payload for every event, with the event index as log_id, so the timed part
    // includes building it.
    const double client = EventsPerSecond(events, threads, [&](int i) {
      const auto payload = Pellix::BuildUploadPayload(
          "bench_event", {{"log_id", std::to_string(i)}, {"report_count", "0"}, {"k", "v"}}, "bench");
      std::string reply;
      return payload && uploader.Upload("127.0.0.1", static_cast<std::uint16_t>(port), *payload, &reply);
    });
    // The raw case sends one payload built before timing starts, so only the connection and the
    // transfer are timed.
    const std::string fixed = *Pellix::BuildUploadPayload("bench_event", {{"log_id", "0"}, {"k", "v"}}, "bench");
    const double raw =
        EventsPerSecond(events, threads, [&](int) { return RawUpload(static_cast<std::uint16_t>(port), fixed); });
    // A ratio above 1 means the client uploads more events per second than the raw loop.
    std::printf("| %d | %.0f | %.0f | %.2f |\n", threads, client, raw, client / raw);
  }
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  // Runs after the collector has been sent SIGTERM and reaped.
  std::filesystem::remove_all(dir);
  return 0;
}
