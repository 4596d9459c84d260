// Chunk stores for messages of more than 64 bytes: one store per chunk size,
// shared by every channel and process, 32 chunks each.
//
// Store of chunk size S, segment "__CHUNK_INFO__<S>" (always global, and
// lasting: a sender may exit before a receiver has mapped the store of the
// message it sent, and the message must still be there), 32 * S + 40 bytes,
// little-endian:
//   0  next[32]     free-list links (32 = none)
//   32 first free   (32 = none free)
//   33 prepared     1 once the free list was built
//   36 store lock   spin_lock
//   40 chunks       chunk i at 40 + i * S: holder mask (u32), the message id
//                   it carries (u32, 0 before), then S - 8 data bytes
#pragma once
#include <cstddef>
#include <cstdint>

#include "ipc/shm/primitives.h"

namespace ipc::shm {

inline constexpr std::uint32_t kChunkCount = 32;
inline constexpr std::size_t kStoreHeaderSize = 40;
// Larger messages travel as fragments: a chunk store of this class already
// maps 32 MiB, and sizes read from shared memory must stay bounded.
inline constexpr std::size_t kMaxChunkMessage = 1024 * 1024;

struct store_head {
  std::uint8_t next[kChunkCount];
  std::uint8_t first_free;
  std::uint8_t prepared;
  std::uint8_t padding[2];
  spin_lock lock;
};
static_assert(sizeof(store_head) == kStoreHeaderSize);

struct alignas(8) chunk_head {
  std::uint32_t holders;
  std::uint32_t msg_id;
};

// S for a message of n bytes: ((n + 7) rounded down to 1024) + 1024.
constexpr std::size_t chunk_size_of(std::size_t n) { return ((n + 7) & ~std::size_t{1023}) + 1024; }
constexpr std::size_t store_bytes(std::size_t chunk_size) { return kChunkCount * chunk_size + kStoreHeaderSize; }

// The mapped store of chunk size S (kept until the process ends), or null.
void* chunk_storages(std::size_t chunk_size);

struct chunk_ref {
  std::int32_t id = 0;
  void* data = nullptr;  // null: no chunk
};
// A free chunk for a message of n bytes, held by receivers, tagged with the
// message id. No chunk for n above kMaxChunkMessage.
chunk_ref chunk_acquire(std::size_t n, std::uint32_t receivers, std::uint32_t msg_id);
// The chunk's header, or null.
chunk_head* chunk_header(std::int32_t id, std::size_t n);
void* find_storage(std::int32_t id, std::size_t n);
// Puts the chunk back on the free list (the caller made sure nobody holds
// it).
void release_storage(std::int32_t id, std::size_t n);

struct recycle_context {
  std::int32_t id;
  // Receivers that may still hold the chunk: the receiver mask when the
  // message was received, with the dropped receivers still to be told.
  std::uint32_t receivers;
  std::uint32_t own;
};
// A receiver gives its share back; the chunk returns to the free list when,
// and only when, this call takes the last holder away.
void recycle_storage(const recycle_context& ctx, std::size_t n);
// A record that named a chunk is overwritten: the receivers in unread (who
// never took the record) give up their share. Nothing happens when the chunk
// already carries another message.
void clear_chunk(std::int32_t id, std::size_t n, std::uint32_t msg_id, std::uint32_t unread);

}  // namespace ipc::shm
