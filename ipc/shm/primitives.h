// Building blocks of the shared-memory channel: named segments, named
// mutexes and semaphores, a condition and a waiter that work between
// processes, spin and read-write locks and the common back-off.
//
// Every shared object is a named kernel object of os/kernel/kernel.h. Names are
// UTF-8; P is "Global" for objects of a global channel and "Local" otherwise:
//   segment N              file mapping  P\__IPC_SHM__N
//   condition X            semaphore P\_cond_sem_X, mutex P\_cond_lock_X,
//                          4-byte segment _cond_shm_X (the waiter count)
//   waiter W               condition _waiter_cond_W, mutex P\_waiter_lock_W
// Global objects follow the machine's "shared by all users" rule
// (os/base/security.h); Local objects belong to the user.
//
// Failures are reported by the result and a line beginning "fail" on standard
// error; nothing throws.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "os/base/handle.h"

namespace ipc::shm {

// The kernel-object name of a channel object: P + "\" + rest.
std::wstring kernel_name(bool global, std::string_view rest);

// One pause step of a spin loop, counted by k: no pause for k 0-3, a
// processor pause for 4-15, a yield for 16-31, about 1 ms of sleep from 32
// on (k stays 32).
void spin_backoff(std::uint32_t& k);

// ---- Segments

struct shm_segment_id {
  os::HANDLE mapping = nullptr;
  void* mem = nullptr;
  std::size_t size = 0;
};

// Creates the mapping P\__IPC_SHM__name or opens the existing one (which
// keeps its creator's size; an existing one smaller than size is refused).
// A lasting segment keeps its data when no process holds it
// (os::CreateLastingFileMappingW).
shm_segment_id* acquire(std::string_view name, std::size_t size, bool global, bool lasting = false);
// Maps the segment on first use; the size becomes the mapped size (whole
// pages).
void* get_mem(shm_segment_id* id);
int release(shm_segment_id* id);

class handle {
 public:
  handle() = default;
  explicit handle(bool global) : global_(global) {}
  ~handle() { release(); }
  handle(const handle&) = delete;
  handle& operator=(const handle&) = delete;

  bool acquire(std::string_view name, std::size_t size);
  bool acquire(std::string_view name, std::size_t size, bool global, bool lasting = false);
  void* get() const { return mem_; }
  std::size_t size() const { return size_; }
  bool valid() const { return mem_ != nullptr; }
  void release();

 private:
  bool global_ = true;
  shm_segment_id* id_ = nullptr;
  void* mem_ = nullptr;
  std::size_t size_ = 0;
};

// ---- Mutex and semaphore (the name is the full kernel-object name)

class named_mutex {
 public:
  named_mutex() = default;
  ~named_mutex() { close(); }
  named_mutex(const named_mutex&) = delete;
  named_mutex& operator=(const named_mutex&) = delete;
  bool open(const std::wstring& name);
  bool valid() const { return h_ != nullptr; }
  // Waits without limit. A mutex abandoned by a dead owner is taken over.
  bool lock();
  bool unlock();
  void close();
  os::HANDLE native() const { return h_; }

 private:
  os::HANDLE h_ = nullptr;
};

class named_semaphore {
 public:
  named_semaphore() = default;
  ~named_semaphore() { close(); }
  named_semaphore(const named_semaphore&) = delete;
  named_semaphore& operator=(const named_semaphore&) = delete;
  bool open(const std::wstring& name);
  bool valid() const { return h_ != nullptr; }
  bool post(std::int32_t count);
  // WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
  os::DWORD wait(os::DWORD timeout_ms);
  void close();

 private:
  os::HANDLE h_ = nullptr;
};

// ---- Condition: a semaphore, its own lock and a shared waiter count.

class shm_condition {
 public:
  shm_condition() = default;
  ~shm_condition() { close(); }
  shm_condition(const shm_condition&) = delete;
  shm_condition& operator=(const shm_condition&) = delete;
  bool open(std::string_view name, bool global);
  bool valid() const { return sem_.valid() && lock_.valid() && count_.valid(); }
  // Releases outer, waits up to timeout_ms (0xFFFFFFFF: no limit), relocks
  // outer. True only when woken by a broadcast.
  bool wait(named_mutex& outer, os::DWORD timeout_ms);
  bool broadcast();
  void close();
  std::int32_t* count() const { return static_cast<std::int32_t*>(count_.get()); }

 private:
  named_semaphore sem_;
  named_mutex lock_;
  handle count_;
};

// ---- Waiter: a condition with a mutex of its own and a quit flag.

class waiter {
 public:
  explicit waiter(bool global = true) : global_(global) {}
  ~waiter() { close(); }
  waiter(const waiter&) = delete;
  waiter& operator=(const waiter&) = delete;
  bool open(std::string_view name);
  bool valid() const { return cond_.valid() && lock_.valid(); }
  // While the predicate holds and quit is not set, waits for a broadcast.
  // deadline_ms is a monotonic time (os::GetTickCount64) or UINT64_MAX.
  // True when the predicate turned false or quit was set; false on a
  // time-out or failure.
  bool wait_if(const std::function<bool()>& pred, std::uint64_t deadline_ms);
  bool broadcast();
  void quit();
  bool quitting() const { return quit_.load(std::memory_order_acquire); }
  void close();

 private:
  shm_condition cond_;
  named_mutex lock_;
  std::atomic<bool> quit_{false};
  bool global_;
};

// ---- Spin locks

// One 32-bit word, 0 when free. Held, it carries the holder's process id, so
// that a holder that died (kill -9) can be detected and the lock taken over.
// It may live in shared memory.
class spin_lock {
 public:
  void lock();
  void unlock();
  // The raw word (tests).
  std::uint32_t value() const;

 private:
  std::uint32_t word_ = 0;
};
static_assert(sizeof(spin_lock) == 4);

// Process-local reader/writer spin lock: bit 31 the writer, bits 0-30 the
// readers.
class rw_lock {
 public:
  void lock();
  void unlock();
  void lock_shared();
  void unlock_shared();

 private:
  std::atomic<std::uint32_t> word_{0};
};

// True when the process exists (a holder of a shared lock is alive).
bool process_alive(std::uint32_t pid);

}  // namespace ipc::shm
