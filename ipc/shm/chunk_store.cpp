/*
 * Maps one shared store per chunk size and hands out its 32 chunks to messages longer than 64
 * bytes. Each process keeps its mapped stores in a map guarded by a reader-writer lock, and maps
 * each store once on first use. chunk_acquire takes a chunk off the store's free list under the
 * store's spin lock and tags it with its holders and message id. recycle_storage and clear_chunk
 * take holders away and put the chunk back on the free list once none is left.
 */
#include "ipc/shm/chunk_store.h"

#include <fmt/core.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ipc/shm/diagnostics.h"
#include "os/base/process_state.h"

namespace ipc::shm {
namespace {

// One handle per chunk size for this process. The rw lock guards map, and map_mu lets only one
// thread map a given store.
struct Stores {
  rw_lock lock;
  std::map<std::size_t, std::shared_ptr<handle>> map;
  std::mutex map_mu;  // mapping of a new store happens outside the rw lock
  // Stores a process-state reset took out of the map: still mapped, since
  // a message may still point into one.
  std::vector<std::shared_ptr<handle>> retired;
};

// Created once and never destroyed, so the reset hook can capture it. The reset moves handles into
// retired instead of dropping them, which keeps their views mapped.
Stores& stores() {
  static auto* s = [] {
    auto* made = new Stores();
    // A new process maps the stores afresh on first use.
    os::AddProcessStateReset([made] {
      made->lock.lock();
      for (auto& [size, h] : made->map) made->retired.push_back(std::move(h));
      made->map.clear();
      made->lock.unlock();
    });
    return made;
  }();
  return *s;
}

bool valid_chunk_message(std::int32_t id, std::size_t n) {
  return id >= 0 && id < static_cast<std::int32_t>(kChunkCount) && n > 64 && n <= kMaxChunkMessage;
}

std::uint8_t* chunk_base(void* store, std::size_t chunk_size, std::int32_t id) {
  return static_cast<std::uint8_t*>(store) + kStoreHeaderSize + static_cast<std::size_t>(id) * chunk_size;
}

// Takes holders away from a chunk; true when this call left it with none.
// Holders and message id form one 64-bit word (holders in the low half), so
// a chunk that meanwhile carries another message is never touched when
// only_msg is set.
bool drop_holders(chunk_head* head, std::uint32_t keep_mask, std::uint32_t remove, bool only_msg,
                  std::uint32_t msg_id) {
  // Holders and message id change together through a compare-exchange on the whole word. If
  // another message took the chunk meanwhile, the exchange fails, w is reloaded and the id test
  // runs again.
  std::atomic_ref<std::uint64_t> word(*reinterpret_cast<std::uint64_t*>(head));
  std::uint64_t w = word.load();
  std::uint32_t k = 0;
  for (;;) {
    auto holders = static_cast<std::uint32_t>(w);
    if (holders == 0) return false;
    if (only_msg && static_cast<std::uint32_t>(w >> 32) != msg_id) return false;
    // Example: holders 0b1011, keep_mask 0xFFFFFFFF and remove 0b0010 give 0b1001, so the chunk
    // stays taken and the call returns false.
    std::uint32_t n = holders & keep_mask & ~remove;
    if (word.compare_exchange_weak(w, (w & 0xFFFFFFFF00000000ull) | n)) return n == 0;
    spin_backoff(k);
  }
}

}  // namespace

void* chunk_storages(std::size_t chunk_size) {
  Stores& s = stores();
  std::shared_ptr<handle> h;
  // The fast path runs under the shared lock. A missing entry is inserted under the exclusive lock
  // as an unmapped handle, so the slow mapping never blocks lookups of other sizes.
  s.lock.lock_shared();
  auto it = s.map.find(chunk_size);
  if (it != s.map.end()) h = it->second;
  s.lock.unlock_shared();
  if (!h) {
    s.lock.lock();
    auto& slot = s.map[chunk_size];
    if (!slot) slot = std::make_shared<handle>(true);
    h = slot;
    s.lock.unlock();
  }
  // valid is tested again under map_mu, so two threads that both saw an unmapped handle map it
  // only once.
  if (!h->valid()) {
    std::lock_guard<std::mutex> lock(s.map_mu);
    if (!h->valid() &&
        !h->acquire("__CHUNK_INFO__" + std::to_string(chunk_size), store_bytes(chunk_size), true, true)) {
      diag_fail("[chunk_storages] chunk_shm.id_info_.acquire failed: chunk_size = {}", chunk_size);
      return nullptr;
    }
  }
  // The view stays mapped after return: the map holds the handle, or retired holds it after a
  // process-state reset.
  return h->get();
}

chunk_ref chunk_acquire(std::size_t n, std::uint32_t receivers, std::uint32_t msg_id) {
  if (n <= 64 || n > kMaxChunkMessage) return {};
  std::size_t s = chunk_size_of(n);
  void* store = chunk_storages(s);
  if (!store) return {};
  auto* head = static_cast<store_head*>(store);
  head->lock.lock();
  if (std::atomic_ref<std::uint8_t>(head->prepared).load() == 0) {
    // A never-used store reads zero in its first 34 bytes (links, first free, prepared). Its free
    // list is then built as 0, 1, ..., 31, 32 (none), with first_free left at 0.
    bool zero = true;
    for (std::size_t i = 0; i < 34; ++i) zero = zero && static_cast<std::uint8_t*>(store)[i] == 0;
    if (zero) {
      for (std::uint32_t i = 0; i < kChunkCount; ++i) head->next[i] = static_cast<std::uint8_t>(i + 1);
    }
    std::atomic_ref<std::uint8_t>(head->prepared).store(1);
  }
  std::int32_t id = -1;
  // Takes the head of the free list. A first_free of 32 means every chunk is taken, and the call
  // returns an empty chunk_ref.
  std::uint8_t first = head->first_free;
  if (first < kChunkCount) {
    id = first;
    head->first_free = head->next[first];
  }
  head->lock.unlock();
  if (id < 0) return {};
  auto* chunk = reinterpret_cast<chunk_head*>(chunk_base(store, s, id));
  // One 64-bit store sets the holders (low half) and the message id (high half) at once, so
  // drop_holders never sees the new id with stale holders.
  std::atomic_ref<std::uint64_t>(*reinterpret_cast<std::uint64_t*>(chunk))
      .store(static_cast<std::uint64_t>(msg_id) << 32 | receivers);
  // Data starts after the 8-byte chunk_head. For n = 100 the chunk size is 1024, so the data of
  // chunk 3 sits at 40 + 3 * 1024 + 8 = 3120.
  return {id, chunk_base(store, s, id) + 8};
}

chunk_head* chunk_header(std::int32_t id, std::size_t n) {
  if (!valid_chunk_message(id, n)) return nullptr;
  std::size_t s = chunk_size_of(n);
  void* store = chunk_storages(s);
  return store ? reinterpret_cast<chunk_head*>(chunk_base(store, s, id)) : nullptr;
}

void* find_storage(std::int32_t id, std::size_t n) {
  if (id < 0) {
    diag_fail("[find_storage] id is invalid: id = {}, size = {}", id, n);
    return nullptr;
  }
  auto* chunk = chunk_header(id, n);
  return chunk ? reinterpret_cast<std::uint8_t*>(chunk) + 8 : nullptr;
}

void release_storage(std::int32_t id, std::size_t n) {
  if (id < 0) {
    diag_fail("[release_storage] id is invalid: id = {}, size = {}", id, n);
    return;
  }
  if (!valid_chunk_message(id, n)) return;
  void* store = chunk_storages(chunk_size_of(n));
  if (!store) return;
  auto* head = static_cast<store_head*>(store);
  head->lock.lock();
  // Pushes the chunk on the front of the free list, so it is the next one handed out.
  head->next[id] = head->first_free;
  head->first_free = static_cast<std::uint8_t>(id);
  head->lock.unlock();
}

void recycle_storage(const recycle_context& ctx, std::size_t n) {
  if (ctx.id < 0) {
    diag_fail("[recycle_storage] id is invalid: id = {}, size = {}", ctx.id, n);
    return;
  }
  chunk_head* chunk = chunk_header(ctx.id, n);
  if (!chunk) return;
  // Besides ctx.own, every holder outside ctx.receivers is dropped too, and the message id is not
  // checked.
  if (drop_holders(chunk, ctx.receivers, ctx.own, false, 0)) release_storage(ctx.id, n);
}

void clear_chunk(std::int32_t id, std::size_t n, std::uint32_t msg_id, std::uint32_t unread) {
  chunk_head* chunk = chunk_header(id, n);
  if (!chunk) return;
  // Only the unread receivers leave, and only while the chunk still carries msg_id.
  if (drop_holders(chunk, 0xFFFFFFFFu, unread, true, msg_id)) release_storage(id, n);
}

}  // namespace ipc::shm
