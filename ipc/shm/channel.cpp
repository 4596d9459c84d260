#include "ipc/shm/channel.h"

#include <fmt/core.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "ipc/shm/diagnostics.h"
#include "os/base/process_state.h"
#include "os/base/system.h"

namespace ipc::shm {
namespace {

constexpr std::uint64_t kCounterUnit = std::uint64_t{1} << 32;
constexpr std::uint64_t kCounterMask = 0x00FFFFFF00000000ull;
constexpr std::uint64_t kEpochMask = 0xFF00000000000000ull;
constexpr std::uint64_t kEpochUnit = std::uint64_t{1} << 56;
constexpr std::uint64_t kBitsMask = 0xFFFFFFFFull;
constexpr std::uint32_t kReaping = 0x80000000u;
// A record claimed but not written for this long belongs to a writer that
// died in the middle: readers step over it.
constexpr std::uint64_t kStuckRecordMs = 5000;
// A writer that claimed a record and died before moving the commit index on
// would wedge the queue: every later writer sees that record unread, every
// reader sees it unwritten. A claim left unpublished this long is taken for
// dead; a writer moves the commit index past it, and the readers then step
// over the record as above.
constexpr std::uint64_t kDeadClaimMs = 1000;

void (*g_claim_hook)() = nullptr;

template <typename T>
std::atomic_ref<T> at(T& x) {
  return std::atomic_ref<T>(x);
}

std::uint64_t next_claim(std::uint64_t w) { return ((w & kCounterMask) + kCounterUnit) & kCounterMask; }

// The read word w once receiver bit has read the record (or given it up):
// same epoch, the next claim count, the bit cleared.
std::uint64_t without_reader(std::uint64_t w, std::uint32_t bit) {
  return (w & kEpochMask) | next_claim(w) | ((w & kBitsMask) & ~std::uint64_t{bit});
}

bool is_written(std::uint64_t c) { return (c >> 32) == 0xFFFFFFFFull; }

// The commit word says the slot is free for commit index i.
bool is_free_for(std::uint64_t c, std::uint32_t i) {
  return c == 0 || (!is_written(c) && static_cast<std::uint32_t>(c) == i && (c >> 32) <= 1);
}

// 80-byte message part of a record, read and written word by word.
struct record_image {
  std::uint64_t words[10];
};

record_image load_image(queue_record& r) {
  record_image img;
  auto* src = reinterpret_cast<std::uint64_t*>(&r);
  for (int i = 0; i < 10; ++i) img.words[i] = at(src[i]).load(std::memory_order_relaxed);
  return img;
}

void store_image(queue_record& r, const record_image& img) {
  auto* dst = reinterpret_cast<std::uint64_t*>(&r);
  for (int i = 0; i < 10; ++i) at(dst[i]).store(img.words[i], std::memory_order_relaxed);
}

struct record_fields {
  std::uint32_t sender;
  std::uint32_t msg_id;
  std::int32_t remain;
  std::uint8_t storage;
  std::uint8_t data[kRecordData];
};

record_fields fields_of(const record_image& img) {
  queue_record r;
  std::memcpy(&r, img.words, sizeof img.words);
  record_fields f;
  f.sender = r.sender;
  f.msg_id = r.msg_id;
  f.remain = r.remain;
  f.storage = r.storage;
  std::memcpy(f.data, r.data, kRecordData);
  return f;
}

std::int32_t chunk_id_of(const record_fields& f) {
  std::int32_t id;
  std::memcpy(&id, f.data, 4);
  return id;
}

// The record a writer puts into the queue.
struct outgoing {
  std::uint32_t sender;
  std::uint32_t msg_id;
  std::int32_t remain;
  bool is_chunk;
  std::int32_t chunk_id;
  const std::uint8_t* bytes;
  std::size_t length;
};

record_image image_of(const outgoing& o) {
  queue_record r{};
  r.sender = o.sender;
  r.msg_id = o.msg_id;
  r.remain = o.remain;
  r.storage = o.is_chunk ? 1 : 0;
  if (o.is_chunk) {
    std::memcpy(r.data, &o.chunk_id, 4);
  } else if (o.length) {
    std::memcpy(r.data, o.bytes, o.length);
  }
  record_image img;
  std::memcpy(img.words, &r, sizeof img.words);
  return img;
}

// The connection-id counter of a namespace, mapped on first use and kept
// for the process's life. A process-state reset maps it afresh on the next
// use; the old mapping stays, a connection may still point into it.
std::uint32_t* conn_id_counter(bool global) {
  static std::mutex mutex;
  static handle* counters[2];
  static auto* const retired = new std::vector<handle*>();
  static const bool reset_added = [] {
    os::AddProcessStateReset([] {
      std::lock_guard lock(mutex);
      for (handle*& h : counters) {
        if (h != nullptr) retired->push_back(h);
        h = nullptr;
      }
    });
    return true;
  }();
  (void)reset_added;
  int n = global ? 1 : 0;
  std::lock_guard lock(mutex);
  if (counters[n] == nullptr) {
    counters[n] = new handle(global);
    counters[n]->acquire("__CA_CONN__", 4, global);
  }
  return static_cast<std::uint32_t*>(counters[n]->get());
}

struct partial {
  std::size_t total = 0;
  std::vector<std::uint8_t> bytes;
};

}  // namespace

struct channel_conn {
  std::string name;
  bool global = true;
  std::uint32_t id = 0;
  waiter conn_waiter;
  waiter writer_waiter;
  waiter reader_waiter;
  handle acc;
  handle queue;
  handle rx;
  queue_layout* elems = nullptr;
  receiver_table* table = nullptr;
  // The receiver bit; channel_disconnect may clear it from another thread.
  std::atomic<std::uint32_t> receiver_id{0};
  std::uint32_t cursor = 0;
  std::uint32_t first_msg_id = 0;
  bool dropped = false;
  std::uint64_t stuck_since = 0;
  std::uint32_t stuck_cursor = 0;
  // Partial fragmented messages by (sender id, message id).
  std::unordered_map<std::uint64_t, partial> cache;
  // Messages dropped for a missing fragment: their later fragments are
  // skipped.
  std::deque<std::uint64_t> discarded;

  channel_conn(bool g) : global(g), conn_waiter(g), writer_waiter(g), reader_waiter(g), acc(g), queue(g), rx(g) {}
};

namespace {

std::uint32_t mask_of(channel_conn* c) { return at(c->elems->receivers).load(); }

// Frees a record's chunk for the receivers that never took the record.
void clear_overwritten(const record_fields& old, std::uint64_t old_read, std::uint64_t old_commit) {
  if (old.storage != 1 || !is_written(old_commit)) return;
  std::int64_t size = 64 + static_cast<std::int64_t>(old.remain);
  if (size <= 0) {
    diag_fail("[clear_message] invalid msg size: {}", size);
    return;
  }
  auto unread = static_cast<std::uint32_t>(old_read & kBitsMask);
  if (unread) clear_chunk(chunk_id_of(old), static_cast<std::size_t>(size), old.msg_id, unread);
}

// Clears bit from the read word of every record, as a reader that will
// never read them; the last reader of a record frees it.
void scrub_bit(queue_layout* q, std::uint32_t bit) {
  for (auto& r : q->records) {
    std::uint64_t w = at(r.read).load();
    std::uint32_t k = 0;
    while (w & bit) {
      std::uint64_t n = without_reader(w, bit);
      std::uint64_t c = at(r.commit).load(std::memory_order_acquire);
      record_fields f = fields_of(load_image(r));
      if (at(r.read).compare_exchange_weak(w, n)) {
        // A chunk this receiver never took is no longer held for it.
        if (is_written(c)) clear_overwritten(f, w & bit, c);
        if ((n & kBitsMask) == 0) {
          std::uint64_t cw = at(r.commit).load();
          if (is_written(cw)) at(r.commit).compare_exchange_strong(cw, ~cw + 256);
        }
        break;
      }
      spin_backoff(k);
    }
  }
}

void clear_mask_bits(std::uint32_t& mask, std::uint32_t bits) { at(mask).fetch_and(~bits); }

// Gives receiver bit b back: out of the mask, out of every record, then free
// for a new receiver.
void leave_slot(channel_conn* c, std::uint32_t bit) {
  receiver_table* t = c->table;
  if (t) at(t->dropped).fetch_or(bit);
  clear_mask_bits(c->elems->receivers, bit);
  scrub_bit(c->elems, bit);
  if (t) {
    int b = __builtin_ctz(bit);
    at(t->slots[b].conn_id).store(0);
    at(t->slots[b].pid).store(0);
    at(t->dropped).fetch_and(~bit);
  }
}

// Clears away receivers whose process has died.
void reap_dead(channel_conn* c) {
  receiver_table* t = c->table;
  if (!t || !c->elems) return;
  std::uint32_t bits = mask_of(c) | at(t->dropped).load();
  while (bits) {
    int b = __builtin_ctz(bits);
    bits &= bits - 1;
    std::uint32_t pid = at(t->slots[b].pid).load();
    if (pid == 0) continue;
    std::uint32_t owner = pid & ~kReaping;
    if (process_alive(owner)) continue;
    // One reaper per slot: the one that marks it.
    std::uint32_t mark = kReaping | os::GetCurrentProcessId();
    if (!at(t->slots[b].pid).compare_exchange_strong(pid, mark)) continue;
    leave_slot(c, 1u << b);
  }
}

// Our bit is gone from the mask, or waits in the dropped set: a forced
// write removed us. Give the bit back and remember to tell the caller.
bool check_dropped(channel_conn* c) {
  std::uint32_t bit = c->receiver_id.load();
  if (!bit || !c->elems) return false;
  bool in_mask = (mask_of(c) & bit) != 0;
  bool marked = c->table && (at(c->table->dropped).load() & bit) != 0;
  if (in_mask && !marked) return false;
  // Whoever clears the id gives the bit back, once.
  if (c->receiver_id.compare_exchange_strong(bit, 0)) {
    leave_slot(c, bit);
    c->dropped = true;
  }
  c->cache.clear();
  return true;
}

enum class push_result { pushed, full, no_receivers };

// Writes a claimed record and publishes it. False when the claim is void: a
// writer took this one for dead and moved the commit index past it.
bool write_claimed(queue_layout* q, std::uint32_t i, std::uint64_t old_read, const outgoing& o,
                   std::uint32_t receivers) {
  queue_record& r = q->records[i % kQueueRecords];
  if (g_claim_hook) g_claim_hook();
  std::uint32_t expect = i;
  if (!at(q->commit_index).compare_exchange_strong(expect, i + 1)) return false;
  std::uint64_t old_commit = at(r.commit).load();
  clear_overwritten(fields_of(load_image(r)), old_read, old_commit);
  if (o.is_chunk) {
    // The chunk is held by exactly the receivers that must read the record.
    if (chunk_head* h = chunk_header(o.chunk_id, static_cast<std::size_t>(64 + o.remain))) {
      at(*reinterpret_cast<std::uint64_t*>(h)).store(static_cast<std::uint64_t>(o.msg_id) << 32 | receivers);
    }
  }
  store_image(r, image_of(o));
  at(r.commit).store(~static_cast<std::uint64_t>(i), std::memory_order_release);
  return true;
}

// Record r at commit index i holds a claim for i that was never published:
// receiver bits set while the commit word still says "free for i".
bool unpublished_claim(std::uint64_t w, std::uint64_t c, std::uint32_t i) {
  return (w & kBitsMask) != 0 && is_free_for(c, i);
}

// Waits up to kDeadClaimMs for the claim on r (read word w) to be published;
// when nothing moves, its writer is gone and the commit index is moved past
// it. True when the queue has moved on either way.
bool step_over_dead_claim(queue_layout* q, queue_record& r, std::uint32_t i, std::uint64_t w) {
  const std::uint64_t start = os::GetTickCount64();
  std::uint32_t k = 0;
  while (os::GetTickCount64() - start < kDeadClaimMs) {
    if (at(q->commit_index).load() != i || at(r.read).load() != w) return true;
    spin_backoff(k);
  }
  std::uint32_t expect = i;
  if (at(q->commit_index).compare_exchange_strong(expect, i + 1)) {
    diag_fail("fail: record {} was claimed by a writer that is gone; the queue steps over it", i);
  }
  return true;
}

push_result queue_push(queue_layout* q, const outgoing& o) {
  std::uint64_t epoch = at(q->epoch).load();
  std::uint32_t k = 0;
  for (;;) {
    std::uint32_t receivers = at(q->receivers).load();
    if (receivers == 0) return push_result::no_receivers;
    std::uint32_t i = at(q->commit_index).load();
    queue_record& r = q->records[i % kQueueRecords];
    std::uint64_t w = at(r.read).load();
    bool busy = false;
    if ((w & kBitsMask) & receivers) {
      // A present receiver has not read it, whatever epoch claimed it.
      busy = true;
    } else if ((w & kBitsMask) == 0) {
      std::uint64_t c = at(r.commit).load();
      if (is_written(c) && static_cast<std::uint32_t>(~c) == i - kQueueRecords) {
        // Read by all; its last reader has not marked it yet: do it for it.
        at(r.commit).compare_exchange_strong(c, ~c + 256);
      } else if (!is_written(c) && (c >> 32) <= 1 && static_cast<std::uint32_t>(c) + kQueueRecords == i) {
        // Claimed one round ago and never written, and every reader has
        // stepped over it: free.
      } else if (!is_free_for(c, i)) {
        busy = true;
      }
    }
    if (busy) {
      // Another writer may just have claimed it and not yet moved the
      // commit index on: look again before calling the queue full.
      bool moved = false;
      for (std::uint32_t s = 0; s < 20 && !moved; ++s) {
        std::uint32_t kk = 4;
        spin_backoff(kk);
        moved = at(q->commit_index).load() != i;
      }
      if (!moved) {
        if (unpublished_claim(w, at(r.commit).load(), i) && step_over_dead_claim(q, r, i, w)) continue;
        return push_result::full;
      }
      continue;
    }
    std::uint64_t claim = (epoch & kEpochMask) | next_claim(w) | receivers;
    if (at(r.read).compare_exchange_strong(w, claim)) {
      std::uint64_t e = epoch;
      if (at(q->epoch).compare_exchange_strong(e, epoch)) {
        if (write_claimed(q, i, w, o, receivers)) return push_result::pushed;
        continue;
      }
      // A forced write voided the claim: give the record back as it was, so
      // that its bits are not taken for unread data.
      std::uint64_t mine = claim;
      at(r.read).compare_exchange_strong(mine, w);
      epoch = e;
    }
    spin_backoff(k);
  }
}

bool force_push(channel_conn* c, const outgoing& o) {
  queue_layout* q = c->elems;
  std::uint64_t epoch = at(q->epoch).fetch_add(kEpochUnit) + kEpochUnit;
  std::uint32_t k = 0;
  for (;;) {
    std::uint32_t receivers = at(q->receivers).load();
    if (receivers == 0) return false;
    std::uint32_t i = at(q->commit_index).load();
    queue_record& r = q->records[i % kQueueRecords];
    std::uint64_t w = at(r.read).load();
    auto behind = static_cast<std::uint32_t>(w & kBitsMask);
    if (receivers & behind) {
      diag_notice("force_push: k = {}, cc = {}, rem_cc = {}", k, receivers, behind);
      std::uint32_t dropped = receivers & behind;
      // Marked first, so that the bits are not handed out again before the
      // dropped receivers have noticed.
      if (c->table) at(c->table->dropped).fetch_or(dropped);
      clear_mask_bits(q->receivers, dropped);
      receivers = at(q->receivers).load();
      if (receivers == 0) return false;
    }
    std::uint64_t claim = (epoch & kEpochMask) | next_claim(w) | receivers;
    if (at(r.read).compare_exchange_strong(w, claim)) {
      if (at(q->epoch).load() == epoch) {
        if (write_claimed(q, i, w, o, receivers)) return true;
        continue;
      }
      std::uint64_t mine = claim;
      at(r.read).compare_exchange_strong(mine, w);
      if (queue_push(q, o) == push_result::pushed) return true;
      epoch = at(q->epoch).fetch_add(kEpochUnit) + kEpochUnit;
    }
    spin_backoff(k);
  }
}

// Right after a registration: records claimed with our bit before our
// cursor (by a writer that read the receiver mask while the bit still
// belonged to an earlier holder, or while we registered) will never be read
// by us, so mark them read. Claims at or after the cursor are ours; they can
// only sit at the positions from the cursor to the commit index read after
// the scan, which are left alone.
void clear_stale_bits(channel_conn* c) {
  queue_layout* q = c->elems;
  const std::uint32_t bit = c->receiver_id.load();
  struct candidate {
    std::uint32_t slot;
    std::uint64_t w;
    std::uint64_t cmt;
    record_fields f;
  };
  std::vector<candidate> found;
  for (std::uint32_t s = 0; s < kQueueRecords; ++s) {
    queue_record& r = q->records[s];
    std::uint64_t cmt = at(r.commit).load(std::memory_order_acquire);
    std::uint64_t w = at(r.read).load();
    if (w & bit) found.push_back({s, w, cmt, fields_of(load_image(r))});
  }
  std::uint32_t end = at(q->commit_index).load();
  std::uint32_t span = end - c->cursor;
  for (const candidate& x : found) {
    if (((x.slot - c->cursor) % kQueueRecords) <= span || span >= kQueueRecords) continue;
    queue_record& r = q->records[x.slot];
    std::uint64_t w = x.w;
    std::uint64_t n = without_reader(w, bit);
    if (!at(r.read).compare_exchange_strong(w, n)) continue;
    if (is_written(x.cmt)) {
      clear_overwritten(x.f, bit, x.cmt);
      std::uint64_t cmt = x.cmt;
      if ((n & kBitsMask) == 0) at(r.commit).compare_exchange_strong(cmt, ~cmt + 256);
    }
  }
}

enum class pop_result { popped, nothing, lost };

pop_result queue_pop(channel_conn* c, record_fields* out) {
  queue_layout* q = c->elems;
  queue_record& r = q->records[c->cursor % kQueueRecords];
  std::uint64_t cmt = at(r.commit).load(std::memory_order_acquire);
  if (cmt != ~static_cast<std::uint64_t>(c->cursor)) {
    // A record claimed long ago and never written: its writer died.
    std::uint32_t ci = at(q->commit_index).load();
    if (static_cast<std::int32_t>(ci - c->cursor) > 0) {
      std::uint64_t now = os::GetTickCount64();
      if (c->stuck_since == 0 || c->stuck_cursor != c->cursor) {
        c->stuck_since = now;
        c->stuck_cursor = c->cursor;
      } else if (now - c->stuck_since >= kStuckRecordMs) {
        c->stuck_since = 0;
        ++c->cursor;
        std::uint64_t w = at(r.read).load();
        std::uint32_t k = 0;
        while (w & c->receiver_id) {
          std::uint64_t n = without_reader(w, c->receiver_id);
          if (at(r.read).compare_exchange_weak(w, n)) {
            // The last one to step over it frees the slot for its next round.
            std::uint64_t expect = cmt;
            if ((n & kBitsMask) == 0)
              at(r.commit).compare_exchange_strong(expect, static_cast<std::uint64_t>(c->cursor) + 255);
            break;
          }
          spin_backoff(k);
        }
        return pop_result::lost;
      }
    }
    return pop_result::nothing;
  }
  c->stuck_since = 0;
  record_image img = load_image(r);
  ++c->cursor;
  // The copy counts only if the record is still ours: any writer that took
  // it over meanwhile has removed our bit from its read word.
  std::uint64_t w = at(r.read).load();
  std::uint32_t k = 0;
  for (;;) {
    if (!(w & c->receiver_id)) return pop_result::lost;
    std::uint64_t n = without_reader(w, c->receiver_id);
    if (at(r.read).compare_exchange_weak(w, n, std::memory_order_acq_rel)) {
      if ((n & kBitsMask) == 0) {
        std::uint64_t expect = cmt;
        at(r.commit).compare_exchange_strong(expect, static_cast<std::uint64_t>(c->cursor) + 255);
      }
      *out = fields_of(img);
      return pop_result::popped;
    }
    spin_backoff(k);
  }
}

bool send_fragment(std::uint64_t timeout_ms, std::uint64_t deadline, channel_conn* c, const outgoing& o) {
  queue_layout* q = c->elems;
  bool forced = timeout_ms == 0;
  if (!forced) {
    push_result res = queue_push(q, o);
    for (int n = 0; res == push_result::full && n < 32; ++n) {
      std::this_thread::yield();
      res = queue_push(q, o);
    }
    if (res == push_result::no_receivers) return false;
    if (res == push_result::full) {
      reap_dead(c);
      bool pushed = false;
      bool gone = false;
      bool ok = c->writer_waiter.wait_if(
          [&] {
            push_result r = queue_push(q, o);
            pushed = r == push_result::pushed;
            gone = r == push_result::no_receivers;
            return !pushed && !gone;
          },
          deadline);
      if (gone) return false;
      if (ok && !pushed) return false;  // told to quit: the fragment was not sent
      forced = !ok;
    }
  } else {
    push_result res = queue_push(q, o);
    if (res == push_result::no_receivers) return false;
    if (res == push_result::full) {
      reap_dead(c);
      res = queue_push(q, o);
      if (res == push_result::no_receivers) return false;
    }
    forced = res == push_result::full;
  }
  if (forced) {
    diag_notice("force_push: msg_id = {}, remain = {}, size = {}", o.msg_id, o.remain, o.length);
    if (!force_push(c, o)) return false;
  }
  c->reader_waiter.broadcast();
  return true;
}

}  // namespace

// ---- msg_buffer

msg_buffer& msg_buffer::operator=(msg_buffer&& other) noexcept {
  if (this != &other) {
    release();
    bytes_ = std::move(other.bytes_);
    chunk_ = other.chunk_;
    ctx_ = other.ctx_;
    size_ = other.size_;
    data_ = chunk_ ? other.data_ : (bytes_.empty() ? nullptr : bytes_.data());
    other.data_ = nullptr;
    other.size_ = 0;
    other.chunk_ = false;
    other.bytes_.clear();
  }
  return *this;
}

void msg_buffer::release() {
  if (chunk_ && data_) recycle_storage(ctx_, size_);
  chunk_ = false;
  data_ = nullptr;
  size_ = 0;
  bytes_.clear();
  bytes_.shrink_to_fit();
}

msg_buffer msg_buffer::owned(std::vector<std::uint8_t> bytes) {
  msg_buffer b;
  b.bytes_ = std::move(bytes);
  b.size_ = b.bytes_.size();
  b.data_ = b.bytes_.empty() ? nullptr : b.bytes_.data();
  return b;
}

msg_buffer msg_buffer::in_chunk(const void* data, std::size_t size, recycle_context ctx) {
  msg_buffer b;
  b.data_ = data;
  b.size_ = size;
  b.chunk_ = true;
  b.ctx_ = ctx;
  return b;
}

// ---- channel

channel_conn* channel_open(std::string_view name, bool global) {
  auto* c = new channel_conn(global);
  c->name = name;
  if (std::uint32_t* counter = conn_id_counter(global)) {
    c->id = at(*counter).fetch_add(1);
  } else {
    // No counter: a random id, so that connections still tell each other
    // apart.
    os::RandomBytes(&c->id, sizeof c->id);
  }
  std::string n(name);
  c->conn_waiter.open("__CC_CONN__" + n);
  c->writer_waiter.open("__WT_CONN__" + n);
  c->reader_waiter.open("__RD_CONN__" + n);
  c->acc.acquire("__AC_CONN__" + n, 4, global);
  if (c->queue.acquire("__QU_CONN__64__8__" + n, kQueueBytes, global)) {
    auto* q = static_cast<queue_layout*>(c->queue.get());
    if (at(q->constructed).load() == 0) {
      q->head_lock.lock();
      if (at(q->constructed).load() == 0) {
        at(q->receivers).store(0);
        at(q->constructed).store(1);
      }
      q->head_lock.unlock();  // the head lock word back to 0
    }
    c->elems = q;
  }
  if (c->rx.acquire("__RX_CONN__" + n, sizeof(receiver_table), global)) {
    c->table = static_cast<receiver_table*>(c->rx.get());
  }
  return c;
}

bool channel_reconnect(channel_conn* c, bool as_receiver) {
  if (!c) return false;
  if (!as_receiver) {
    if (c->receiver_id) channel_disconnect(c);
    return c->elems != nullptr;
  }
  if (!c->elems) return false;
  c->dropped = false;
  if (!c->receiver_id) {
    c->cache.clear();
    queue_layout* q = c->elems;
    reap_dead(c);
    std::uint32_t bit = 0;
    std::uint32_t k = 0;
    for (;;) {
      std::uint32_t m = at(q->receivers).load();
      std::uint32_t held = m | (c->table ? at(c->table->dropped).load() : 0);
      if (held == 0xFFFFFFFFu) break;
      bit = ~held & (held + 1);
      if (at(q->receivers).compare_exchange_weak(m, m | bit)) break;
      bit = 0;
      spin_backoff(k);
    }
    if (!bit) return false;
    std::uint32_t cursor = at(q->commit_index).load();
    if (c->table) {
      int b = __builtin_ctz(bit);
      at(c->table->slots[b].conn_id).store(c->id);
      at(c->table->slots[b].pid).store(os::GetCurrentProcessId());
    }
    c->receiver_id = bit;
    c->cursor = cursor;
    clear_stale_bits(c);
    c->first_msg_id = c->acc.valid() ? at(*static_cast<std::uint32_t*>(c->acc.get())).load() : 0;
    c->stuck_since = 0;
  }
  c->conn_waiter.broadcast();
  return true;
}

bool send(std::uint64_t timeout_ms, channel_conn* c, const void* data, std::size_t size) {
  if (!data || size == 0 || size > kMaxMessage) {
    diag_fail("fail: send({}, {})", data, size);
    return false;
  }
  if (!c) {
    diag_fail("fail: send, queue_of(h) == nullptr");
    return false;
  }
  if (!c->elems) {
    diag_fail("fail: send, queue_of(h)->elems() == nullptr");
    return false;
  }
  std::uint32_t receivers = mask_of(c);
  if (receivers == 0) {
    note_no_receiver(c->name, c->global);
    return false;
  }
  note_receivers(c->name, c->global);
  if (!c->acc.valid()) {
    diag_fail("fail: send, info_of(h)->acc() == nullptr");
    return false;
  }
  // A time-out of 0 does not wait for room and needs no deadline.
  std::uint64_t deadline = timeout_ms == 0               ? 0
                           : timeout_ms >= 0xFFFFFFFFull ? UINT64_MAX
                                                         : os::GetTickCount64() + timeout_ms;
  std::uint32_t msg_id = at(*static_cast<std::uint32_t*>(c->acc.get())).fetch_add(1);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  auto sz = static_cast<std::int64_t>(size);

  if (size > kRecordData) {
    chunk_ref chunk = chunk_acquire(size, receivers, msg_id);
    if (chunk.data) {
      std::memcpy(chunk.data, data, size);
      outgoing o{c->id, msg_id, static_cast<std::int32_t>(sz - 64), true, chunk.id, nullptr, 0};
      if (send_fragment(timeout_ms, deadline, c, o)) return true;
      // Not announced: nobody holds it.
      if (chunk_head* h = chunk_header(chunk.id, size)) {
        at(*reinterpret_cast<std::uint64_t*>(h)).store(0);
        release_storage(chunk.id, size);
      }
      return false;
    }
  }
  std::size_t whole = size / kRecordData;
  for (std::size_t i = 0; i < whole; ++i) {
    outgoing o{c->id,          msg_id, static_cast<std::int32_t>(sz - 64 * static_cast<std::int64_t>(i) - 64), false, 0,
               bytes + 64 * i, 64};
    if (!send_fragment(timeout_ms, deadline, c, o)) return false;
  }
  std::size_t rest = size - 64 * whole;
  if (rest > 0) {
    outgoing o{c->id, msg_id, static_cast<std::int32_t>(rest) - 64, false, 0, bytes + 64 * whole, rest};
    return send_fragment(timeout_ms, deadline, c, o);
  }
  return true;
}

namespace {

// Receive, first phase: waits up to the deadline for the next record of
// this receiver. popped or lost; nothing on a time-out, an interrupt, or
// when a forced write dropped this receiver.
pop_result next_record(channel_conn* c, std::uint64_t timeout_ms, std::uint64_t deadline, record_fields* rec) {
  if (check_dropped(c)) return pop_result::nothing;
  pop_result res = queue_pop(c, rec);
  if (res != pop_result::nothing || timeout_ms == 0) return res;
  for (int n = 0; n < 32 && res == pop_result::nothing; ++n) {
    std::this_thread::yield();
    res = queue_pop(c, rec);
  }
  while (res == pop_result::nothing) {
    if (c->reader_waiter.quitting()) return res;
    std::uint64_t now = os::GetTickCount64();
    if (now >= deadline) return res;
    // Waits in slices, to notice a drop or a stuck record on the way.
    std::uint64_t slice = std::min<std::uint64_t>(deadline, now + 250);
    c->reader_waiter.wait_if(
        [&] {
          res = queue_pop(c, rec);
          return res == pop_result::nothing && !c->dropped;
        },
        slice);
    if (c->reader_waiter.quitting() && res == pop_result::nothing) return res;
    if (res == pop_result::nothing && check_dropped(c)) return res;
  }
  return res;
}

enum class verdict { take, skip, fail };

// Second phase: whether a record is one this receiver takes, with the size
// of its message.
verdict judge_record(channel_conn* c, const record_fields& rec, std::int64_t* size) {
  if (c->acc.valid() && rec.sender == c->id) return verdict::skip;  // our own message
  *size = 64 + static_cast<std::int64_t>(rec.remain);
  if (*size <= 0) {
    diag_fail("fail: recv, r_size = {}", *size);
    return verdict::fail;
  }
  if (*size > static_cast<std::int64_t>(kMaxMessage)) return verdict::skip;
  // A registration receives the messages whose ids were taken after it:
  // those are exactly the ones all of whose records carry its bit. An
  // older one may have lost its first records to the time before.
  if (static_cast<std::int32_t>(rec.msg_id - c->first_msg_id) < 0) return verdict::skip;
  return verdict::take;
}

// Third phase for a large message: the chunk the record announces, read in
// place; empty when the chunk no longer carries it for this receiver.
msg_buffer take_chunk(channel_conn* c, const record_fields& rec, std::int64_t size) {
  std::int32_t id = chunk_id_of(rec);
  chunk_head* head = chunk_header(id, static_cast<std::size_t>(size));
  std::uint64_t word = head ? at(*reinterpret_cast<std::uint64_t*>(head)).load(std::memory_order_acquire) : 0;
  // The chunk must still carry this message and count us as a holder.
  if (!head || static_cast<std::uint32_t>(word >> 32) != rec.msg_id || !(word & c->receiver_id)) {
    diag_notice("fail: shm::handle for large message. msg_id: {}, buf_id: {}, size: {}", rec.msg_id, id, size);
    return {};
  }
  std::uint32_t keep = mask_of(c) | (c->table ? at(c->table->dropped).load() : 0);
  return msg_buffer::in_chunk(reinterpret_cast<std::uint8_t*>(head) + 8, static_cast<std::size_t>(size),
                              recycle_context{id, keep, c->receiver_id});
}

// Drops partial messages far (in message ids) from the one arriving, once
// there are many of them.
void trim_partials(channel_conn* c, std::uint32_t arriving) {
  if (c->cache.size() <= 1024) return;
  for (auto e = c->cache.begin(); e != c->cache.end();) {
    std::uint32_t id = static_cast<std::uint32_t>(e->first);
    std::uint32_t d = id - arriving;
    std::uint32_t d2 = arriving - id;
    e = std::min(d, d2) > 8192 ? c->cache.erase(e) : std::next(e);
  }
}

// Third phase for a message in records: adds the record to its message;
// the message once it is whole, else empty.
msg_buffer join_fragment(channel_conn* c, const record_fields& rec, std::int64_t size) {
  std::uint64_t key = static_cast<std::uint64_t>(rec.sender) << 32 | rec.msg_id;
  auto it = c->cache.find(key);
  if (it == c->cache.end()) {
    if (std::find(c->discarded.begin(), c->discarded.end(), key) != c->discarded.end()) return {};
    if (size <= 64) return msg_buffer::owned(std::vector<std::uint8_t>(rec.data, rec.data + size));
    trim_partials(c, rec.msg_id);
    partial p;
    p.total = static_cast<std::size_t>(size);
    p.bytes.reserve(std::min<std::size_t>(p.total, 64 * 1024));
    p.bytes.assign(rec.data, rec.data + 64);
    c->cache.emplace(key, std::move(p));
    return {};
  }
  partial& p = it->second;
  std::int64_t expected = static_cast<std::int64_t>(p.total) - static_cast<std::int64_t>(p.bytes.size()) - 64;
  if (rec.remain != expected) {
    // A fragment is missing: the message is lost, never delivered torn.
    c->cache.erase(it);
    c->discarded.push_back(key);
    if (c->discarded.size() > 64) c->discarded.pop_front();
    return {};
  }
  std::size_t take = std::min<std::size_t>(64, p.total - p.bytes.size());
  p.bytes.insert(p.bytes.end(), rec.data, rec.data + take);
  if (rec.remain > 0) return {};
  msg_buffer out = msg_buffer::owned(std::move(p.bytes));
  c->cache.erase(it);
  return out;
}

}  // namespace

msg_buffer recv(channel_conn* c, std::uint64_t timeout_ms) {
  if (!c || !c->elems) {
    diag_fail("fail: recv, queue_of(h) == nullptr");
    return {};
  }
  if (!c->receiver_id) {
    c->cache.clear();
    return {};
  }
  std::uint64_t deadline = timeout_ms >= 0xFFFFFFFFull ? UINT64_MAX : os::GetTickCount64() + timeout_ms;
  for (;;) {
    record_fields rec;
    pop_result res = next_record(c, timeout_ms, deadline, &rec);
    if (res == pop_result::nothing) return {};
    c->writer_waiter.broadcast();
    if (res == pop_result::lost) continue;
    std::int64_t size = 0;
    verdict v = judge_record(c, rec, &size);
    if (v == verdict::fail) return {};
    if (v == verdict::skip) continue;
    msg_buffer message = rec.storage == 1 ? take_chunk(c, rec, size) : join_fragment(c, rec, size);
    if (!message.empty()) return message;
  }
}

void recv_interrupt(channel_conn* c) {
  if (c) c->reader_waiter.quit();
}

void channel_disconnect(channel_conn* c) {
  if (!c) return;
  std::uint32_t bit = c->elems ? c->receiver_id.exchange(0) : 0;
  // Still ours unless a forced write took it; either way give it back.
  if (bit) leave_slot(c, bit);
  c->conn_waiter.quit();
  c->writer_waiter.quit();
  c->reader_waiter.quit();
  // The partial messages go with the next receive on the receiving thread.
}

void channel_close(channel_conn* c) {
  if (!c) return;
  channel_disconnect(c);
  c->queue.release();
  c->rx.release();
  c->acc.release();
  c->reader_waiter.close();
  c->writer_waiter.close();
  c->conn_waiter.close();
  delete c;
}

void set_claim_hook_for_tests(void (*hook)()) { g_claim_hook = hook; }

bool channel_dropped(const channel_conn* c) { return c && c->dropped; }
std::uint32_t channel_conn_id(const channel_conn* c) { return c ? c->id : 0; }
std::uint32_t channel_receiver_id(const channel_conn* c) { return c ? c->receiver_id.load() : 0; }
queue_layout* channel_queue(const channel_conn* c) { return c ? c->elems : nullptr; }

}  // namespace ipc::shm
