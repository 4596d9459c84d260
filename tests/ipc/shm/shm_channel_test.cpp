// Channel behaviour within one process: receivers, time-outs, forced writes
// and what they may and may not lose.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "ipc/shm/channel.h"
#include "ipc/shm/chunk_store.h"
#include "ipc/shm/diagnostics.h"
#include "ipc/shm/primitives.h"
#include "os/base/system.h"
#include "os/kernel/kernel.h"

namespace {

using namespace ipc::shm;

struct Conn {
  channel_conn* c;
  Conn(const char* name, bool receiver) : c(channel_open(name, false)) { EXPECT_TRUE(channel_reconnect(c, receiver)); }
  ~Conn() { channel_close(c); }
  operator channel_conn*() const { return c; }
};

std::string Text(const msg_buffer& m) { return std::string(static_cast<const char*>(m.data()), m.size()); }

bool SendText(std::uint64_t timeout, channel_conn* c, const std::string& s) {
  return send(timeout, c, s.data(), s.size());
}

std::uint64_t Ms() { return os::GetTickCount64(); }

TEST(ShmChannel, ReceiversOwnMessagesAndLimit) {
  Conn a("basic", true);
  Conn b("basic", true);
  Conn tx("basic", false);
  // Nothing sent before a registration is seen by it.
  ASSERT_TRUE(SendText(0, tx, "early"));
  Conn late("basic", true);

  ASSERT_TRUE(SendText(0, a, "from a"));
  EXPECT_EQ(Text(recv(a, 0)), "early");
  EXPECT_TRUE(recv(a, 0).empty());  // its own message is skipped
  EXPECT_EQ(Text(recv(b, 0)), "early");
  EXPECT_EQ(Text(recv(b, 0)), "from a");
  EXPECT_EQ(Text(recv(late, 0)), "from a");
  EXPECT_TRUE(recv(late, 0).empty());

  // 32 receiver bits: the 33rd registration is refused.
  std::vector<std::unique_ptr<Conn>> more;
  for (int i = 3; i < 32; ++i) more.push_back(std::make_unique<Conn>("basic", true));
  channel_conn* extra = channel_open("basic", false);
  EXPECT_FALSE(channel_reconnect(extra, true));
  // A freed bit can be had again.
  more.pop_back();
  EXPECT_TRUE(channel_reconnect(extra, true));
  channel_close(extra);

  // Without receivers a send fails at once.
  Conn lonely("empty", false);
  EXPECT_FALSE(SendText(0, lonely, "nobody"));
  EXPECT_FALSE(send(0, tx, nullptr, 3));
  EXPECT_FALSE(send(0, tx, "x", 0));
  EXPECT_TRUE(recv(tx, 0).empty());  // a sender receives nothing
}

// Lines of the layer, caught by a sink.
std::vector<std::pair<diag_kind, std::string>> g_lines;
void Catch(diag_kind kind, std::string_view line) { g_lines.emplace_back(kind, std::string(line)); }

// A send that finds no receiver is noted once per channel and namespace
// until a receiver is there again; every other failure each time.
TEST(ShmChannel, NoReceiverIsNotedOncePerChannel) {
  set_diag_sink(Catch);
  Conn tx("quiet", false);
  Conn other("quiet-too", false);
  EXPECT_FALSE(SendText(0, tx, "1"));
  EXPECT_FALSE(SendText(0, tx, "2"));
  EXPECT_FALSE(SendText(0, other, "3"));
  {
    Conn rx("quiet", true);
    EXPECT_TRUE(SendText(0, tx, "4"));
  }
  EXPECT_FALSE(SendText(0, tx, "5"));
  EXPECT_FALSE(send(0, tx, nullptr, 1));
  set_diag_sink(nullptr);

  const std::string quiet =
      "send: no receiver on channel quiet (local) yet; what is sent there is dropped until one "
      "listens";
  const std::vector<std::pair<diag_kind, std::string>> want = {
      {diag_kind::failure, quiet},
      {diag_kind::failure,
       "send: no receiver on channel quiet-too (local) yet; what is sent there is dropped until "
       "one listens"},
      {diag_kind::failure, quiet},
      {diag_kind::failure, "fail: send(0x0, 1)"},
  };
  EXPECT_EQ(g_lines, want);
}

TEST(ShmChannel, TimeOutsBoundTheWholeCall) {
  Conn rx("timeouts", true);
  std::uint64_t t0 = Ms();
  EXPECT_TRUE(recv(rx, 0).empty());
  EXPECT_LT(Ms() - t0, 2000u);
  t0 = Ms();
  EXPECT_TRUE(recv(rx, 300).empty());
  EXPECT_GE(Ms() - t0, 290u);

  // Own messages keep arriving; the receive still ends at its time-out.
  std::atomic<bool> stop{false};
  std::thread own([&] {
    while (!stop) {
      SendText(0, rx, "mine");
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  t0 = Ms();
  EXPECT_TRUE(recv(rx, 400).empty());
  std::uint64_t took = Ms() - t0;
  stop = true;
  own.join();
  EXPECT_GE(took, 390u);
  EXPECT_LT(took, 10000u);

  // A disconnect from another thread ends a waiting receive.
  std::thread waiter([&] {
    std::uint64_t start = Ms();
    EXPECT_TRUE(recv(rx, 30000).empty());
    EXPECT_LT(Ms() - start, 10000u);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  channel_disconnect(rx);
  waiter.join();
  EXPECT_EQ(channel_receiver_id(rx), 0u);
}

TEST(ShmChannel, ForcedWriteDropsTheLaggardAndTellsIt) {
  Conn slow("force", true);
  Conn fast("force", true);
  Conn tx("force", false);
  for (int i = 0; i < 256; ++i) {
    ASSERT_TRUE(SendText(0, tx, "m" + std::to_string(i)));
    ASSERT_EQ(Text(recv(fast, 0)), "m" + std::to_string(i));
  }
  // The queue is full of records the slow receiver has not read.
  const std::uint32_t slow_bit = channel_receiver_id(slow);
  ASSERT_TRUE(SendText(0, tx, "m256"));
  EXPECT_EQ(Text(recv(fast, 0)), "m256");
  // Until the dropped receiver has noticed, its bit is not handed out again.
  Conn newcomer("force", true);
  EXPECT_NE(channel_receiver_id(newcomer), slow_bit);
  EXPECT_NE(channel_receiver_id(newcomer), 0u);
  EXPECT_TRUE(recv(slow, 0).empty());
  EXPECT_TRUE(channel_dropped(slow));
  EXPECT_EQ(channel_receiver_id(slow), 0u);
  EXPECT_FALSE(channel_dropped(fast));
  // It may register again and goes on with new messages.
  ASSERT_TRUE(channel_reconnect(slow, true));
  EXPECT_FALSE(channel_dropped(slow));
  ASSERT_TRUE(SendText(0, tx, "after"));
  EXPECT_EQ(Text(recv(slow, 0)), "after");
  EXPECT_EQ(Text(recv(fast, 0)), "after");
}

TEST(ShmChannel, UnreadRecordsOfAnOlderEpochAreNotOverwrittenSilently) {
  Conn a("epoch", true);
  Conn b("epoch", true);
  Conn keen("epoch", true);
  Conn tx("epoch", false);
  for (int i = 0; i < 256; ++i) {
    ASSERT_TRUE(SendText(0, tx, std::to_string(i)));
    ASSERT_FALSE(recv(keen, 0).empty());
  }
  for (int i = 0; i < 10; ++i) ASSERT_EQ(Text(recv(b, 0)), std::to_string(i));
  // Forced write over record 0: a is dropped, b (which read it) stays.
  ASSERT_TRUE(SendText(0, tx, "256"));
  EXPECT_TRUE(recv(a, 0).empty());
  EXPECT_TRUE(channel_dropped(a));
  // Records 1-9 are free; record 10 is still unread by b.
  for (int i = 257; i < 267; ++i) {
    ASSERT_TRUE(SendText(0, tx, std::to_string(i)));
    ASSERT_FALSE(recv(keen, 0).empty());
  }
  // b either reads everything in order or is told that it lost messages.
  std::vector<std::string> got;
  for (;;) {
    msg_buffer m = recv(b, 0);
    if (m.empty()) break;
    got.push_back(Text(m));
  }
  if (channel_dropped(b)) {
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], std::to_string(10 + i));
  } else {
    ASSERT_EQ(got.size(), 257u);
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], std::to_string(10 + i));
  }
  EXPECT_TRUE(channel_dropped(b));  // with a time-out of 0 the writer had to force
}

TEST(ShmChannel, WriterWaitsForRoomWithinItsTimeOutAndQuitFails) {
  Conn a("room", true);
  Conn b("room", true);
  Conn tx("room", false);
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(SendText(0, tx, "x"));
  // b reads slowly, waking the writer each time, but a never reads: the
  // writer forces its way in once its whole time-out has passed.
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop) {
      recv(b, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
  });
  std::uint64_t t0 = Ms();
  EXPECT_TRUE(SendText(500, tx, "late"));
  std::uint64_t took = Ms() - t0;
  stop = true;
  reader.join();
  EXPECT_GE(took, 450u);
  EXPECT_LT(took, 10000u);  // waiting per wake-up would take 256 x 60 ms
  EXPECT_TRUE(recv(a, 0).empty());
  EXPECT_TRUE(channel_dropped(a));

  // A writer told to quit while it waits reports failure.
  Conn c("quit", true);
  Conn w("quit", false);
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(SendText(0, w, "y"));
  std::atomic<int> result{-1};
  std::thread writer([&] { result = SendText(20000, w, "never") ? 1 : 0; });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  channel_disconnect(w);
  writer.join();
  EXPECT_EQ(result.load(), 0);
}

TEST(ShmChannel, MessageMissingAFragmentIsDropped) {
  Conn rx("fragments", true);
  Conn tx("fragments", false);
  // Sizes above the chunk bound always travel as fragments.
  std::string small = "next";
  // Fragments of one message: fill the queue in pieces while reading.
  std::string first(300, 'a');
  // Take every 1024 chunk so that 300 bytes go as 5 fragments.
  std::vector<chunk_ref> taken;
  for (int i = 0; i < 32; ++i) taken.push_back(chunk_acquire(300, 1, 5000 + i));
  ASSERT_TRUE(SendText(0, tx, first));
  ASSERT_TRUE(SendText(0, tx, small));
  queue_layout* q = channel_queue(tx);
  ASSERT_EQ(q->records[4].remain, 300 - 256 - 64);
  // A writer took the third fragment from this receiver.
  std::atomic_ref<std::uint64_t>(q->records[2].read).fetch_and(~std::uint64_t{channel_receiver_id(rx)});
  // Neither the message nor its tail comes out.
  EXPECT_EQ(Text(recv(rx, 0)), "next");
  EXPECT_TRUE(recv(rx, 0).empty());

  ASSERT_TRUE(SendText(0, tx, first));
  EXPECT_EQ(Text(recv(rx, 0)), first);
  for (auto& t : taken) release_storage(t.id, 300);
}

TEST(ShmChannel, SizesReadFromSharedMemoryAreBounded) {
  Conn rx("bounds", true);
  Conn tx("bounds", false);
  queue_layout* q = channel_queue(tx);
  // A record claiming a 2 GB message, one claiming a chunk far beyond the
  // chunk bound: neither is allocated nor mapped, both are skipped.
  ASSERT_TRUE(SendText(0, tx, "abc"));
  std::atomic_ref<std::int32_t>(q->records[0].remain).store(0x7FFFFF00);
  std::string big(100, 'b');
  ASSERT_TRUE(SendText(0, tx, big));
  std::atomic_ref<std::int32_t>(q->records[1].remain).store(40 * 1024 * 1024);
  ASSERT_TRUE(SendText(0, tx, "ok"));
  EXPECT_EQ(Text(recv(rx, 0)), "ok");
  EXPECT_TRUE(recv(rx, 0).empty());
  std::string huge(kMaxMessage + 1, 'h');
  EXPECT_FALSE(SendText(0, tx, huge));
}

TEST(ShmChannel, ChunkIsReturnedOnceWhenItsLastHolderLetsGo) {
  Conn a("chunks", true);
  Conn b("chunks", true);
  Conn c("chunks", true);
  Conn tx("chunks", false);
  std::string big(100, 'z');
  ASSERT_TRUE(SendText(0, tx, big));
  void* store = chunk_storages(1024);
  ASSERT_NE(store, nullptr);
  auto first_free = [&] { return static_cast<std::uint8_t*>(store)[32]; };
  EXPECT_EQ(first_free(), 1);

  msg_buffer ma = recv(a, 0);
  msg_buffer mb = recv(b, 0);
  ASSERT_EQ(Text(ma), big);
  ASSERT_EQ(Text(mb), big);
  ma.release();
  EXPECT_EQ(first_free(), 1);  // b and c still hold it
  channel_disconnect(c);       // c leaves without reading: no longer holds it
  mb.release();
  EXPECT_EQ(first_free(), 0);  // back, once

  // A forced write over the announcing record while one receiver still
  // holds the chunk does not free it under that receiver.
  Conn d("chunks2", true);
  Conn e("chunks2", true);
  Conn tx2("chunks2", false);
  ASSERT_TRUE(SendText(0, tx2, big));
  msg_buffer md = recv(d, 0);
  ASSERT_EQ(Text(md), big);
  std::int32_t held_id = -1;
  std::memcpy(&held_id, channel_queue(tx2)->records[0].data, 4);
  EXPECT_EQ(held_id, 0);  // the chunk of the first message came back
  for (int i = 0; i < 255; ++i) ASSERT_TRUE(SendText(0, tx2, "s"));
  for (int i = 0; i < 255; ++i) ASSERT_FALSE(recv(d, 0).empty());
  ASSERT_TRUE(SendText(0, tx2, "force"));  // e never read record 0
  EXPECT_TRUE(recv(e, 0).empty());
  EXPECT_TRUE(channel_dropped(e));
  std::set<std::int32_t> ids;
  std::vector<chunk_ref> refs;
  for (int i = 0; i < 40; ++i) {
    chunk_ref r = chunk_acquire(100, 1, 7000 + i);
    if (!r.data) break;
    EXPECT_TRUE(ids.insert(r.id).second) << "chunk handed out twice: " << r.id;
    EXPECT_NE(r.id, held_id);
    refs.push_back(r);
  }
  EXPECT_EQ(refs.size(), 31u);  // every chunk but the held one, each once
  EXPECT_EQ(Text(md), big);
  for (auto& r : refs) release_storage(r.id, 100);
  md.release();
  chunk_ref again = chunk_acquire(100, 1, 8000);
  EXPECT_EQ(again.id, held_id);
}

TEST(ShmPrimitives, WaiterLockSharesTheChannelsNamespace) {
  channel_conn* g = channel_open("ns-check", true);
  os::HANDLE h = os::OpenMutexW(L"Global\\_waiter_lock___RD_CONN__ns-check");
  EXPECT_NE(h, nullptr);
  if (h) os::CloseHandle(h);
  EXPECT_EQ(os::OpenMutexW(L"Local\\_waiter_lock___RD_CONN__ns-check"), nullptr);
  channel_close(g);

  // Condition bookkeeping: a broadcast with nobody waiting posts nothing.
  shm_condition cond;
  named_mutex outer;
  ASSERT_TRUE(cond.open("cc", false));
  ASSERT_TRUE(outer.open(kernel_name(false, "outer")));
  EXPECT_TRUE(cond.broadcast());
  EXPECT_EQ(*cond.count(), 0);
  ASSERT_TRUE(outer.lock());
  EXPECT_FALSE(cond.wait(outer, 50));
  EXPECT_EQ(*cond.count(), 0);
  outer.unlock();
}

TEST(ShmPrimitives, ThreadsHammerOneChannel) {
  // Several writer and reader threads on one channel (also the run for the
  // thread sanitizer).
  constexpr int kWriters = 3;
  constexpr int kPerWriter = 400;
  std::vector<std::unique_ptr<Conn>> readers;
  for (int i = 0; i < 2; ++i) readers.push_back(std::make_unique<Conn>("threads", true));
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  std::vector<std::vector<int>> last(2, std::vector<int>(kWriters, -1));
  std::atomic<bool> done{false};
  for (int r = 0; r < 2; ++r) {
    threads.emplace_back([&, r] {
      for (;;) {
        msg_buffer m = recv(*readers[r], 100);
        if (m.empty()) {
          if (done) return;
          continue;
        }
        std::string t = Text(m);
        int w = t[0] - 'a';
        int seq = std::stoi(t.substr(1, 6));
        if (w < 0 || w >= kWriters || seq <= last[r][w] || t.size() != 7 + static_cast<std::size_t>(seq % 300)) {
          ++bad;
        } else {
          last[r][w] = seq;
        }
      }
    });
  }
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      Conn tx("threads", false);
      for (int i = 0; i < kPerWriter; ++i) {
        char head[8];
        std::snprintf(head, sizeof head, "%c%06d", 'a' + w, i);
        std::string msg = head + std::string(static_cast<std::size_t>(i % 300), static_cast<char>('A' + i % 26));
        SendText(10000, tx, msg);
      }
    });
  }
  // Every message is in the queue now; a reader ends at its first empty
  // receive after this, so it reads the rest first.
  for (auto& t : writers) t.join();
  done = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(bad.load(), 0);
  for (int r = 0; r < 2; ++r) {
    for (int w = 0; w < kWriters; ++w) EXPECT_EQ(last[r][w], kPerWriter - 1);
  }
}

}  // namespace
