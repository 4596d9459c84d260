// The store behind named kernel objects: one small file per object under
// <machine root>/objects/<namespace>/, mapped shared by every process that has
// a handle to it.
//
// Lifetime. Linux files outlive their users, Windows objects vanish with the
// last handle. Every process that holds a handle keeps a shared flock on the
// object's file. Create and open run under an exclusive flock of the
// namespace folder's lock file; a file nobody holds a shared lock on is stale
// (its users are gone, maybe killed) and is replaced by a fresh file (a new
// inode, so late mappings of the old one stay valid). The last closer removes
// the file.
//
// A lasting object (kLastingObject in its header's flags) is the exception:
// nobody holding it does not make it stale, and the last closer leaves it.
// It keeps its data for whoever opens it next, until the machine root goes.
// Windows has no such object; the shared-memory channel needs one for the
// stores that carry a message after its sender has exited (a receiver maps
// a store only when it reads the record that names it).
//
// Layout of an object file: a 4096-byte header page (magic, type, the data
// size and the object's state words), then the data of a file mapping.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "os/base/error.h"

namespace os::kernel_detail {

enum class ObjectType : std::uint32_t { kMutex = 1, kSemaphore = 2, kEvent = 3, kMapping = 4 };

inline constexpr std::size_t kHeaderSize = 4096;
inline constexpr std::uint32_t kMagic = 0x4A424F4B;   // "KOBJ"
inline constexpr std::uint32_t kLastingObject = 0x1;  // Header::flags

struct Header {
  std::uint32_t magic;
  std::uint32_t type;
  std::uint64_t data_size;
  std::uint32_t flags;
  std::uint8_t reserved[44];
  // Offset 64: the object's state (a robust mutex, counters, futex words).
  alignas(64) std::uint8_t state[kHeaderSize - 64];
};
static_assert(sizeof(Header) == kHeaderSize);

// Where a name lives: the namespace folder and the file name in it.
struct ObjectName {
  std::filesystem::path dir;
  std::string file;
  bool global = false;
};

// Splits "Global\x", "Local\x" or "x" and builds the host location under the
// current machine root. False with the last error set for an invalid name.
bool ResolveName(std::wstring_view name, ObjectName* out);

// One object as this process sees it: the open file (holding the shared
// flock) and the mapped header page. Handles of one process to one object
// share a Segment.
class Segment {
 public:
  ~Segment();
  Header* header() const { return header_; }
  void* state() const { return header_->state; }
  int fd() const { return fd_; }
  std::uint64_t data_size() const { return data_size_; }

  // Ownership of a mutex by threads of this process: while any thread owns
  // it, the segment stays mapped (the thread's robust list points into it).
  void AddOwnership(const std::shared_ptr<Segment>& self);
  void DropOwnership();

 private:
  friend std::shared_ptr<Segment> OpenOrCreate(std::wstring_view, ObjectType, std::uint64_t, bool,
                                               const std::function<void(Header*)>&, bool*);
  friend std::shared_ptr<Segment> MakeAnonymous(ObjectType, std::uint64_t, const std::function<void(Header*)>&);
  int fd_ = -1;
  Header* header_ = nullptr;
  std::uint64_t data_size_ = 0;
  std::filesystem::path path_;
  std::filesystem::path lock_path_;
  std::uint64_t dev_ = 0;
  std::uint64_t ino_ = 0;
  std::mutex own_mu_;
  int owned_ = 0;
  std::shared_ptr<Segment> pin_;
};

// Opens the named object, creating it (init fills a fresh header's state)
// when create is set. *existed tells whether it was there already. Null with
// the last error set on failure: ERROR_FILE_NOT_FOUND (open of a missing
// object), ERROR_INVALID_HANDLE (the name belongs to another type of object).
std::shared_ptr<Segment> OpenOrCreate(std::wstring_view name, ObjectType type, std::uint64_t data_size, bool create,
                                      const std::function<void(Header*)>& init, bool* existed);

// An unnamed object of this process (shared with forked children only).
std::shared_ptr<Segment> MakeAnonymous(ObjectType type, std::uint64_t data_size,
                                       const std::function<void(Header*)>& init);

// Futex helpers on a 32-bit word in shared memory. Wait returns false on a
// time-out; deadline_ms is a GetTickCount64 value or UINT64_MAX for none.
bool FutexWait(std::atomic<std::uint32_t>* word, std::uint32_t expected, std::uint64_t deadline_ms);
void FutexWakeAll(std::atomic<std::uint32_t>* word);

std::uint64_t DeadlineFromTimeout(DWORD timeout_ms);

}  // namespace os::kernel_detail
