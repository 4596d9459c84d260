#include "os/kernel/kernel_store.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <map>
#include <utility>

#include "os/base/machine.h"
#include "os/base/security.h"
#include "os/base/system.h"
#include "os/base/text.h"

namespace os::kernel_detail {
namespace {

namespace fs = std::filesystem;

// Permissions of the kernel-object namespaces. Global objects follow the
// machine's "shared by all users" rule (os/base/security.h: the users of the
// machine root, files 0660, folders 02770, untrusted files replaced). Local
// objects belong to the calling user alone: folder 0700, files 0600.
constexpr mode_t kLocalDirMode = 0700;
constexpr mode_t kLocalFileMode = 0600;

// Opens an existing object or lock file; -1 with errno ENOENT when it is
// missing (or, for Global, not trusted).
int OpenExistingFile(const fs::path& path, bool global) {
  if (global) {
    int fd = OpenSharedObjectFile(path, false);
    if (fd < 0 && LastError() == ERROR_FILE_NOT_FOUND) errno = ENOENT;
    return fd;
  }
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ELOOP) {
      ::unlink(path.c_str());
      errno = ENOENT;
    }
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    errno = ENOENT;
    return -1;
  }
  return fd;
}

// Creates a fresh file in place of whatever is there.
int CreateFreshFile(const fs::path& path, bool global) {
  if (global) {
    bool created = false;
    int fd = OpenSharedObjectFile(path, true, &created);
    if (fd >= 0 && !created) {
      ::close(fd);
      errno = EEXIST;
      return -1;
    }
    return fd;
  }
  ::unlink(path.c_str());
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kLocalFileMode);
  if (fd >= 0) ::fchmod(fd, kLocalFileMode);
  return fd;
}

bool EnsureNamespaceDir(const fs::path& dir, bool global) {
  if (global) return EnsureSharedObjectDir(dir);
  if (!EnsureSharedObjectDir(dir.parent_path())) return false;
  if (::mkdir(dir.c_str(), kLocalDirMode) == 0) {
    ::chmod(dir.c_str(), kLocalDirMode);  // no set-gid bit from the parent
  } else if (errno != EEXIST) {
    SetLastErrorFromErrno();
    return false;
  }
  return true;
}

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

std::string EscapeName(std::wstring_view name) {
  std::string utf8 = WideToUtf8(name);
  std::string out;
  static const char* hex = "0123456789abcdef";
  for (unsigned char c : utf8) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                 (c == '.' && !out.empty());
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  if (out.size() > 200) {
    // Too long for a file name: a prefix and a hash of the whole name.
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : utf8) {
      h = (h ^ c) * 1099511628211ull;
    }
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    out = out.substr(0, 150) + "~" + buf;
  }
  return out;
}

// The exclusive lock of one namespace folder, held while an object is
// created, opened or removed.
class NamespaceLock {
 public:
  explicit NamespaceLock(const fs::path& lock_path, bool global) {
    if (global) {
      fd_ = OpenSharedObjectFile(lock_path, true);
    } else {
      fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kLocalFileMode);
    }
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~NamespaceLock() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the flock
  }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Segments of this process by file identity, so that every handle of the
// process to one object shares one mapping.
std::mutex g_cache_mu;
std::map<std::pair<std::uint64_t, std::uint64_t>, std::weak_ptr<Segment>>& Cache() {
  static auto* cache = new std::map<std::pair<std::uint64_t, std::uint64_t>, std::weak_ptr<Segment>>();
  return *cache;
}

std::uint64_t FileLength(std::uint64_t data_size) {
  std::uint64_t page = 4096;
  return kHeaderSize + (data_size + page - 1) / page * page;
}

Header* MapHeader(int fd) {
  void* p = ::mmap(nullptr, kHeaderSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : static_cast<Header*>(p);
}

// Fails with the last error taken from errno, closing fd.
std::nullptr_t FailAndClose(int fd) {
  SetLastErrorFromErrno();
  ::close(fd);
  return nullptr;
}

// Whether the object file is a lasting object (read from its header).
bool IsLasting(int fd) {
  Header head{};
  constexpr std::size_t kPrefix = offsetof(Header, flags) + sizeof head.flags;
  return ::pread(fd, &head, kPrefix, 0) == static_cast<ssize_t>(kPrefix) && head.magic == kMagic &&
         (head.flags & kLastingObject) != 0;
}

// Fills a fresh header; the magic goes last, so that an opener that sees it
// sees the rest.
void InitHeader(Header* header, ObjectType type, std::uint64_t data_size, const std::function<void(Header*)>& init) {
  header->type = static_cast<std::uint32_t>(type);
  header->data_size = data_size;
  if (init) init(header);
  std::atomic_ref<std::uint32_t>(header->magic).store(kMagic, std::memory_order_release);
}

}  // namespace

bool ResolveName(std::wstring_view name, ObjectName* out) {
  bool global = false;
  if (StartsWithNoCase(name, L"Global\\")) {
    global = true;
    name.remove_prefix(7);
  } else if (StartsWithNoCase(name, L"Local\\")) {
    name.remove_prefix(6);
  }
  if (name.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  fs::path objects = MachineRoot() / "objects";
  out->global = global;
  out->dir = global ? objects / "global" : objects / ("local-" + std::to_string(::getuid()));
  out->file = EscapeName(name);
  return true;
}

Segment::~Segment() {
  const bool lasting = header_ && (header_->flags & kLastingObject) != 0;
  if (header_) ::munmap(header_, kHeaderSize);
  if (fd_ < 0) return;
  if (!path_.empty() && !lasting) {
    // The last holder of the object removes its file.
    bool global = path_.parent_path().filename() == "global";
    NamespaceLock lock(lock_path_, global);
    if (lock.ok() && ::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      struct stat st {};
      if (::stat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) {
        ::unlink(path_.c_str());
      }
    }
    ::close(fd_);
    return;
  }
  ::close(fd_);
}

void Segment::AddOwnership(const std::shared_ptr<Segment>& self) {
  std::lock_guard<std::mutex> lock(own_mu_);
  if (owned_++ == 0) pin_ = self;
}

void Segment::DropOwnership() {
  std::shared_ptr<Segment> keep;
  std::lock_guard<std::mutex> lock(own_mu_);
  if (owned_ > 0 && --owned_ == 0) keep = std::move(pin_);
}

std::shared_ptr<Segment> OpenOrCreate(std::wstring_view name, ObjectType type, std::uint64_t data_size, bool create,
                                      const std::function<void(Header*)>& init, bool* existed) {
  *existed = false;
  ObjectName where;
  if (!ResolveName(name, &where)) return nullptr;
  if (!EnsureNamespaceDir(where.dir, where.global)) return nullptr;
  fs::path path = where.dir / where.file;
  fs::path lock_path = where.dir / ".lock";
  NamespaceLock lock(lock_path, where.global);
  if (!lock.ok()) {
    SetLastErrorFromErrno();
    return nullptr;
  }
  // A mapped object file as a segment, shared by this process's handles.
  auto make_segment = [&](int fd, Header* header, std::uint64_t size, const struct stat& st) {
    auto seg = std::make_shared<Segment>();
    seg->fd_ = fd;
    seg->header_ = header;
    seg->data_size_ = size;
    seg->path_ = path;
    seg->lock_path_ = lock_path;
    seg->dev_ = st.st_dev;
    seg->ino_ = st.st_ino;
    std::lock_guard<std::mutex> cache_lock(g_cache_mu);
    Cache()[{st.st_dev, st.st_ino}] = seg;
    return seg;
  };

  // An existing file is live when some process holds its shared lock, or
  // when it is a lasting object.
  int fd = OpenExistingFile(path, where.global);
  if (fd >= 0) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && !IsLasting(fd)) {
      // Stale: every user is gone. Replace it with a fresh file.
      ::unlink(path.c_str());
      ::close(fd);
      fd = -1;
    } else {
      struct stat st {};
      if (::fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) < kHeaderSize) {
        ::close(fd);
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
      }
      {
        std::lock_guard<std::mutex> cache_lock(g_cache_mu);
        auto it = Cache().find({st.st_dev, st.st_ino});
        if (it != Cache().end()) {
          if (auto seg = it->second.lock()) {
            ::close(fd);
            if (seg->header()->type != static_cast<std::uint32_t>(type)) {
              SetLastError(ERROR_INVALID_HANDLE);
              return nullptr;
            }
            *existed = true;
            return seg;
          }
        }
      }
      if (::flock(fd, LOCK_SH) != 0) return FailAndClose(fd);
      Header* header = MapHeader(fd);
      if (!header) return FailAndClose(fd);
      if (std::atomic_ref<std::uint32_t>(header->magic).load(std::memory_order_acquire) != kMagic ||
          header->type != static_cast<std::uint32_t>(type) ||
          FileLength(header->data_size) > static_cast<std::uint64_t>(st.st_size)) {
        ::munmap(header, kHeaderSize);
        ::close(fd);
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
      }
      *existed = true;
      return make_segment(fd, header, header->data_size, st);
    }
  } else if (errno != ENOENT) {
    SetLastErrorFromErrno();
    return nullptr;
  }
  if (!create) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }

  fd = CreateFreshFile(path, where.global);
  if (fd < 0) {
    SetLastErrorFromErrno();
    return nullptr;
  }
  auto fail = [&] {
    SetLastErrorFromErrno();
    ::unlink(path.c_str());
    ::close(fd);
    return nullptr;
  };
  if (::flock(fd, LOCK_SH) != 0) return fail();
  if (::ftruncate(fd, static_cast<off_t>(FileLength(data_size))) != 0) return fail();
  Header* header = MapHeader(fd);
  if (!header) return fail();
  InitHeader(header, type, data_size, init);
  struct stat st {};
  ::fstat(fd, &st);
  return make_segment(fd, header, data_size, st);
}

std::shared_ptr<Segment> MakeAnonymous(ObjectType type, std::uint64_t data_size,
                                       const std::function<void(Header*)>& init) {
  int fd = ::memfd_create("kelvars-object", MFD_CLOEXEC);
  if (fd < 0) {
    SetLastErrorFromErrno();
    return nullptr;
  }
  if (::ftruncate(fd, static_cast<off_t>(FileLength(data_size))) != 0) return FailAndClose(fd);
  Header* header = MapHeader(fd);
  if (!header) return FailAndClose(fd);
  InitHeader(header, type, data_size, init);
  auto seg = std::make_shared<Segment>();
  seg->fd_ = fd;
  seg->header_ = header;
  seg->data_size_ = data_size;
  return seg;
}

std::uint64_t DeadlineFromTimeout(DWORD timeout_ms) {
  if (timeout_ms == INFINITE) return UINT64_MAX;
  return GetTickCount64() + timeout_ms;
}

bool FutexWait(std::atomic<std::uint32_t>* word, std::uint32_t expected, std::uint64_t deadline_ms) {
  struct timespec ts {};
  struct timespec* tsp = nullptr;
  if (deadline_ms != UINT64_MAX) {
    std::uint64_t now = GetTickCount64();
    if (now >= deadline_ms) return false;
    std::uint64_t left = deadline_ms - now;
    ts.tv_sec = static_cast<time_t>(left / 1000);
    ts.tv_nsec = static_cast<long>((left % 1000) * 1000000);
    tsp = &ts;
  }
  long r = ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAIT, expected, tsp, nullptr, 0);
  if (r != 0 && errno == ETIMEDOUT) return GetTickCount64() < deadline_ms;
  return true;
}

void FutexWakeAll(std::atomic<std::uint32_t>* word) {
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace os::kernel_detail
