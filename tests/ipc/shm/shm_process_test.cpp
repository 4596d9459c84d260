// Channels between real processes: broadcast, a stress run with forced
// writes, and recovery from kill -9 of every kind of participant.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ipc/shm/channel.h"
#include "ipc/shm/chunk_store.h"
#include "os/base/system.h"
#include "tests/ipc/shm/shm_message.h"
#include "tests/support/child_process.h"
#include "tests/support/wait.h"

namespace {

using namespace ipc::shm;
using Child = testing_support::PipedChild;

// Starts the SHM_PEER program as a piped child with these arguments and hands its sole owner to
// the caller.
std::unique_ptr<Child> Peer(const std::vector<std::string>& args) { return std::make_unique<Child>(SHM_PEER, args); }

struct Summary {
  // Every counter starts at -1, so a key that the summary line never reports fails any check
  // against 0 or a count instead of passing by default.
  long msgs = -1, bad = -1, dup = -1, unreported = -1, drops = -1;
  // Maps a tag to the number after its colon. A token "7:103" sets last[7] = 103, and the
  // broadcast test expects that value to be the final index, kCount - 1.
  std::map<std::uint32_t, long> last;
};

// Stops a receiving peer and reads its summary line.
Summary Finish(Child& c) {
  // Closing the peer's input is the stop signal that makes it print its summary and exit.
  c.CloseInput();
  Summary s;
  // At most 100 lines are read. An empty line, meaning end of output or the 30 s limit, ends the
  // search and leaves every field at -1.
  for (int i = 0; i < 100; ++i) {
    std::string line = c.ReadLine(std::chrono::seconds(30));
    if (line.empty()) break;
    if (line.rfind("summary", 0) != 0) continue;  // notices
    // substr(8) skips "summary" and the space after it, leaving tokens such as "msgs=104 bad=0
    // 7:103".
    std::istringstream in(line.substr(8));
    std::string item;
    while (in >> item) {
      auto eq = item.find('=');
      auto colon = item.find(':');
      // A "key=value" token fills the counter with that name, and unknown keys are ignored. A
      // value that is not a number makes std::stol throw.
      if (eq != std::string::npos) {
        long v = std::stol(item.substr(eq + 1));
        std::string k = item.substr(0, eq);
        if (k == "msgs") s.msgs = v;
        if (k == "bad") s.bad = v;
        if (k == "dup") s.dup = v;
        if (k == "unreported") s.unreported = v;
        if (k == "drops") s.drops = v;
      } else if (colon != std::string::npos) {
        s.last[static_cast<std::uint32_t>(std::stoul(item.substr(0, colon)))] = std::stol(item.substr(colon + 1));
      }
    }
    // Only the first summary line is parsed; anything after it is not read.
    break;
  }
  // The exit is awaited even when no summary came, so a peer that crashed still shows up as a
  // nonzero exit code.
  EXPECT_EQ(c.Wait(), 0);
  return s;
}

// The next line that is not a notice of the channel.
std::string ReadReply(Child& c, int timeout_ms = 30000) {
  // Lines starting with "force_push" or "fail" are skipped. An empty line from a timeout is
  // returned, so an ASSERT_EQ against "ready" fails rather than hangs. Each skipped line starts a
  // fresh timeout_ms, so a steady stream of notices lengthens the total wait.
  for (;;) {
    std::string line = c.ReadLine(std::chrono::milliseconds(timeout_ms));
    if (line.rfind("force_push", 0) == 0 || line.rfind("fail", 0) == 0) continue;
    return line;
  }
}

TEST(ShmProcesses, ByteExactBroadcastToTwoReceivers) {
  auto r1 = Peer({"recv", "bcast"});
  auto r2 = Peer({"recv", "bcast"});
  ASSERT_EQ(ReadReply(*r1), "ready");
  ASSERT_EQ(ReadReply(*r2), "ready");
  // 26 * 4 = 104 messages from the single sender tagged 7.
  constexpr long kCount = 26 * 4;  // every size several times
  auto tx = Peer({"send", "bcast", "7", std::to_string(kCount), "20000", "2"});
  ASSERT_EQ(ReadReply(*tx), "ready");
  // The sender must report all 104 as sent, followed by " 0". The 60 s limit covers the whole send
  // run.
  EXPECT_EQ(ReadReply(*tx, 60000), "sent " + std::to_string(kCount) + " 0");
  EXPECT_EQ(tx->Wait(), 0);
  // The pause gives both receivers time to take in the last messages before their input is closed.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Each receiver must get every message exactly once, undamaged and in order, with no drops
  // reported and last[7] = 103.
  for (Child* r : {r1.get(), r2.get()}) {
    Summary s = Finish(*r);
    EXPECT_EQ(s.msgs, kCount);
    EXPECT_EQ(s.bad, 0);
    EXPECT_EQ(s.dup, 0);
    EXPECT_EQ(s.unreported, 0);
    EXPECT_EQ(s.drops, 0);
    EXPECT_EQ(s.last[7], kCount - 1);
  }
}

TEST(ShmProcesses, StressWithSlowReaderAndForcedWrites) {
  auto fast = Peer({"recv", "stress"});
  // This second receiver gets an extra "3000" argument.
  auto slow = Peer({"recv", "stress", "3000"});
  ASSERT_EQ(ReadReply(*fast), "ready");
  ASSERT_EQ(ReadReply(*slow), "ready");
  // Writers that never wait: every full queue is a forced write.
  auto tx1 = Peer({"send", "stress", "1", "1500", "0", "2"});
  auto tx2 = Peer({"send", "stress", "2", "1500", "0", "2"});
  EXPECT_EQ(ReadReply(*tx1), "ready");
  EXPECT_EQ(ReadReply(*tx2), "ready");
  // Only the "sent " prefix is checked, because the counts after it are not fixed in this run.
  EXPECT_EQ(ReadReply(*tx1, 120000).rfind("sent ", 0), 0u);
  EXPECT_EQ(ReadReply(*tx2, 120000).rfind("sent ", 0), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Summary f = Finish(*fast);
  Summary s = Finish(*slow);
  // Drops are not checked here. Whatever is delivered must be whole and in order, and every loss
  // must have been reported to the receiver.
  for (const Summary* x : {&f, &s}) {
    EXPECT_EQ(x->bad, 0) << "torn or corrupted message delivered";
    EXPECT_EQ(x->dup, 0) << "message delivered twice or out of order";
    EXPECT_EQ(x->unreported, 0) << "message lost without the receiver being told";
  }
  // Both receivers must have received at least something despite the forced writes.
  EXPECT_GT(f.msgs, 0);
  EXPECT_GT(s.msgs, 0);
}

TEST(ShmProcesses, ConnectionIdsDoNotCollideAcrossNamespaces) {
  channel_conn* a = channel_open("ids", true);
  channel_conn* b = channel_open("ids", true);
  auto peer = Peer({"conn-id", "ids"});
  std::string line = ReadReply(*peer);
  ASSERT_EQ(line.rfind("id ", 0), 0u);
  // substr(3) skips the "id " prefix of the peer's reply.
  std::uint32_t id = static_cast<std::uint32_t>(std::stoul(line.substr(3)));
  // The id the peer got in its own process must differ from both ids held in this one.
  EXPECT_NE(id, channel_conn_id(a));
  EXPECT_NE(id, channel_conn_id(b));
  EXPECT_EQ(peer->Wait(), 0);
  // The connections are closed in the reverse order of opening.
  channel_close(b);
  channel_close(a);
}

// ---- kill -9

// Runs fn on a thread; false when it does not end within the limit.
template <typename F>
bool EndsWithin(int ms, F fn) {
  // The task is held by a shared_ptr, so the detached thread keeps it alive after a timeout. On
  // false, fn may still be running, and the caller simply goes on.
  auto task = std::make_shared<std::packaged_task<void()>>(fn);
  auto fut = task->get_future();
  std::thread([task] { (*task)(); }).detach();
  // Returns true only if fn finished within ms milliseconds.
  return fut.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
}

TEST(ShmCrash, DeadReceiverDoesNotStallWriters) {
  // The peer registers on the channel, reports "ready" and is then killed without any chance to
  // clean up.
  auto dead = Peer({"register", "dead-rx"});
  ASSERT_EQ(ReadReply(*dead), "ready");
  dead->Kill9();
  channel_conn* rx = channel_open("dead-rx", false);
  channel_conn* tx = channel_open("dead-rx", false);
  // rx reconnects with true, as the reader loop of the mid-send test also does; tx reconnects with
  // false.
  ASSERT_TRUE(channel_reconnect(rx, true));
  channel_reconnect(tx, false);
  std::atomic<int> got{0};
  std::thread reader([&] {
    // The reader stops after 400 messages, or at the first recv that stays empty for 5 s.
    while (got < 400) {
      msg_buffer m = recv(rx, 5000);
      if (m.empty()) break;
      ++got;
    }
  });
  std::uint64_t t0 = os::GetTickCount64();
  // Each send may wait up to 20000 ms. A single such wait for the dead receiver would already
  // break the 15 s bound checked below.
  for (int i = 0; i < 400; ++i) ASSERT_TRUE(send(20000, tx, "hello", 5));
  reader.join();
  EXPECT_EQ(got.load(), 400);
  EXPECT_LT(os::GetTickCount64() - t0, 15000u);  // no 20 s wait for the dead one
  channel_close(tx);
  channel_close(rx);
}

TEST(ShmCrash, HolderOfTheWaiterMutexKilled) {
  channel_conn* rx = channel_open("mtx", false);
  channel_conn* tx = channel_open("mtx", false);
  ASSERT_TRUE(channel_reconnect(rx, true));
  // The peer takes the named lock and keeps it until it is killed.
  auto holder = Peer({"hold-mutex", "Local\\_waiter_lock___RD_CONN__mtx"});
  ASSERT_EQ(ReadReply(*holder), "ready");
  std::promise<std::string> got;
  std::thread reader([&] {
    msg_buffer m = recv(rx, 30000);
    // An empty buffer becomes "", so a timed-out recv shows up as a mismatch in the check below.
    got.set_value(m.empty() ? "" : std::string(static_cast<const char*>(m.data()), m.size()));
  });
  // The pause lets the reader block inside recv before the lock holder dies.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  holder->Kill9();
  // The send and the reader's wake-up must both get through although the lock's owner died while
  // holding it.
  ASSERT_TRUE(send(10000, tx, "after", 5));
  auto fut = got.get_future();
  ASSERT_EQ(fut.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(fut.get(), "after");
  reader.join();
  channel_close(tx);
  channel_close(rx);
}

// Senders that end right after their send: every message arrives, also one
// that travelled in a chunk store no receiver had mapped yet.
TEST(ShmProcesses, MessagesOfSendersThatEndedArrive) {
  channel_conn* rx = channel_open("ended", false);
  ASSERT_TRUE(channel_reconnect(rx, true));
  constexpr std::size_t kSenders = 10;
  std::vector<std::unique_ptr<Child>> senders;
  // Ten senders each send one message tagged with their index, also passing "4000".
  for (std::size_t i = 0; i < kSenders; ++i) senders.push_back(Peer({"send-one", "ended", std::to_string(i), "4000"}));
  for (auto& s : senders) {
    // Every sender has reported and exited with 0 before this process calls recv even once.
    EXPECT_EQ(ReadReply(*s), "sent 1");
    EXPECT_EQ(s->Wait(), 0);
  }
  // Only now does this process map the store.
  std::set<std::uint32_t> tags;
  // Up to 100 recv calls of 100 ms each, stopping once ten distinct tags have been seen. The set
  // would not count a duplicate twice.
  for (int i = 0; i < 100 && tags.size() < kSenders; ++i) {
    msg_buffer m = recv(rx, 100);
    if (m.empty()) continue;
    shm_test::Parsed p = shm_test::ParseMessage(m.data(), m.size());
    EXPECT_TRUE(p.ok);
    if (p.ok) tags.insert(p.tag);
  }
  EXPECT_EQ(tags.size(), kSenders);
  channel_close(rx);
}

// A writer killed between claiming a record and moving the commit index on
// does not wedge the queue: later messages arrive and the receiver stays.
TEST(ShmCrash, WriterKilledBetweenClaimAndCommitIndex) {
  channel_conn* rx = channel_open("claim", false);
  ASSERT_TRUE(channel_reconnect(rx, true));
  auto dying = Peer({"die-after-claim", "claim"});
  // The peer dies on purpose right after claiming, so its exit code must be nonzero.
  EXPECT_NE(dying->Wait(), 0);
  auto second = Peer({"send", "claim", "2", "10", "10000", "1"});
  EXPECT_EQ(ReadReply(*second), "ready");
  EXPECT_EQ(ReadReply(*second, 60000), "sent 10 0");
  EXPECT_EQ(second->Wait(), 0);
  long got = 0;
  // Up to 300 polls of 100 ms. Only messages tagged 2 count, so the dead writer's record does not
  // affect the total.
  for (int i = 0; i < 300 && got < 10; ++i) {
    msg_buffer m = recv(rx, 100);
    if (m.empty()) continue;
    shm_test::Parsed p = shm_test::ParseMessage(m.data(), m.size());
    if (p.ok && p.tag == 2) ++got;
  }
  EXPECT_EQ(got, 10);
  // The receiver must still be attached; it must not have been dropped by the broken record.
  EXPECT_FALSE(channel_dropped(rx));
  channel_close(rx);
}

TEST(ShmCrash, HolderOfTheQueueSpinWordKilled) {
  handle keep(false);  // keeps the queue segment alive through the kill
  // Maps the queue segment by its name with size kQueueBytes. This mapping keeps it alive, so the
  // peer's lock word is still there after the kill.
  ASSERT_TRUE(keep.acquire("__QU_CONN__64__8__spin", kQueueBytes));
  auto holder = Peer({"hold-head-lock", "spin"});
  ASSERT_EQ(ReadReply(*holder), "ready");
  // Precondition: the peer really holds the head lock before it is killed.
  EXPECT_NE(static_cast<queue_layout*>(keep.get())->head_lock.value(), 0u);
  holder->Kill9();
  channel_conn* c = nullptr;
  // Opening must finish within 20 s even though a dead process left the spin word set. c is read
  // only after EndsWithin returns true.
  ASSERT_TRUE(EndsWithin(20000, [&] { c = channel_open("spin", false); }));
  ASSERT_NE(channel_queue(c), nullptr);
  // After the open, the queue is marked constructed and the lock word is cleared again.
  EXPECT_EQ(channel_queue(c)->constructed, 1);
  EXPECT_EQ(channel_queue(c)->head_lock.value(), 0u);
  channel_close(c);
}

TEST(ShmCrash, HolderOfTheChunkStoreLockKilled) {
  // Maps the chunk store for size 1024 in this process, the same size the peer locks.
  void* store = chunk_storages(1024);
  ASSERT_NE(store, nullptr);
  auto holder = Peer({"hold-store-lock", "1024"});
  ASSERT_EQ(ReadReply(*holder), "ready");
  holder->Kill9();
  channel_conn* rx = channel_open("store", false);
  channel_conn* tx = channel_open("store", false);
  ASSERT_TRUE(channel_reconnect(rx, true));
  // A 300-byte message; the check below expects its record to go through a chunk.
  std::string big(300, 'k');
  bool sent = false;
  // The send must finish within 20 s despite the store lock that the dead peer left held.
  ASSERT_TRUE(EndsWithin(20000, [&] { sent = send(0, tx, big.data(), big.size()); }));
  EXPECT_TRUE(sent);
  EXPECT_EQ(channel_queue(tx)->records[0].storage, 1);  // through a chunk
  // The message was queued before this call, so recv with 0 finds it without waiting.
  msg_buffer m = recv(rx, 0);
  EXPECT_EQ(std::string(static_cast<const char*>(m.data()), m.size()), big);
  m.release();
  channel_close(tx);
  channel_close(rx);
}

TEST(ShmCrash, SenderKilledMidSendAndARestartedOneCarriesOn) {
  channel_conn* rx = channel_open("midsend", false);
  ASSERT_TRUE(channel_reconnect(rx, true));
  std::atomic<bool> stop{false};
  std::atomic<long> bad{0};
  std::map<std::uint32_t, long> count;
  std::mutex mu;
  // The reader tallies messages per tag, and unparseable ones as bad, under mu. On an empty recv
  // it reconnects if the channel dropped it, so a drop caused by the kill does not end delivery.
  std::thread reader([&] {
    while (!stop) {
      msg_buffer m = recv(rx, 100);
      if (m.empty()) {
        if (channel_dropped(rx)) channel_reconnect(rx, true);
        continue;
      }
      shm_test::Parsed p = shm_test::ParseMessage(m.data(), m.size());
      std::lock_guard<std::mutex> lock(mu);
      if (!p.ok) {
        ++bad;
      } else {
        ++count[p.tag];
      }
    }
  });
  auto first = Peer({"send-forever", "midsend", "1"});
  ASSERT_EQ(ReadReply(*first), "ready");
  // The pause lets the first sender get into its send loop, so the kill is likely to land
  // mid-send.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  first->Kill9();
  // A restarted sender reopens the channel and gets through.
  auto second = Peer({"send", "midsend", "2", "60", "10000", "1"});
  EXPECT_EQ(ReadReply(*second), "ready");
  EXPECT_EQ(ReadReply(*second, 60000), "sent 60 0");
  EXPECT_EQ(second->Wait(), 0);
  // Polls every 50 ms, for up to 30 s, until all 60 messages of the restarted sender have been
  // counted.
  testing_support::WaitUntil(
      [&] {
        std::lock_guard<std::mutex> lock(mu);
        return count[2] == 60;
      },
      std::chrono::seconds(30), std::chrono::milliseconds(50));
  stop = true;
  reader.join();
  EXPECT_EQ(bad.load(), 0);
  // Some messages of the killed sender arrived, and bad = 0 means none of them was delivered torn.
  EXPECT_GT(count[1], 0);
  EXPECT_EQ(count[2], 60);
  channel_close(rx);
}

}  // namespace
