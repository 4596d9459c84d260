// Peer process for the channel tests. Usage: shm_peer <command> <args...>.
// Prints "ready" once set up; long-running commands stop when standard input
// closes (or when killed).
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "ipc/shm/channel.h"
#include "ipc/shm/chunk_store.h"
#include "ipc/shm/primitives.h"
#include "os/base/text.h"
#include "tests/ipc/shm/shm_message.h"

namespace {

using namespace ipc::shm;

void Ready() {
  std::printf("ready\n");
  std::fflush(stdout);
}

bool StdinClosed() {
  pollfd p{0, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  char buf[64];
  return ::read(0, buf, sizeof buf) <= 0;
}

void SleepUntilStdinCloses() {
  while (!StdinClosed()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

bool WaitForReceivers(channel_conn* c, int n) {
  for (int i = 0; i < 2000; ++i) {
    queue_layout* q = channel_queue(c);
    if (q && std::popcount(std::atomic_ref<std::uint32_t>(q->receivers).load()) >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// recv <channel> <slow_us>: receives until standard input closes, checking
// every message, then prints a summary.
int Recv(const std::string& name, long slow_us) {
  channel_conn* c = channel_open(name, false);
  if (!channel_reconnect(c, true)) return 2;
  Ready();
  long msgs = 0, bad = 0, dup = 0, unreported = 0, drops = 0;
  std::map<std::uint32_t, long> last;  // tag -> last sequence number
  // A gap in a sender's numbers is allowed once per reported drop.
  long drop_generation = 0;
  std::map<std::uint32_t, long> seen_generation;
  for (;;) {
    msg_buffer m = recv(c, 100);
    if (m.empty()) {
      if (channel_dropped(c)) {
        ++drops;
        ++drop_generation;
        channel_reconnect(c, true);
        continue;
      }
      if (StdinClosed()) break;
      continue;
    }
    shm_test::Parsed p = shm_test::ParseMessage(m.data(), m.size());
    m.release();
    if (!p.ok) {
      ++bad;
      continue;
    }
    ++msgs;
    auto it = last.find(p.tag);
    long prev = it == last.end() ? -1 : it->second;
    if (static_cast<long>(p.seq) <= prev) {
      ++dup;
    } else if (static_cast<long>(p.seq) != prev + 1 && prev >= 0 && seen_generation[p.tag] == drop_generation) {
      ++unreported;
      std::fprintf(stderr, "gap: tag %u from %ld to %u, drops %ld\n", p.tag, prev, p.seq, drops);
    }
    seen_generation[p.tag] = drop_generation;
    if (static_cast<long>(p.seq) > prev) last[p.tag] = p.seq;
    if (slow_us > 0) std::this_thread::sleep_for(std::chrono::microseconds(slow_us));
  }
  std::printf("summary msgs=%ld bad=%ld dup=%ld unreported=%ld drops=%ld", msgs, bad, dup, unreported, drops);
  for (auto& [tag, seq] : last) std::printf(" %u:%ld", tag, seq);
  std::printf("\n");
  std::fflush(stdout);
  channel_close(c);
  return 0;
}

// send <channel> <tag> <count> <timeout_ms> <receivers>
int Send(const std::string& name, std::uint32_t tag, long count, std::uint64_t timeout, int receivers) {
  channel_conn* c = channel_open(name, false);
  channel_reconnect(c, false);
  if (!WaitForReceivers(c, receivers)) return 2;
  Ready();
  long ok = 0, failed = 0;
  for (long i = 0; i < count; ++i) {
    auto msg = shm_test::MakeMessage(tag, static_cast<std::uint32_t>(i), shm_test::kSizes[i % shm_test::kSizeCount]);
    if (send(timeout, c, msg.data(), msg.size())) {
      ++ok;
    } else {
      ++failed;
    }
  }
  std::printf("sent %ld %ld\n", ok, failed);
  std::fflush(stdout);
  channel_close(c);
  return 0;
}

// send-forever <channel> <tag>: sends (time-out 0) until killed.
int SendForever(const std::string& name, std::uint32_t tag) {
  channel_conn* c = channel_open(name, false);
  channel_reconnect(c, false);
  if (!WaitForReceivers(c, 1)) return 2;
  for (std::uint32_t i = 0;; ++i) {
    auto msg = shm_test::MakeMessage(tag, i, shm_test::kSizes[i % shm_test::kSizeCount]);
    send(0, c, msg.data(), msg.size());
    if (i == 20) Ready();
    if (i > 20 && StdinClosed()) break;
  }
  channel_close(c);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string cmd = argv[1];
  std::string arg = argv[2];
  if (cmd == "recv") return Recv(arg, argc > 3 ? std::atol(argv[3]) : 0);
  if (cmd == "send" && argc >= 7) {
    return Send(arg, static_cast<std::uint32_t>(std::atol(argv[3])), std::atol(argv[4]),
                std::strtoull(argv[5], nullptr, 10), std::atoi(argv[6]));
  }
  if (cmd == "send-forever" && argc >= 4) return SendForever(arg, static_cast<std::uint32_t>(std::atol(argv[3])));
  if (cmd == "send-one" && argc >= 5) {
    // send-one <channel> <tag> <size>: one message (time-out 0), then the
    // process ends at once.
    channel_conn* c = channel_open(arg, false);
    channel_reconnect(c, false);
    if (!WaitForReceivers(c, 1)) return 2;
    auto msg =
        shm_test::MakeMessage(static_cast<std::uint32_t>(std::atol(argv[3])), 0, std::strtoull(argv[4], nullptr, 10));
    std::printf("sent %d\n", send(0, c, msg.data(), msg.size()) ? 1 : 0);
    std::fflush(stdout);
    ::_exit(0);  // no clean-up: the process is gone the moment the send returns
  }
  if (cmd == "die-after-claim") {
    // Killed between claiming a record and moving the commit index on.
    channel_conn* c = channel_open(arg, false);
    channel_reconnect(c, false);
    if (!WaitForReceivers(c, 1)) return 2;
    set_claim_hook_for_tests([] { ::raise(SIGKILL); });
    auto msg = shm_test::MakeMessage(9, 0, 16);
    send(0, c, msg.data(), msg.size());
    return 3;
  }
  if (cmd == "conn-id") {
    // A local channel first, then the global one: prints the global id.
    channel_conn* warm = channel_open("warm-up", false);
    channel_conn* c = channel_open(arg, true);
    std::printf("id %u\n", channel_conn_id(c));
    channel_close(c);
    channel_close(warm);
    return 0;
  }
  if (cmd == "register") {
    channel_conn* c = channel_open(arg, false);
    if (!channel_reconnect(c, true)) return 2;
    Ready();
    SleepUntilStdinCloses();
    channel_close(c);
    return 0;
  }
  if (cmd == "hold-mutex") {
    named_mutex m;
    if (!m.open(os::Utf8ToWide(arg)) || !m.lock()) return 2;
    Ready();
    SleepUntilStdinCloses();
    m.unlock();
    return 0;
  }
  if (cmd == "hold-head-lock") {
    // Takes the head lock of a queue that is not set up yet.
    handle h(false);
    if (!h.acquire("__QU_CONN__64__8__" + arg, kQueueBytes)) return 2;
    static_cast<queue_layout*>(h.get())->head_lock.lock();
    Ready();
    SleepUntilStdinCloses();
    return 0;
  }
  if (cmd == "hold-store-lock") {
    void* store = chunk_storages(std::strtoull(arg.c_str(), nullptr, 10));
    if (!store) return 2;
    static_cast<store_head*>(store)->lock.lock();
    Ready();
    SleepUntilStdinCloses();
    return 0;
  }
  return 2;
}
