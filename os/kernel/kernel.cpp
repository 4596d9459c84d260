#include "os/kernel/kernel.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

#include "os/base/system.h"
#include "os/kernel/kernel_store.h"

namespace os {
namespace {

using kernel_detail::DeadlineFromTimeout;
using kernel_detail::FutexWait;
using kernel_detail::FutexWakeAll;
using kernel_detail::Header;
using kernel_detail::ObjectType;
using kernel_detail::Segment;

std::shared_ptr<Segment> Acquire(std::wstring_view name, ObjectType type, std::uint64_t data_size, bool create,
                                 const std::function<void(Header*)>& init) {
  if (name.empty()) {
    if (!create) {
      SetLastError(ERROR_INVALID_NAME);
      return nullptr;
    }
    auto seg = kernel_detail::MakeAnonymous(type, data_size, init);
    if (seg) SetLastError(ERROR_SUCCESS);
    return seg;
  }
  bool existed = false;
  auto seg = kernel_detail::OpenOrCreate(name, type, data_size, create, init, &existed);
  if (seg) SetLastError(existed && create ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return seg;
}

// ---- Mutex: a robust, recursive, process-shared pthread mutex. A thread
// that dies owning it leaves it "owner died": the next owner gets
// WAIT_ABANDONED.

// The thread checker counts a timed lock as taken only when it returns 0;
// a mutex taken over from an owner that died while this thread waited for
// it (EOWNERDEAD) is announced to it here, or its release would look like a
// release by a non-owner. (An owner that died before the wait is found by
// the plain try, which the checker follows.)
void NoteTakenOver([[maybe_unused]] pthread_mutex_t* mutex) {
#if defined(__SANITIZE_THREAD__)
  __tsan_mutex_pre_lock(mutex, __tsan_mutex_try_lock);
  __tsan_mutex_post_lock(mutex, __tsan_mutex_try_lock, 0);
#endif
}

// The timed lock's deadline is kept on the steady clock. The lock takes
// wall-clock deadlines only (the form that takes a steady one escapes the
// thread checker, which then cannot see what the mutex guards), so each
// turn tries the lock, then waits a slice of what is left: a wall clock
// set forwards ends a slice early, one set backwards during a slice
// lengthens that slice alone. pthread_mutex_timedlock's results as they
// stand: 0, EOWNERDEAD, ETIMEDOUT or an error.
int TimedLock(pthread_mutex_t* mutex, DWORD timeout_ms) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kSlice = std::chrono::milliseconds(100);
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int rc = pthread_mutex_trylock(mutex);
    if (rc != EBUSY) return rc;
    const auto left = end - Clock::now();
    if (left <= Clock::duration::zero()) return ETIMEDOUT;
    const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(std::min<Clock::duration>(left, kSlice));
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    const long long nanos = ts.tv_nsec + wait.count();
    ts.tv_sec += static_cast<time_t>(nanos / 1000000000);
    ts.tv_nsec = static_cast<long>(nanos % 1000000000);
    rc = pthread_mutex_timedlock(mutex, &ts);
    if (rc == EOWNERDEAD) NoteTakenOver(mutex);
    if (rc != ETIMEDOUT) return rc;
  }
}

// Whether the calling thread holds the mutex: the lock word of a robust
// mutex carries its owner's thread id (cleared when the owner dies). A
// release by any other thread is refused before it reaches the unlock,
// which would only refuse it too, but is a misuse to the thread checker.
bool HeldByCaller(pthread_mutex_t* mutex) {
  const int word = __atomic_load_n(&mutex->__data.__lock, __ATOMIC_RELAXED);
  return (word & FUTEX_TID_MASK) == ::gettid();
}

class MutexObject : public KernelObject {
 public:
  explicit MutexObject(std::shared_ptr<Segment> seg) : seg_(std::move(seg)) {}
  pthread_mutex_t* mutex() const { return static_cast<pthread_mutex_t*>(seg_->state()); }

  DWORD Wait(DWORD timeout_ms) override {
    int rc;
    if (timeout_ms == INFINITE) {
      rc = pthread_mutex_lock(mutex());
    } else if (timeout_ms == 0) {
      rc = pthread_mutex_trylock(mutex());
      if (rc == EBUSY) rc = ETIMEDOUT;
    } else {
      rc = TimedLock(mutex(), timeout_ms);
    }
    if (rc == 0) {
      seg_->AddOwnership(seg_);
      return WAIT_OBJECT_0;
    }
    if (rc == EOWNERDEAD) {
      pthread_mutex_consistent(mutex());
      seg_->AddOwnership(seg_);
      return WAIT_ABANDONED;
    }
    if (rc == ETIMEDOUT) return WAIT_TIMEOUT;
    SetLastError(rc == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : ErrnoToWin(rc));
    return WAIT_FAILED;
  }

  bool Release() {
    if (!HeldByCaller(mutex())) {
      SetLastError(ERROR_NOT_OWNER);
      return false;
    }
    int rc = pthread_mutex_unlock(mutex());
    if (rc != 0) {
      SetLastError(rc == EPERM ? ERROR_NOT_OWNER : ErrnoToWin(rc));
      return false;
    }
    seg_->DropOwnership();
    return true;
  }

 private:
  std::shared_ptr<Segment> seg_;
};

void InitMutex(Header* header) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(reinterpret_cast<pthread_mutex_t*>(header->state), &attr);
  pthread_mutexattr_destroy(&attr);
}

// ---- Semaphore: a count and its maximum; waiters sleep on the count word.

struct SemaphoreState {
  std::atomic<std::uint32_t> count;
  std::int32_t maximum;
};
static_assert(sizeof(SemaphoreState) <= sizeof(Header::state));

class SemaphoreObject : public KernelObject {
 public:
  explicit SemaphoreObject(std::shared_ptr<Segment> seg) : seg_(std::move(seg)) {}
  SemaphoreState* state() const { return static_cast<SemaphoreState*>(seg_->state()); }

  DWORD Wait(DWORD timeout_ms) override {
    std::uint64_t deadline = DeadlineFromTimeout(timeout_ms);
    auto& count = state()->count;
    for (;;) {
      std::uint32_t c = count.load(std::memory_order_acquire);
      while (c > 0) {
        if (count.compare_exchange_weak(c, c - 1, std::memory_order_acq_rel)) return WAIT_OBJECT_0;
      }
      if (timeout_ms == 0) return WAIT_TIMEOUT;
      if (!FutexWait(&count, 0, deadline)) return WAIT_TIMEOUT;
    }
  }

  bool Release(std::int32_t n, std::int32_t* previous) {
    if (n <= 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    auto& count = state()->count;
    std::uint32_t c = count.load(std::memory_order_relaxed);
    do {
      if (static_cast<std::int64_t>(c) + n > state()->maximum) {
        SetLastError(ERROR_TOO_MANY_POSTS);
        return false;
      }
    } while (!count.compare_exchange_weak(c, c + static_cast<std::uint32_t>(n), std::memory_order_acq_rel));
    if (previous) *previous = static_cast<std::int32_t>(c);
    // Every waiter wakes and competes: a waiter killed between its wake-up
    // and its decrement can then never strand the others.
    FutexWakeAll(&count);
    return true;
  }

 private:
  std::shared_ptr<Segment> seg_;
};

// ---- Event: a signalled word; auto-reset waiters take the signal with a
// compare-and-swap, manual-reset waiters only look.

struct EventState {
  std::atomic<std::uint32_t> signalled;
  std::uint32_t manual_reset;
};

class EventObject : public KernelObject {
 public:
  explicit EventObject(std::shared_ptr<Segment> seg) : seg_(std::move(seg)) {}
  EventState* state() const { return static_cast<EventState*>(seg_->state()); }

  DWORD Wait(DWORD timeout_ms) override {
    std::uint64_t deadline = DeadlineFromTimeout(timeout_ms);
    auto& word = state()->signalled;
    bool manual = state()->manual_reset != 0;
    for (;;) {
      std::uint32_t s = word.load(std::memory_order_acquire);
      if (s != 0) {
        if (manual) return WAIT_OBJECT_0;
        if (word.compare_exchange_strong(s, 0, std::memory_order_acq_rel)) return WAIT_OBJECT_0;
        continue;
      }
      if (timeout_ms == 0) return WAIT_TIMEOUT;
      if (!FutexWait(&word, 0, deadline)) return WAIT_TIMEOUT;
    }
  }

  bool Set() {
    state()->signalled.store(1, std::memory_order_release);
    FutexWakeAll(&state()->signalled);
    return true;
  }
  bool Reset() {
    state()->signalled.store(0, std::memory_order_release);
    return true;
  }

 private:
  std::shared_ptr<Segment> seg_;
};

// ---- File mapping: the data after the header page. Each view holds the
// object alive until it is unmapped, as on Windows.

class MappingObject : public KernelObject {
 public:
  explicit MappingObject(std::shared_ptr<Segment> seg) : seg_(std::move(seg)) {}
  const std::shared_ptr<Segment>& segment() const { return seg_; }

 private:
  std::shared_ptr<Segment> seg_;
};

struct View {
  std::size_t length;
  std::shared_ptr<Segment> seg;
};
std::mutex g_views_mu;
std::map<void*, View>& Views() {
  static auto* views = new std::map<void*, View>();
  return *views;
}

template <typename T>
T* As(HANDLE handle) {
  T* object = dynamic_cast<T*>(handle);
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

template <typename T>
HANDLE Wrap(std::shared_ptr<Segment> seg) {
  if (!seg) return nullptr;
  DWORD error = LastError();
  auto* object = new (std::nothrow) T(std::move(seg));
  if (!object) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  SetLastError(error);
  return object;
}

}  // namespace

HANDLE CreateMutexW(bool initial_owner, std::wstring_view name) {
  bool created_owned = false;
  auto init = [&](Header* header) {
    InitMutex(header);
    if (initial_owner) {
      // Taken before anyone else can open it.
      created_owned = pthread_mutex_lock(reinterpret_cast<pthread_mutex_t*>(header->state)) == 0;
    }
  };
  auto seg = Acquire(name, ObjectType::kMutex, 0, true, init);
  if (!seg) return nullptr;
  if (created_owned) seg->AddOwnership(seg);
  return Wrap<MutexObject>(std::move(seg));
}

HANDLE OpenMutexW(std::wstring_view name) {
  return Wrap<MutexObject>(Acquire(name, ObjectType::kMutex, 0, false, nullptr));
}

bool ReleaseMutex(HANDLE mutex) {
  auto* object = As<MutexObject>(mutex);
  return object && object->Release();
}

HANDLE CreateSemaphoreW(std::int32_t initial_count, std::int32_t maximum_count, std::wstring_view name) {
  if (maximum_count <= 0 || initial_count < 0 || initial_count > maximum_count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto init = [&](Header* header) {
    auto* state = new (header->state) SemaphoreState{};
    state->count.store(static_cast<std::uint32_t>(initial_count));
    state->maximum = maximum_count;
  };
  return Wrap<SemaphoreObject>(Acquire(name, ObjectType::kSemaphore, 0, true, init));
}

HANDLE OpenSemaphoreW(std::wstring_view name) {
  return Wrap<SemaphoreObject>(Acquire(name, ObjectType::kSemaphore, 0, false, nullptr));
}

bool ReleaseSemaphore(HANDLE semaphore, std::int32_t count, std::int32_t* previous_count) {
  auto* object = As<SemaphoreObject>(semaphore);
  return object && object->Release(count, previous_count);
}

HANDLE CreateEventW(bool manual_reset, bool initial_state, std::wstring_view name) {
  auto init = [&](Header* header) {
    auto* state = new (header->state) EventState{};
    state->signalled.store(initial_state ? 1 : 0);
    state->manual_reset = manual_reset ? 1 : 0;
  };
  return Wrap<EventObject>(Acquire(name, ObjectType::kEvent, 0, true, init));
}

HANDLE OpenEventW(std::wstring_view name) {
  return Wrap<EventObject>(Acquire(name, ObjectType::kEvent, 0, false, nullptr));
}

bool SetEvent(HANDLE event) {
  auto* object = As<EventObject>(event);
  return object && object->Set();
}

bool ResetEvent(HANDLE event) {
  auto* object = As<EventObject>(event);
  return object && object->Reset();
}

namespace {

HANDLE CreateMapping(std::uint64_t size, std::wstring_view name, const std::function<void(Header*)>& init) {
  if (size == 0 || size > (std::uint64_t{1} << 40)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Wrap<MappingObject>(Acquire(name, ObjectType::kMapping, size, true, init));
}

}  // namespace

HANDLE CreateFileMappingW(std::uint64_t size, std::wstring_view name) { return CreateMapping(size, name, nullptr); }

HANDLE CreateLastingFileMappingW(std::uint64_t size, std::wstring_view name) {
  if (name.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  return CreateMapping(size, name, [](Header* header) { header->flags |= kernel_detail::kLastingObject; });
}

HANDLE OpenFileMappingW(std::wstring_view name) {
  return Wrap<MappingObject>(Acquire(name, ObjectType::kMapping, 0, false, nullptr));
}

std::uint64_t GetFileMappingSize(HANDLE mapping) {
  auto* object = As<MappingObject>(mapping);
  return object ? object->segment()->data_size() : 0;
}

void* MapViewOfFile(HANDLE mapping, std::size_t size) {
  auto* object = As<MappingObject>(mapping);
  if (!object) return nullptr;
  const auto& seg = object->segment();
  if (size == 0) size = static_cast<std::size_t>(seg->data_size());
  if (size > seg->data_size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, seg->fd(),
                      static_cast<off_t>(kernel_detail::kHeaderSize));
  if (view == MAP_FAILED) {
    SetLastErrorFromErrno();
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_views_mu);
  Views()[view] = View{size, seg};
  return view;
}

bool UnmapViewOfFile(void* view) {
  View entry;
  {
    std::lock_guard<std::mutex> lock(g_views_mu);
    auto it = Views().find(view);
    if (it == Views().end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    entry = std::move(it->second);
    Views().erase(it);
  }
  ::munmap(view, entry.length);
  return true;
}

}  // namespace os
