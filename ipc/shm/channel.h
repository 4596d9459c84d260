// Broadcast channel: a named queue of byte messages in shared memory that any
// number of connections write and up to 32 connections read. Every message
// reaches every receiver registered when it was written, except the
// connection that wrote it. Messages travel in records of 64 data bytes:
// longer ones go whole into a chunk store (chunk_store.h) announced by one
// record, or in 64-byte fragments joined again by message id.
//
// Shared objects of channel N (namespace flag g, names as in primitives.h):
//   "__CA_CONN__"                   connection-id counter (4 bytes), flag g
//   "__AC_CONN__" N                 message-id counter (4 bytes), flag g
//   waiters "__CC_CONN__" N, "__WT_CONN__" N, "__RD_CONN__" N, flag g
//   "__QU_CONN__64__8__" N          the queue, 0x6100 bytes, flag g
//   "__RX_CONN__" N                 the receiver table, flag g: who holds
//                                   which receiver bit, and the bits of
//                                   dropped receivers not yet told
//
// Queue layout (little-endian):
//   0     receiver mask (u32)     4 head lock (spin_lock)   8 constructed (u8)
//   64    commit index (u32)
//   128   epoch (u64; a forced write adds 1 << 56)
//   192   256 records of 96 bytes
// Record: 0 sender id, 4 message id, 8 remain (i32: size - offset - 64),
//   12 storage flag (1: data holds a chunk id), 16 data[64],
//   80 read word (bits 0-31 receivers still to read, 32-55 claim counter,
//      56-63 epoch byte), 88 commit word (~k: holds the message claimed at
//      commit index k; k + 256: read by all, free for index k + 256).
//
// Guarantees beyond the bare protocol: a message is delivered whole or not
// at all (a record overwritten while it was read, or a message missing a
// fragment, is dropped); a receiver dropped by a forced write is told
// (channel_dropped) and its bit is not handed to another receiver before it
// has noticed; receivers and lock holders that died are cleared away.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ipc/shm/chunk_store.h"

namespace ipc::shm {

inline constexpr std::size_t kRecordData = 64;
inline constexpr std::uint32_t kQueueRecords = 256;
inline constexpr std::size_t kQueueBytes = 0x6100;
inline constexpr std::uint32_t kMaxReceivers = 32;
// The largest message a receiver accepts (a bound on what sizes read from
// shared memory may allocate).
inline constexpr std::size_t kMaxMessage = 64 * 1024 * 1024;

struct queue_record {
  std::uint32_t sender;
  std::uint32_t msg_id;
  std::int32_t remain;
  std::uint8_t storage;
  std::uint8_t padding[3];
  std::uint8_t data[kRecordData];
  std::uint64_t read;
  std::uint64_t commit;
};
static_assert(sizeof(queue_record) == 96);

struct queue_layout {
  std::uint32_t receivers;
  spin_lock head_lock;
  std::uint8_t constructed;
  std::uint8_t unused1[55];
  std::uint32_t commit_index;
  std::uint8_t unused2[60];
  std::uint64_t epoch;
  std::uint8_t unused3[56];
  queue_record records[kQueueRecords];
  std::uint8_t unused4[64];
};
static_assert(sizeof(queue_layout) == kQueueBytes);

struct receiver_table {
  std::uint32_t dropped;  // bits removed by a forced write, not yet told
  std::uint32_t reserved;
  struct {
    std::uint32_t pid;  // 0: unknown; bit 31 set: being cleared
    std::uint32_t conn_id;
  } slots[kMaxReceivers];
};

// A received message: bytes of its own, or a chunk read in place (given
// back to the store on release).
class msg_buffer {
 public:
  msg_buffer() = default;
  ~msg_buffer() { release(); }
  msg_buffer(msg_buffer&& other) noexcept { *this = std::move(other); }
  msg_buffer& operator=(msg_buffer&& other) noexcept;
  msg_buffer(const msg_buffer&) = delete;
  msg_buffer& operator=(const msg_buffer&) = delete;

  const void* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return data_ == nullptr || size_ == 0; }
  void release();

  static msg_buffer owned(std::vector<std::uint8_t> bytes);
  static msg_buffer in_chunk(const void* data, std::size_t size, recycle_context ctx);

 private:
  const void* data_ = nullptr;
  std::size_t size_ = 0;
  std::vector<std::uint8_t> bytes_;
  bool chunk_ = false;
  recycle_context ctx_{};
};

struct channel_conn;

// Opens (or creates) every shared object of the channel. Always returns a
// connection; parts that could not be opened make later calls fail.
channel_conn* channel_open(std::string_view name, bool global);
// false: a sender (a receiver registration ends); true: registers as a
// receiver, false when all 32 receiver bits are taken.
bool channel_reconnect(channel_conn* conn, bool as_receiver);
// Delivers one message of 1 byte or more. time-out 0: do not wait for room.
// The time-out bounds the whole call. False when the message could not be
// written, also when the connection was disconnected meanwhile.
bool send(std::uint64_t timeout_ms, channel_conn* conn, const void* data, std::size_t size);
// The next complete message, or empty on time-out, error, disconnect, when
// not a receiver, or when a forced write dropped this receiver (then
// channel_dropped is true until channel_reconnect registers it again).
// Buffers of a connection must be released before it is closed.
msg_buffer recv(channel_conn* conn, std::uint64_t timeout_ms);
// Ends a receive that waits on the connection (from any thread) and makes
// every later one return empty at once; the receiver stays registered
// until channel_disconnect.
void recv_interrupt(channel_conn* conn);
void channel_disconnect(channel_conn* conn);
void channel_close(channel_conn* conn);

bool channel_dropped(const channel_conn* conn);
std::uint32_t channel_conn_id(const channel_conn* conn);
// The receiver bit, 0 when not a receiver.
std::uint32_t channel_receiver_id(const channel_conn* conn);
// The mapped queue (tests, tools), or null.
queue_layout* channel_queue(const channel_conn* conn);
// Kill tests: hook runs in every writer between claiming a record and
// moving the commit index on (the narrowest window of a send). Null in the
// product.
void set_claim_hook_for_tests(void (*hook)());

}  // namespace ipc::shm
