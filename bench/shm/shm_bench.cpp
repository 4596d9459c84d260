// Round-trip latency and one-way throughput between two processes over the
// shared-memory channel and, side by side, over a Unix domain socket.
// Usage: shm_channel_bench [iterations]. Prints a table and the ratios.
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ipc/shm/channel.h"

extern char** environ;

namespace {

using namespace ipc::shm;
using Clock = std::chrono::steady_clock;

// Each size gets its own child processes and its own channel tag.
constexpr std::size_t kSizes[] = {64, 1024, 64 * 1024};
// Each send and recv is given this timeout; the child waits four times as long for its next
// message.
constexpr std::uint64_t kTimeout = 5000;

// ---- shared memory: "<tag>-ping" carries parent -> child, "<tag>-pong" back.

struct ShmEnd {
  // The channel this end reads from.
  channel_conn* in;
  // The channel this end writes to.
  channel_conn* out;
};

// Both processes open the same two channels, swapped: the parent reads "-pong" and writes "-ping",
// and the child does the reverse, giving one queue in each direction.
ShmEnd OpenShm(const std::string& tag, bool parent) {
  ShmEnd e;
  e.in = channel_open(tag + (parent ? "-pong" : "-ping"), false);
  e.out = channel_open(tag + (parent ? "-ping" : "-pong"), false);
  channel_reconnect(e.in, true);
  channel_reconnect(e.out, false);
  return e;
}

// Polls the receiver count in the outgoing queue every 1 ms, up to 5000 times (about 5 s), and
// returns as soon as the other process reads it, so no message is sent before anyone reads.
bool WaitForPeer(channel_conn* out) {
  for (int i = 0; i < 5000; ++i) {
    // atomic_ref is used because the other process writes this field.
    if (std::atomic_ref<std::uint32_t>(channel_queue(out)->receivers).load()) return true;
    usleep(1000);
  }
  return false;
}

// Child: echoes every message; a 1-byte message ends a throughput burst and
// is echoed as the acknowledgement; "q" quits.
int ShmChild(const std::string& tag) {
  ShmEnd e = OpenShm(tag, false);
  if (!WaitForPeer(e.out)) return 2;
  for (;;) {
    msg_buffer m = recv(e.in, kTimeout * 4);
    // An empty message means recv returned nothing within the timeout, so the child exits with 3.
    if (m.empty()) return 3;
    if (m.size() == 1 && static_cast<const char*>(m.data())[0] == 'q') return 0;
    // Messages starting with 'e' (round trips) and any 1-byte message (the end of a burst) are
    // echoed. Messages starting with 'n' are consumed silently.
    bool echo = m.size() == 1 || static_cast<const char*>(m.data())[0] == 'e';
    if (echo && !send(kTimeout, e.out, m.data(), m.size())) return 4;
  }
}

// ---- Unix socket: 4-byte length, then the bytes.

bool WriteAll(int fd, const void* p, std::size_t n) {
  // write may write only part of the bytes, so this loops. A return of 0 or less ends it with
  // false.
  const char* c = static_cast<const char*>(p);
  while (n) {
    ssize_t w = ::write(fd, c, n);
    if (w <= 0) return false;
    c += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}
bool ReadAll(int fd, void* p, std::size_t n) {
  char* c = static_cast<char*>(p);
  while (n) {
    ssize_t r = ::read(fd, c, n);
    if (r <= 0) return false;
    c += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}
// The 4-byte length is in host byte order, which works because both ends run on the same machine.
bool SockSend(int fd, const void* p, std::uint32_t n) { return WriteAll(fd, &n, 4) && WriteAll(fd, p, n); }
bool SockRecv(int fd, std::vector<char>& buf) {
  std::uint32_t n;
  if (!ReadAll(fd, &n, 4)) return false;
  buf.resize(n);
  return ReadAll(fd, buf.data(), n);
}

// Mirrors ShmChild with the same echo rules. Returns 3 once a read fails or the parent closes its
// end.
int SockChild(int fd) {
  std::vector<char> buf;
  while (SockRecv(fd, buf)) {
    if (buf.size() == 1 && buf[0] == 'q') return 0;
    bool echo = buf.size() == 1 || buf[0] == 'e';
    if (echo && !SockSend(fd, buf.data(), static_cast<std::uint32_t>(buf.size()))) return 4;
  }
  return 3;
}

// Re-runs this program through /proc/self/exe with the given arguments. Clearing FD_CLOEXEC on
// keep_fd lets the child inherit it. The socket pair is created with SOCK_CLOEXEC, so the parent's
// end is not inherited.
pid_t Spawn(const std::vector<std::string>& args, int keep_fd = -1) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  if (keep_fd >= 0) ::fcntl(keep_fd, F_SETFD, 0);
  pid_t pid = -1;
  if (::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

struct Result {
  double rtt_us;
  double mb_per_s;
};

template <typename SendF, typename RecvF>
Result Measure(std::size_t size, int iterations, SendF&& snd, RecvF&& rcv) {
  std::vector<char> msg(size, 'x');
  msg[0] = 'e';                   // echo
  for (int i = 0; i < 50; ++i) {  // warm up
    snd(msg.data(), size);
    rcv();
  }
  auto t0 = Clock::now();
  for (int i = 0; i < iterations; ++i) {
    snd(msg.data(), size);
    rcv();
  }
  double rtt = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / iterations;
  msg[0] = 'n';  // no echo
  // Large messages get fewer sends: with 2000 iterations, 64 KiB sends 501 messages (about 32.8
  // MB), while smaller sizes send 8000.
  int burst = size >= 65536 ? iterations / 4 + 1 : iterations * 4;
  auto t1 = Clock::now();
  for (int i = 0; i < burst; ++i) snd(msg.data(), size);
  char end = 'a';
  snd(&end, 1);
  rcv();
  double secs = std::chrono::duration<double>(Clock::now() - t1).count();
  return {rtt, static_cast<double>(size) * burst / secs / 1e6};
}

}  // namespace

int main(int argc, char** argv) {
  // The child modes are dispatched before anything else, as Spawn re-runs this program with these
  // arguments.
  if (argc >= 3 && std::string(argv[1]) == "shm-child") return ShmChild(argv[2]);
  if (argc >= 3 && std::string(argv[1]) == "sock-child") return SockChild(std::atoi(argv[2]));
  int iterations = argc > 1 ? std::atoi(argv[1]) : 2000;
  std::string own_root;
  // A temporary machine root is created only when none is set, and only that one is removed at the
  // end.
  if (!std::getenv("KELVARS_MACHINE_ROOT")) {
    char dir[] = "/tmp/kelvars-bench-XXXXXX";
    if (!::mkdtemp(dir)) return 1;
    own_root = dir;
    ::setenv("KELVARS_MACHINE_ROOT", dir, 1);
  }
  std::printf("%-8s %14s %14s %14s %14s %10s %10s\n", "size", "shm rtt us", "sock rtt us", "shm MB/s", "sock MB/s",
              "lat ratio", "thr ratio");
  for (std::size_t size : kSizes) {
    std::string tag = "bench" + std::to_string(size);
    pid_t shm_pid = Spawn({"shm_channel_bench", "shm-child", tag});
    ShmEnd e = OpenShm(tag, true);
    if (!WaitForPeer(e.out)) return 2;
    Result shm = Measure(
        size, iterations, [&](const void* p, std::size_t n) { send(kTimeout, e.out, p, n); },
        [&] { recv(e.in, kTimeout); });
    // The 1-byte "q" makes the child return 0, so waitpid does not wait for its timeout.
    char q = 'q';
    send(kTimeout, e.out, &q, 1);
    ::waitpid(shm_pid, nullptr, 0);
    channel_close(e.in);
    channel_close(e.out);

    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
    // The child learns its socket number from the command line.
    pid_t sock_pid = Spawn({"shm_channel_bench", "sock-child", std::to_string(fds[1])}, fds[1]);
    ::close(fds[1]);
    std::vector<char> buf;
    Result sock = Measure(
        size, iterations, [&](const void* p, std::size_t n) { SockSend(fds[0], p, static_cast<std::uint32_t>(n)); },
        [&] { SockRecv(fds[0], buf); });
    SockSend(fds[0], &q, 1);
    ::close(fds[0]);
    ::waitpid(sock_pid, nullptr, 0);

    // A latency ratio below 1 or a throughput ratio above 1 favours shared memory.
    std::printf("%-8zu %14.2f %14.2f %14.1f %14.1f %10.2f %10.2f\n", size, shm.rtt_us, sock.rtt_us, shm.mb_per_s,
                sock.mb_per_s, shm.rtt_us / sock.rtt_us, shm.mb_per_s / sock.mb_per_s);
  }
  if (!own_root.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(own_root, ec);
  }
  return 0;
}
