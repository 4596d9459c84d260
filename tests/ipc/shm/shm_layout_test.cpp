// The shared layouts byte for byte, and the size classes.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ipc/shm/channel.h"
#include "ipc/shm/chunk_store.h"

namespace {

using namespace ipc::shm;
using Bytes = std::vector<std::uint8_t>;

// Copies n bytes from base plus offset into a vector, so a shared region can be compared with an
// expected image and a mismatch prints both.
Bytes At(const void* base, std::size_t offset, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(base) + offset;
  return Bytes(p, p + n);
}

// Writes v low byte first, building the little-endian image that the comparisons expect.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put64(Bytes& b, std::size_t at, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Expected 96-byte record: sender id at 0, message id at 4, remain at 8, storage flag at 12, zeros
// to 16, payload at 16 to 79, read word at 80, commit word at 88. data must hold at most 64 bytes.
Bytes Record(std::uint32_t sender, std::uint32_t msg, std::int32_t remain, std::uint8_t storage, const Bytes& data,
             std::uint64_t read, std::uint64_t commit) {
  Bytes r(96, 0);
  Put32(r, 0, sender);
  Put32(r, 4, msg);
  Put32(r, 8, static_cast<std::uint32_t>(remain));
  r[12] = storage;
  std::memcpy(&r[16], data.data(), data.size());
  Put64(r, 80, read);
  Put64(r, 88, commit);
  return r;
}

// One receiver and one sender on the same name; the tests read the queue through the sender's
// connection.
struct Channel {
  channel_conn* rx;
  channel_conn* tx;
  explicit Channel(const char* name) {
    rx = channel_open(name, false);
    tx = channel_open(name, false);
    EXPECT_TRUE(channel_reconnect(rx, true));
    EXPECT_TRUE(channel_reconnect(tx, false));
  }
  ~Channel() {
    channel_close(tx);
    channel_close(rx);
  }
  queue_layout* q() const { return channel_queue(tx); }
};

TEST(ShmLayout, QueueHeadAndFragmentRecords) {
  Channel ch("golden");
  ASSERT_NE(ch.q(), nullptr);
  const std::uint32_t tx = channel_conn_id(ch.tx);
  ASSERT_EQ(channel_receiver_id(ch.rx), 1u);

  ASSERT_TRUE(send(0, ch.tx, "ABCDEFGHIJ", 10));
  // The head takes 192 bytes, and the first record starts right after it.
  Bytes head(192, 0);
  head[0] = 1;   // receiver mask
  head[8] = 1;   // constructed
  head[64] = 1;  // commit index
  EXPECT_EQ(At(ch.q(), 0, 192), head);
  // Remain is the size minus 64 for each record used: 10 - 64 = -54.
  Bytes data(10);
  std::memcpy(data.data(), "ABCDEFGHIJ", 10);
  // Unread: receiver bit 1, claim counter 1, epoch 0; commit word ~0.
  EXPECT_EQ(At(ch.q(), 192, 96), Record(tx, 0, -54, 0, data, 0x0000000100000001ull, ~0ull));

  msg_buffer m = recv(ch.rx, 0);
  ASSERT_EQ(m.size(), 10u);
  EXPECT_EQ(std::memcmp(m.data(), "ABCDEFGHIJ", 10), 0);
  // Read by all: counter 2, no bits; commit word 0 + 256.
  EXPECT_EQ(At(ch.q(), 192, 96), Record(tx, 0, -54, 0, data, 0x0000000200000000ull, 256));

  // 64 bytes: one record, remain 0.
  Bytes full(64);
  for (int i = 0; i < 64; ++i) full[i] = static_cast<std::uint8_t>(i + 1);
  ASSERT_TRUE(send(0, ch.tx, full.data(), 64));
  // The second record sits at 192 + 96 with message id 1. Exactly 64 bytes give remain 64 - 64 =
  // 0, and the unread commit word is ~1, the complement of its index.
  EXPECT_EQ(At(ch.q(), 192 + 96, 96), Record(tx, 1, 0, 0, full, 0x0000000100000001ull, ~1ull));
  m = recv(ch.rx, 0);
  EXPECT_EQ(Bytes(static_cast<const std::uint8_t*>(m.data()), static_cast<const std::uint8_t*>(m.data()) + m.size()),
            full);
  // Both messages were taken, so another receive with time-out 0 is empty.
  EXPECT_TRUE(recv(ch.rx, 0).empty());
}

TEST(ShmLayout, ChunkStoreAndChunkRecord) {
  Channel ch("golden-chunk");
  const std::uint32_t tx = channel_conn_id(ch.tx);
  Bytes msg(100);
  for (int i = 0; i < 100; ++i) msg[i] = static_cast<std::uint8_t>(200 - i);
  ASSERT_TRUE(send(0, ch.tx, msg.data(), msg.size()));

  // One record: remain 36, storage flag 1, chunk id 0.
  EXPECT_EQ(At(ch.q(), 192, 96), Record(tx, 0, 36, 1, Bytes(4, 0), 0x0000000100000001ull, ~0ull));
  // A 40-byte head, then 1024-byte chunks that each begin with an 8-byte header, so chunk 0's
  // payload starts at 48.
  void* store = chunk_storages(1024);
  ASSERT_NE(store, nullptr);
  Bytes head(40, 0);
  for (int i = 0; i < 32; ++i) head[i] = static_cast<std::uint8_t>(i + 1);
  head[32] = 1;  // first free: chunk 0 is taken
  head[33] = 1;  // prepared
  EXPECT_EQ(At(store, 0, 40), head);
  Bytes chunk0(8, 0);
  chunk0[0] = 1;  // held by receiver 1; message id 0
  EXPECT_EQ(At(store, 40, 8), chunk0);
  EXPECT_EQ(At(store, 48, 100), msg);

  msg_buffer m = recv(ch.rx, 0);
  ASSERT_EQ(m.size(), 100u);
  // Read in place.
  EXPECT_EQ(m.data(), static_cast<std::uint8_t*>(store) + 48);
  // Releasing the only holder clears chunk 0's holder bytes and makes it first free again.
  m.release();
  EXPECT_EQ(At(store, 40, 4), Bytes(4, 0));
  EXPECT_EQ(static_cast<std::uint8_t*>(store)[32], 0);  // chunk 0 free again, first
}

TEST(ShmLayout, SizeClassesAndFallBackToFragments) {
  // 65 is the first size above one record's 64-byte payload. The 8-byte header leaves 1016 bytes
  // in a 1024 chunk, so 1017 moves to 2048.
  EXPECT_EQ(chunk_size_of(65), 1024u);
  EXPECT_EQ(chunk_size_of(100), 1024u);
  EXPECT_EQ(chunk_size_of(1016), 1024u);
  EXPECT_EQ(chunk_size_of(1017), 2048u);
  EXPECT_EQ(store_bytes(1024), 32u * 1024 + 40);

  Channel ch("sizes");
  // 1017 bytes go to the 2048 store.
  Bytes big(1017, 7);
  ASSERT_TRUE(send(0, ch.tx, big.data(), big.size()));
  void* store2048 = chunk_storages(2048);
  ASSERT_NE(store2048, nullptr);
  EXPECT_EQ(At(store2048, 48, 1017), big);
  // The buffer is a temporary, so the 2048 chunk is let go right after this check.
  EXPECT_EQ(recv(ch.rx, 0).size(), 1017u);

  // Take every chunk of the 1024 store (32 unread messages)...
  for (int i = 0; i < 32; ++i) {
    // Each message is filled with its index, so byte 99 shows the order of receipt.
    Bytes m(100, static_cast<std::uint8_t>(i));
    ASSERT_TRUE(send(0, ch.tx, m.data(), m.size()));
  }
  // ...so the 33rd and a 65-byte message go as fragments.
  Bytes m33(100, 33);
  ASSERT_TRUE(send(0, ch.tx, m33.data(), m33.size()));
  Bytes m65(65);
  for (int i = 0; i < 65; ++i) m65[i] = static_cast<std::uint8_t>(i);
  ASSERT_TRUE(send(0, ch.tx, m65.data(), m65.size()));
  queue_layout* q = ch.q();
  std::uint32_t first = 1 + 32;  // record index of the 33rd message
  // Record 0 and records 1 to 32 each announce a chunk message, so the 33rd starts at 33. Storage
  // 0 keeps its payload in the records.
  EXPECT_EQ(q->records[first].storage, 0);
  // 100 - 64 = 36, then 36 - 64 = -28: two fragments. The 65-byte message follows with 65 - 64 =
  // 1, then 1 - 64 = -63.
  EXPECT_EQ(q->records[first].remain, 36);
  EXPECT_EQ(q->records[first + 1].remain, -28);
  EXPECT_EQ(q->records[first + 2].remain, 1);
  EXPECT_EQ(q->records[first + 3].remain, -63);
  // Its second fragment starts with byte 64 of the message, whose value is 64.
  EXPECT_EQ(q->records[first + 3].data[0], 64);

  std::set<const void*> places;
  std::vector<msg_buffer> held;
  // Messages arrive in send order, and each kept buffer keeps its chunk. 32 distinct addresses
  // show that no chunk was handed out twice.
  for (int i = 0; i < 32; ++i) {
    msg_buffer b = recv(ch.rx, 0);
    ASSERT_EQ(b.size(), 100u);
    EXPECT_EQ(static_cast<const std::uint8_t*>(b.data())[99], i);
    places.insert(b.data());
    held.push_back(std::move(b));
  }
  EXPECT_EQ(places.size(), 32u);
  msg_buffer b33 = recv(ch.rx, 0);
  EXPECT_EQ(At(b33.data(), 0, b33.size()), m33);
  msg_buffer b65 = recv(ch.rx, 0);
  EXPECT_EQ(At(b65.data(), 0, b65.size()), m65);
  held.clear();

  // Returned chunks come back last in, first out.
  void* store = chunk_storages(1024);
  // Releasing b puts it in front of the free chunks, so the next acquire gets b's id again.
  chunk_ref a = chunk_acquire(100, 1, 900);
  chunk_ref b = chunk_acquire(100, 1, 901);
  EXPECT_NE(a.id, b.id);
  release_storage(b.id, 100);
  chunk_ref c = chunk_acquire(100, 1, 902);
  EXPECT_EQ(c.id, b.id);
  (void)store;
  // Sizes beyond the chunk bound get no chunk.
  EXPECT_EQ(chunk_acquire(kMaxChunkMessage + 1, 1, 1).data, nullptr);
}

}  // namespace
