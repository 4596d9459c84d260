/*
 * Wraps the kernel's named objects for the shared-memory layer: file mappings (shm_segment_id,
 * handle), named mutexes and semaphores, and a cross-process condition built from a semaphore, a
 * mutex and a shared waiter count. A waiter pairs that condition with its own mutex to wait for a
 * predicate until a deadline. Spin locks on words in shared memory record the holding process id,
 * so a lock left by a dead process can be taken over. An in-process reader-writer lock completes
 * the set. Most failures are reported through diag_fail and returned as false, null or a wait
 * code.
 */
#include "ipc/shm/primitives.h"

#include <fmt/core.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "ipc/shm/diagnostics.h"
#include "os/base/system.h"
#include "os/base/text.h"
#include "os/kernel/kernel.h"
#include "os/kernel/process.h"
#include "os/probes/probes.h"

namespace ipc::shm {

std::wstring kernel_name(bool global, std::string_view rest) {
  std::string name = global ? "Global\\" : "Local\\";
  name.append(rest);
  return os::Utf8ToWide(name);
}

// Backs off by attempt count k: 4 bare retries, 12 with a CPU pause and 16 with a thread yield.
// From k = 32 on it sleeps 1 ms each time, and k stops growing.
void spin_backoff(std::uint32_t& k) {
  if (k < 4) {
    ++k;
  } else if (k < 16) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    ++k;
  } else if (k < 32) {
    std::this_thread::yield();
    ++k;
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The own process counts as alive without a kernel call. Another process is alive when it can be
// opened and a zero-time wait on it times out, since an exited process is signaled.
bool process_alive(std::uint32_t pid) {
  if (pid == 0) return false;
  if (pid == os::GetCurrentProcessId()) return true;
  // A zombie (killed, not yet reaped by its parent) cannot be opened: it
  // holds nothing any more.
  os::ScopedHandle process(os::OpenProcess(os::SYNCHRONIZE, false, pid));
  return process && os::WaitForSingleObject(process.get(), 0) == os::WAIT_TIMEOUT;
}

// ---- Segments

shm_segment_id* acquire(std::string_view name, std::size_t size, bool global, bool lasting) {
  if (name.empty()) {
    diag_fail("fail acquire: name is empty");
    return nullptr;
  }
  // Every segment name gets the __IPC_SHM__ prefix after the namespace prefix, so "x" in the
  // global namespace becomes Global\__IPC_SHM__x.
  std::wstring kname = kernel_name(global, std::string("__IPC_SHM__").append(name));
  os::HANDLE h = lasting ? os::CreateLastingFileMappingW(size, kname) : os::CreateFileMappingW(size, kname);
  if (!h) {
    diag_fail("fail CreateFileMapping/OpenFileMapping[{}]: {}", os::LastError(), name);
    return nullptr;
  }
  // Whether created or opened, the mapping must hold at least size bytes. A smaller one is closed
  // and refused.
  if (os::GetFileMappingSize(h) < size) {
    // An existing segment too small for what it is asked to hold.
    diag_fail("fail CreateFileMapping/OpenFileMapping[{}]: {}", os::ERROR_INVALID_DATA, name);
    os::CloseHandle(h);
    return nullptr;
  }
  // The caller owns the returned id and hands it to release. mem stays null until get_mem maps it.
  return new shm_segment_id{h, nullptr, size};
}

void* get_mem(shm_segment_id* id) {
  if (!id) {
    diag_fail("fail get_mem: invalid id (null)");
    return nullptr;
  }
  if (id->mem) return id->mem;
  if (!id->mapping) {
    diag_fail("fail to_mem: invalid id (h = null)");
    return nullptr;
  }
  void* mem = os::MapViewOfFile(id->mapping);
  if (!mem) {
    diag_fail("fail MapViewOfFile[{}]", os::LastError());
    return nullptr;
  }
  std::uint64_t size = os::GetFileMappingSize(id->mapping);
  os::SYSTEM_INFO info;
  os::GetSystemInfo(&info);
  std::uint64_t page = info.dwPageSize != 0 ? info.dwPageSize : 4096;
  // size becomes the mapping size rounded up to whole pages. A 0x6100-byte queue with 4096-byte
  // pages gives 0x7000.
  id->size = static_cast<std::size_t>((size + page - 1) / page * page);
  id->mem = mem;
  return mem;
}

int release(shm_segment_id* id) {
  if (!id) {
    diag_fail("fail release: invalid id (null)");
    return -1;
  }
  // Returns 0 even when the view or handle was missing; only a null id gives -1. Any non-null id
  // is deleted.
  if (id->mem && id->size) {
    os::UnmapViewOfFile(id->mem);
  } else {
    diag_fail("fail release: invalid id (mem = {}, size = {})", id->mem, id->size);
  }
  if (id->mapping) {
    os::CloseHandle(id->mapping);
  } else {
    diag_fail("fail release: invalid id (h = null)");
  }
  delete id;
  return 0;
}

bool handle::acquire(std::string_view name, std::size_t size) { return acquire(name, size, global_); }

bool handle::acquire(std::string_view name, std::size_t size, bool global, bool lasting) {
  // Any earlier segment is released first, so a handle holds at most one. When mapping fails, id_
  // stays set and size_ is 0, and a later release frees it.
  release();
  global_ = global;
  id_ = shm::acquire(name, size, global, lasting);
  if (!id_) return false;
  mem_ = get_mem(id_);
  size_ = mem_ ? id_->size : 0;
  return mem_ != nullptr;
}

void handle::release() {
  if (id_) shm::release(id_);
  id_ = nullptr;
  mem_ = nullptr;
  size_ = 0;
}

// ---- Mutex and semaphore

bool named_mutex::open(const std::wstring& name) {
  close();
  h_ = os::CreateMutexW(false, name);
  if (!h_) {
    diag_fail("fail CreateMutex[{}]: {}", os::LastError(), os::WideToUtf8(name));
    return false;
  }
  return true;
}

bool named_mutex::lock() {
  if (!h_) return false;
  for (;;) {
    os::DWORD r = os::WaitForSingleObject(h_, os::INFINITE);
    if (r == os::WAIT_OBJECT_0) return true;
    // The ownership an abandoned wait grants is given back at once and the wait is repeated, so
    // callers only see an ordinary acquisition.
    if (r == os::WAIT_ABANDONED) {
      // The previous owner died holding it; we own it now.
      diag_notice("fail WaitForSingleObject[{}]: WAIT_ABANDONED, try again.", os::LastError());
      if (!os::ReleaseMutex(h_)) {
        diag_fail("fail ReleaseMutex[{}]", os::LastError());
        return false;
      }
      continue;
    }
    if (r == os::WAIT_TIMEOUT) return false;
    diag_fail("fail WaitForSingleObject[{}]: 0x{:08X}", os::LastError(), r);
    return false;
  }
}

bool named_mutex::unlock() {
  if (!h_ || !os::ReleaseMutex(h_)) {
    diag_fail("fail ReleaseMutex[{}]", os::LastError());
    return false;
  }
  return true;
}

void named_mutex::close() {
  if (h_) os::CloseHandle(h_);
  h_ = nullptr;
}

bool named_semaphore::open(const std::wstring& name) {
  close();
  // Starts with no permits. Each post adds that many, up to 0x7fffffff.
  h_ = os::CreateSemaphoreW(0, 0x7fffffff, name);
  if (!h_) {
    diag_fail("fail CreateSemaphore[{}]: {}", os::LastError(), os::WideToUtf8(name));
    return false;
  }
  return true;
}

bool named_semaphore::post(std::int32_t count) {
  if (!h_ || !os::ReleaseSemaphore(h_, count, nullptr)) {
    diag_fail("fail ReleaseSemaphore[{}]", os::LastError());
    return false;
  }
  return true;
}

os::DWORD named_semaphore::wait(os::DWORD timeout_ms) {
  if (!h_) return os::WAIT_FAILED;
  return os::WaitForSingleObject(h_, timeout_ms);
}

void named_semaphore::close() {
  if (h_) os::CloseHandle(h_);
  h_ = nullptr;
}

// ---- Condition

bool shm_condition::open(std::string_view name, bool global) {
  close();
  // Each condition uses three objects: a semaphore, a mutex and a 4-byte shared waiter count. A
  // failure part way closes whatever was already opened.
  if (!sem_.open(kernel_name(global, std::string("_cond_sem_").append(name)))) return false;
  if (!lock_.open(kernel_name(global, std::string("_cond_lock_").append(name)))) {
    sem_.close();
    return false;
  }
  if (!count_.acquire(std::string("_cond_shm_").append(name), 4, global)) {
    lock_.close();
    sem_.close();
    return false;
  }
  return valid();
}

bool shm_condition::wait(named_mutex& outer, os::DWORD timeout_ms) {
  if (!valid()) return false;
  std::atomic_ref<std::int32_t> count(*this->count());
  if (!lock_.lock()) return false;
  std::int32_t c = count.load();
  // A negative count is treated as no waiters, so this waiter sets it to 1.
  count.store(c < 0 ? 1 : c + 1);
  lock_.unlock();  // reports its own failure
  // The semaphore keeps a post made between these two steps, so releasing
  // the outer mutex and then waiting loses no broadcast.
  outer.unlock();
  os::DWORD r = sem_.wait(timeout_ms);
  // Outer is locked again even after a time-out, so the caller's later unlock stays paired.
  bool relocked = outer.lock();
  if (r != os::WAIT_OBJECT_0) {
    // A waiter that was not woken takes itself out of the count, so a later broadcast posts no
    // permit for it.
    if (lock_.lock()) {
      count.store(count.load() - 1);
      lock_.unlock();
    }
  }
  // True only when a post woke the waiter and the outer mutex was taken again.
  return r == os::WAIT_OBJECT_0 && relocked;
}

bool shm_condition::broadcast() {
  if (!valid()) return false;
  std::atomic_ref<std::int32_t> count(*this->count());
  if (!lock_.lock()) return false;
  std::int32_t c = count.load();
  bool ok = true;
  // Posts one permit per counted waiter and resets the count, so each waiter present at the
  // broadcast wakes once.
  if (c > 0) {
    ok = sem_.post(c);
    count.store(0);
  }
  lock_.unlock();
  return ok;
}

void shm_condition::close() {
  sem_.close();
  lock_.close();
  count_.release();
}

// ---- Waiter

bool waiter::open(std::string_view name) {
  // Clears a quit left over from an earlier use of this waiter.
  quit_.store(false);
  if (!cond_.open(std::string("_waiter_cond_").append(name), global_)) return false;
  // The waiter's own lock lives in the waiter's namespace, like its
  // condition: a broadcast from another session then cannot fall between a
  // waiter's test of its predicate and its wait.
  if (!lock_.open(kernel_name(global_, std::string("_waiter_lock_").append(name)))) {
    cond_.close();
    return false;
  }
  return valid();
}

bool waiter::wait_if(const std::function<bool()>& pred, std::uint64_t deadline_ms) {
  if (!valid() || !lock_.lock()) return false;
  // Returns true when the predicate turns false and also when quit is set. Returns false at the
  // deadline or when a lock or wait fails.
  while (!quit_.load(std::memory_order_acquire) && pred()) {
    std::uint64_t now = os::GetTickCount64();
    if (deadline_ms != UINT64_MAX && now >= deadline_ms) {
      lock_.unlock();
      return false;
    }
    // The remaining time is capped at 0xFFFFFFFE to stay below INFINITE. A deadline 5 s away gives
    // t = 5000.
    os::DWORD t = deadline_ms == UINT64_MAX
                      ? os::INFINITE
                      : static_cast<os::DWORD>(std::min<std::uint64_t>(deadline_ms - now, 0xFFFFFFFEu));
    if (!cond_.wait(lock_, t)) {
      // A time-out of this wait; the whole call ends at the deadline.
      if (deadline_ms != UINT64_MAX && os::GetTickCount64() < deadline_ms) continue;
      lock_.unlock();
      return false;
    }
  }
  lock_.unlock();
  return true;
}

bool waiter::broadcast() {
  if (!valid()) return false;
  // Nobody may sit between testing the predicate and waiting.
  if (lock_.lock()) lock_.unlock();
  return cond_.broadcast();
}

void waiter::quit() {
  // The flag is stored before the broadcast, so each woken waiter sees it when it tests the loop
  // condition again.
  quit_.store(true, std::memory_order_release);
  broadcast();
}

void waiter::close() {
  cond_.close();
  lock_.close();
}

// ---- Spin locks

void spin_lock::lock() {
  std::atomic_ref<std::uint32_t> word(word_);
  // The word holds the pid of the holder, or 0 when the lock is free.
  const std::uint32_t me = os::GetCurrentProcessId();
  std::uint32_t k = 0;
  std::uint32_t checks = 0;
  for (;;) {
    std::uint32_t expected = 0;
    if (word.compare_exchange_weak(expected, me, std::memory_order_acquire)) return;
    // The holder's liveness, which costs a kernel handle, is checked only after backoff has
    // reached sleeping, and then on every 8th failure.
    if (k >= 32 && expected != 0 && (++checks % 8) == 0 && !process_alive(expected)) {
      // The holder died inside its (short) critical section: take it over.
      if (word.compare_exchange_strong(expected, me, std::memory_order_acquire)) return;
    }
    spin_backoff(k);
  }
}

void spin_lock::unlock() { std::atomic_ref<std::uint32_t>(word_).store(0, std::memory_order_release); }

std::uint32_t spin_lock::value() const {
  return std::atomic_ref<std::uint32_t>(const_cast<std::uint32_t&>(word_)).load();
}

// High bit: a writer holds or wants the lock. Low 31 bits: the reader count. Readers wait while
// the bit is set.
void rw_lock::lock_shared() {
  std::uint32_t k = 0;
  std::uint32_t w = word_.load(std::memory_order_relaxed);
  for (;;) {
    if (w & 0x80000000u) {
      spin_backoff(k);
      w = word_.load(std::memory_order_relaxed);
      continue;
    }
    if (word_.compare_exchange_weak(w, w + 1, std::memory_order_acquire)) return;
  }
}

void rw_lock::unlock_shared() { word_.fetch_sub(1, std::memory_order_release); }

void rw_lock::lock() {
  std::uint32_t k = 0;
  for (;;) {
    // Setting the bit first stops new readers. old == 0 means no reader or writer was in.
    std::uint32_t old = word_.fetch_or(0x80000000u, std::memory_order_acquire);
    if (old == 0) return;
    if (old & 0x80000000u) {
      spin_backoff(k);
      continue;
    }
    while (word_.load(std::memory_order_acquire) & 0x7fffffffu) spin_backoff(k);
    return;
  }
}

// Clearing the whole word is enough, since the reader count stays 0 while a writer holds the lock.
void rw_lock::unlock() { word_.store(0, std::memory_order_release); }

}  // namespace ipc::shm
