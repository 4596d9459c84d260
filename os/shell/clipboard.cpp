/*
 * Implements global memory blocks and a machine-wide clipboard kept in files. Blocks are heap
 * objects tracked in g_blocks, and a handle is valid only while it is in that set. OpenClipboard
 * takes a non-blocking exclusive flock on the machine's clipboard lock file and records the
 * calling thread. EmptyClipboard, SetClipboardData and CloseClipboard then require that same
 * thread. SetClipboardData writes the block's bytes at once and marks the block owned, so
 * GlobalFree refuses it. CloseClipboard drops the lock and deletes the blocks handed over. One
 * mutex guards all of this state.
 */
#include "os/shell/clipboard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "os/base/machine.h"
#include "os/base/security.h"
#include "os/base/system.h"

namespace os {

// locks counts GlobalLock calls not yet matched by GlobalUnlock.
struct GlobalMemoryObject {
  std::vector<unsigned char> data;
  int locks = 0;
  bool clipboard_owned = false;
};

namespace {

namespace fs = std::filesystem;

std::mutex g_mutex;
std::unordered_set<GlobalMemoryObject*> g_blocks;
// The clipboard as this process holds it.
std::uint32_t g_owner_thread = 0;
// -1 means this process does not have the clipboard open. The flock on this descriptor is what
// keeps other processes out.
int g_lock_fd = -1;
std::filesystem::path g_dir;
// The blocks passed to SetClipboardData since the open. CloseClipboard deletes them.
std::vector<GlobalMemoryObject*> g_handed_over;

bool Fail(DWORD code) {
  SetLastError(code);
  return false;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) {
  (void)flags;  // memory is always zeroed and never moves
  try {
    auto* mem = new GlobalMemoryObject;
    mem->data.assign(bytes, 0);
    std::lock_guard lock(g_mutex);
    g_blocks.insert(mem);
    return mem;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

void* GlobalLock(HGLOBAL mem) {
  std::lock_guard lock(g_mutex);
  if (!mem || !g_blocks.count(mem)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  ++mem->locks;
  // A block of size 0 still gives a usable, distinct pointer.
  return mem->data.empty() ? static_cast<void*>(mem) : mem->data.data();
}

bool GlobalUnlock(HGLOBAL mem) {
  std::lock_guard lock(g_mutex);
  if (!mem || !g_blocks.count(mem)) return Fail(ERROR_INVALID_HANDLE);
  if (mem->locks == 0) return Fail(ERROR_NOT_LOCKED);
  --mem->locks;
  if (mem->locks == 0) return Fail(ERROR_SUCCESS);
  return true;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
  std::lock_guard lock(g_mutex);
  // An owned or unknown block is returned unchanged as the failure result.
  if (!mem || !g_blocks.count(mem) || mem->clipboard_owned) {
    SetLastError(ERROR_INVALID_HANDLE);
    return mem;
  }
  g_blocks.erase(mem);
  delete mem;
  return nullptr;
}

std::size_t GlobalSize(HGLOBAL mem) {
  std::lock_guard lock(g_mutex);
  if (!mem || !g_blocks.count(mem)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return mem->data.size();
}

bool OpenClipboard(void* owner_window) {
  (void)owner_window;
  std::lock_guard lock(g_mutex);
  const std::uint32_t me = GetCurrentThreadId();
  // The owning thread may open the clipboard again and gets true without taking the lock a second
  // time.
  if (g_lock_fd >= 0) return g_owner_thread == me ? true : Fail(ERROR_ACCESS_DENIED);
  fs::path dir = MachinePath("clipboard");
  if (!EnsureSharedObjectDir(dir)) return false;
  int fd = OpenSharedObjectFile(dir / "lock", true);
  if (fd < 0) return false;
  // LOCK_NB makes a lock held elsewhere fail at once instead of waiting. The descriptor is closed
  // before returning.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return Fail(ERROR_ACCESS_DENIED);
  }
  g_lock_fd = fd;
  g_owner_thread = me;
  g_dir = dir;
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool CloseClipboard() {
  std::lock_guard lock(g_mutex);
  // The thread that opened the clipboard must be the one to close it.
  if (g_lock_fd < 0 || g_owner_thread != GetCurrentThreadId()) return Fail(ERROR_CLIPBOARD_NOT_OPEN);
  ::flock(g_lock_fd, LOCK_UN);
  ::close(g_lock_fd);
  g_lock_fd = -1;
  g_owner_thread = 0;
  // The blocks handed over are written out; the clipboard drops them now.
  for (auto* mem : g_handed_over) {
    g_blocks.erase(mem);
    delete mem;
  }
  g_handed_over.clear();
  return true;
}

bool EmptyClipboard() {
  std::lock_guard lock(g_mutex);
  if (g_lock_fd < 0 || g_owner_thread != GetCurrentThreadId()) return Fail(ERROR_CLIPBOARD_NOT_OPEN);
  std::error_code ec;
  // The error_code forms keep a missing directory or a failed removal from being reported. Only
  // .bin files go, so the lock file stays.
  for (const auto& entry : fs::directory_iterator(g_dir, ec)) {
    if (entry.path().extension() == ".bin") fs::remove(entry.path(), ec);
  }
  return true;
}

HGLOBAL SetClipboardData(UINT format, HGLOBAL mem) {
  std::lock_guard lock(g_mutex);
  if (g_lock_fd < 0 || g_owner_thread != GetCurrentThreadId()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  if (!mem || !g_blocks.count(mem) || mem->clipboard_owned) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Format 13 is written to "13.bin".
  const std::uint32_t error = ReplaceFileContents(
      g_dir / (std::to_string(format) + ".bin"),
      std::string_view(reinterpret_cast<const char*>(mem->data.data()), mem->data.size()), FileRights::kSharedObject);
  if (error != 0) {
    SetLastError(error);
    return nullptr;
  }
  // The block is marked owned only after the write succeeds, so after a failure the caller still
  // owns it.
  mem->clipboard_owned = true;
  g_handed_over.push_back(mem);
  SetLastError(ERROR_SUCCESS);
  return mem;
}

std::optional<std::string> ReadClipboardBytes(UINT format) {
  fs::path file = MachinePath("clipboard") / (std::to_string(format) + ".bin");
  // Takes neither the file lock nor the mutex. O_NOFOLLOW refuses a symlink. Only a failed open
  // gives nullopt, and an empty file gives an empty string.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return out;
}

}  // namespace os
