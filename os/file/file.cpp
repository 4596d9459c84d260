/*
 * Implements a Windows-style file API (CreateFileW, ReadFile, FindFirstFileW, MoveFileExW and the
 * rest) on Linux descriptors and paths. Each path call first maps its wide path through
 * MapHostEntry, which also supplies the lstat of the entry, and turns errno into Windows codes via
 * SetLastError. An open file is a FileObject handle owning one descriptor. A search is a
 * FindObject handle holding every match, gathered up front. Calls that add, remove or move entries
 * report them to name_index so its view of names stays current. Pending files are written nameless
 * (O_TMPFILE) or under a ".partial" side name and take their target name only at
 * CommitPendingFileW.
 */
#include "os/file/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "os/base/error.h"
#include "os/base/text.h"
#include "os/file/file_testing.h"
#include "os/file/host_entry.h"
#include "os/file/host_path.h"
#include "os/file/name_index.h"
#include "os/file/path.h"

namespace fs = std::filesystem;

namespace os {
namespace {

// Added to Unix time counted in 100 ns ticks in FromTimespec, and taken away again in ToTimespec.
constexpr std::uint64_t kEpochDelta = 116444736000000000ULL;  // 1601 -> 1970, in 100 ns
// What the layer asks for when it creates; the umask takes more away.
constexpr mode_t kFileCreateMode = 0664;
// Passed to mkdir by CreateDirectoryW.
constexpr mode_t kFolderCreateMode = 0775;

// Owns one descriptor, closed on destruction, plus flags fixed at open. writable gates WriteFile
// and SetEndOfFile. link marks an O_PATH handle on a link itself, which reads and time changes
// refuse and mode setters skip. folder marks a folder. A pending one also carries its target and,
// in the side-name case, the side path that the destructor unlinks when the file was never
// committed.
class FileObject final : public KernelObject {
 public:
  FileObject(int fd, bool writable, bool link, bool folder)
      : fd_(fd), writable_(writable), link_(link), folder_(folder) {}
  // An uncommitted side-name file is removed so no ".partial" entry stays behind. A nameless
  // O_TMPFILE file has an empty side_ and disappears once fd_ is closed.
  ~FileObject() override {
    ::close(fd_);
    if (pending_ && !side_.empty()) {
      ::unlink(side_.c_str());
      name_index::NoteRemoved(side_);
    }
  }
  int fd() const { return fd_; }
  bool writable() const { return writable_; }
  bool link() const { return link_; }
  // Known when opened: a folder cannot turn into a file under a handle.
  bool folder() const { return folder_; }

  // A pending file (CreatePendingFileW): the host path it takes on commit,
  // and that of its side name when the file system gave it no nameless file.
  void MakePending(fs::path target, fs::path side) {
    pending_ = true;
    target_ = std::move(target);
    side_ = std::move(side);
  }
  bool pending() const { return pending_; }
  const fs::path& target() const { return target_; }
  const fs::path& side() const { return side_; }
  // Called by CommitPendingFileW after the link or rename succeeds, so the destructor then leaves
  // the named file alone.
  void Committed() { pending_ = false; }

 private:
  int fd_;
  bool writable_;
  bool link_;
  bool folder_;
  bool pending_ = false;
  fs::path target_;
  fs::path side_;
};

// FillData fills each entry. next is the index FindNextFileW hands out; it starts at 1 because
// FindFirstFileW returns entry 0 itself.
class FindObject final : public KernelObject {
 public:
  std::vector<WIN32_FIND_DATAW> entries;
  std::size_t next = 0;
};

// Converts the current errno, so callers return its false directly without touching errno in
// between.
bool Fail() {
  SetLastErrorFromErrno();
  return false;
}

bool FailWith(DWORD code) {
  SetLastError(code);
  return false;
}

// dynamic_cast rejects null, FindObject handles and any other kernel object alike with
// ERROR_INVALID_HANDLE.
FileObject* AsFile(HANDLE handle) {
  auto* file = dynamic_cast<FileObject*>(handle);
  if (file == nullptr) SetLastError(ERROR_INVALID_HANDLE);
  return file;
}

// The process umask, read once (changing it needs a write; reading it through
// umask(2) would race with other threads).
mode_t ProcessUmask() {
  // Parsed once. The Umask: line holds octal digits, so "Umask:\t0022" gives 022. Without that
  // line, 022 is used.
  static const mode_t mask = [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8) & 0777);
    }
    return static_cast<mode_t>(022);
  }();
  return mask;
}

// The permission bits SetFileHostMode gives: the stored ones less the umask,
// never writable by others; the owner keeps read and write (and search on a
// folder).
mode_t HostModeFor(DWORD mode, bool folder) {
  // For example, mode 0777 with umask 022 gives 0755, and the other-write bit stays clear. Mode
  // 0400 with umask 077 gives 0400, then 0600 once the owner bits are added. A folder with mode 0
  // gets 0700.
  mode_t wanted = static_cast<mode_t>(mode & 0777) & ~ProcessUmask() & ~static_cast<mode_t>(S_IWOTH);
  return wanted | (folder ? S_IRWXU : (S_IRUSR | S_IWUSR));
}

// The mode SetFileAttributesW gives a file: only the read-only bit counts.
mode_t ModeWithAttributes(mode_t current, DWORD attributes) {
  mode_t mode = current & 07777;
  // Read-only clears all three write bits. Clearing it restores only the owner's write bit, so
  // 0444 becomes 0644. The 07777 mask keeps setuid, setgid and sticky bits as they were.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  return mode | S_IWUSR;
}

FILETIME FromTimespec(const timespec& ts) {
  // Seconds become 100 ns ticks and the epoch moves back to 1601; tv_sec 1 with tv_nsec 500 gives
  // 10000005 plus the delta. Anything before 1601 clamps to 0.
  std::int64_t v =
      static_cast<std::int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100 + static_cast<std::int64_t>(kEpochDelta);
  return U64ToFileTime(v < 0 ? 0 : static_cast<std::uint64_t>(v));
}

timespec ToTimespec(const FILETIME* time) {
  timespec ts{};
  // A null time means leave that time as it is, which futimens takes from UTIME_OMIT.
  if (time == nullptr) {
    ts.tv_nsec = UTIME_OMIT;
    return ts;
  }
  std::int64_t since_epoch = static_cast<std::int64_t>(FileTimeToU64(*time)) - static_cast<std::int64_t>(kEpochDelta);
  std::int64_t sec = since_epoch / 10000000;
  std::int64_t rem = since_epoch % 10000000;
  // Division truncates toward zero, so before 1970 the remainder is negative. Borrowing a second
  // keeps tv_nsec non-negative: -1 tick gives sec -1, rem 9999999, tv_nsec 999999900.
  if (rem < 0) {
    rem += 10000000;
    --sec;
  }
  ts.tv_sec = static_cast<time_t>(sec);
  ts.tv_nsec = static_cast<long>(rem * 100);
  return ts;
}

// Attributes of an entry; link is the lstat of the entry itself when it is
// a symbolic link (st then describes the target, or the link when broken).
DWORD AttributesOf(const struct stat& st, bool link) {
  // Only folders lack ARCHIVE. Read-only follows the owner write bit alone and is never set on a
  // folder.
  DWORD attrs = 0;
  if (S_ISDIR(st.st_mode)) {
    attrs |= FILE_ATTRIBUTE_DIRECTORY;
  } else {
    attrs |= FILE_ATTRIBUTE_ARCHIVE;
    if ((st.st_mode & S_IWUSR) == 0) attrs |= FILE_ATTRIBUTE_READONLY;
  }
  if (link) attrs |= FILE_ATTRIBUTE_REPARSE_POINT;
  return attrs;
}

// The target of a link when there is one; st holds the lstat of host.
void FollowLink(const fs::path& host, struct stat& st, bool& link) {
  // When stat of the target fails, as for a broken link, st keeps the link's own lstat while link
  // stays true.
  link = S_ISLNK(st.st_mode);
  if (link) {
    struct stat target {};
    if (::stat(host.c_str(), &target) == 0) st = target;
  }
}

// lstat, then the target of a link when there is one.
bool StatEntry(const fs::path& host, struct stat& st, bool& link) {
  if (::lstat(host.c_str(), &st) != 0) return false;
  FollowLink(host, st, link);
  return true;
}

template <typename Data>
void FillData(const struct stat& st, bool link, Data& out) {
  out.dwFileAttributes = AttributesOf(st, link);
  // A folder reports size 0. The 64-bit size is split into DWORD halves, so 0x100000005 gives high
  // 1 and low 5.
  std::uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
  out.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  out.nFileSizeLow = static_cast<DWORD>(size);
  out.ftLastWriteTime = FromTimespec(st.st_mtim);
  out.ftLastAccessTime = FromTimespec(st.st_atim);
  // Linux keeps no creation time here: the older of change and write time.
  out.ftCreationTime = FromTimespec(st.st_mtim.tv_sec < st.st_ctim.tv_sec ? st.st_mtim : st.st_ctim);
  // Carries the raw type and permission bits for callers that need the Unix mode.
  out.dwHostMode = st.st_mode & 0xFFFF;
}

// The entry's birth time where the file system keeps one (statx, following
// links); else what FillData put there.
FILETIME BirthTime(const fs::path& host, const FILETIME& fallback) {
  struct statx sx;
  // Flags 0 makes statx follow links. A file system without a birth time leaves STATX_BTIME clear
  // in stx_mask, so the fallback is returned.
  if (::statx(AT_FDCWD, host.c_str(), 0, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME)) return fallback;
  timespec ts{};
  ts.tv_sec = sx.stx_btime.tv_sec;
  ts.tv_nsec = sx.stx_btime.tv_nsec;
  return FromTimespec(ts);
}

// Maps a path with the lstat of its entry; an unmapped one sets
// ERROR_PATH_NOT_FOUND and gives an empty host path.
HostEntry Map(std::wstring_view path) {
  HostEntry entry = MapHostEntry(path);
  if (entry.host.empty()) SetLastError(ERROR_PATH_NOT_FOUND);
  return entry;
}

// ENOENT means the file when its folder exists, else the path.
DWORD MissingCode(const fs::path& host) {
  struct stat st {};
  fs::path parent = host.parent_path();
  // stat follows links, so a parent that is a broken link also counts as a missing path. A bare
  // name has an empty parent and gives ERROR_FILE_NOT_FOUND.
  if (!parent.empty() && ::stat(parent.c_str(), &st) != 0) return ERROR_PATH_NOT_FOUND;
  return ERROR_FILE_NOT_FOUND;
}

bool FailFor(const fs::path& host) {
  // errno is tested before any other call can overwrite it.
  if (errno == ENOENT) return FailWith(MissingCode(host));
  return Fail();
}

// The failure of the mapper's lstat of a missing entry.
bool FailMissing(const HostEntry& entry) {
  // The mapper already knows whether the folder exists, which saves the second stat in
  // MissingCode. Otherwise its saved error is put back into errno so FailFor can translate it.
  if (entry.error == ENOENT && entry.folder_exists) return FailWith(ERROR_FILE_NOT_FOUND);
  errno = entry.error;
  return FailFor(entry.host);
}

// Windows-style wildcard match without case ('*' any run, '?' one character).
bool WildcardMatch(std::wstring_view pattern, std::wstring_view name) {
  // Both sides are lowered first, so matching ignores case as far as ToLowerW does.
  std::wstring p = ToLowerW(pattern);
  std::wstring n = ToLowerW(name);
  std::size_t pi = 0, ni = 0, star = std::wstring::npos, mark = 0;
  while (ni < n.size()) {
    // Greedy with backtracking: star remembers the last '*' and mark how many name characters it
    // has taken. On a mismatch the star takes one more character and matching resumes after it.
    // For "*.txt" on "a.txt", the star first takes nothing and '.' fails on 'a'; the star then
    // takes 'a' and ".txt" matches the rest.
    if (pi < p.size() && (p[pi] == L'?' || p[pi] == n[ni])) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == L'*') {
      star = pi++;
      mark = ni;
    } else if (star != std::wstring::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == L'*') ++pi;
  return pi == p.size();
}

bool CopyBytes(int from, int to) {
  // One 1 MiB buffer is used. Reads and writes are retried on EINTR, and a short write continues
  // until the whole chunk is out.
  std::vector<char> buf(1 << 20);
  for (;;) {
    ssize_t n = ::read(from, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail();
    if (n == 0) return true;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(to, buf.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return Fail();
      done += w;
    }
  }
}

}  // namespace

std::uint64_t FileTimeToU64(const FILETIME& time) noexcept {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME U64ToFileTime(std::uint64_t value) noexcept {
  // FILETIME holds the low half first.
  return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

namespace {

// CreateFileW on a mapped path.
FileObject* OpenMapped(const HostEntry& entry, DWORD desired_access, DWORD disposition, DWORD flags_and_attributes) {
  const fs::path& host = entry.host;
  // FILE_APPEND_DATA alone means O_APPEND; together with GENERIC_WRITE it gives a normal
  // positioned write. Read access is also given when no write is asked, so an access mask of 0
  // opens read-only.
  const bool append = (desired_access & FILE_APPEND_DATA) != 0 && (desired_access & (GENERIC_WRITE | GENERIC_ALL)) == 0;
  const bool write = (desired_access & (GENERIC_WRITE | GENERIC_ALL)) != 0 || append;
  const bool read = (desired_access & (GENERIC_READ | GENERIC_ALL | GENERIC_EXECUTE)) != 0 || !write;
  const bool no_follow = (flags_and_attributes & FILE_FLAG_OPEN_REPARSE_POINT) != 0;
  const bool folder_ok = (flags_and_attributes & FILE_FLAG_BACKUP_SEMANTICS) != 0;

  const struct stat& before = entry.st;
  const bool existed = entry.exists;
  const bool is_link = existed && S_ISLNK(before.st_mode);
  // With FILE_FLAG_OPEN_REPARSE_POINT a link is opened itself, as an O_PATH descriptor that can
  // only be queried. Any write access or creating disposition is refused, CREATE_NEW with
  // ERROR_FILE_EXISTS.
  if (no_follow && is_link) {
    if (write || disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) {
      SetLastError(existed && disposition == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
      return nullptr;
    }
    int fd = ::open(host.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      Fail();
      return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    // The link flag set here makes ReadFile and SetFileTime refuse this handle and the mode
    // setters skip it.
    return new FileObject(fd, false, true, false);
  }

  // O_NOFOLLOW under FILE_FLAG_OPEN_REPARSE_POINT makes open fail with ELOOP if a link has taken
  // the name since the mapper's lstat.
  int flags = O_CLOEXEC | (no_follow ? O_NOFOLLOW : 0) | (append ? O_APPEND : 0);
  flags |= write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
  // OPEN_ALWAYS creates a file without truncating it. TRUNCATE_EXISTING also needs write access.
  switch (disposition) {
    case CREATE_NEW:
      flags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      flags |= O_CREAT | O_TRUNC;
      break;
    case OPEN_EXISTING:
      break;
    case OPEN_ALWAYS:
      flags |= O_CREAT;
      break;
    case TRUNCATE_EXISTING:
      if (!write) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      flags |= O_TRUNC;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
  // Checked on the mapper's lstat, so a file without the owner write bit is refused for write
  // whatever open itself would allow. CREATE_NEW skips the check because O_EXCL then fails with
  // EEXIST.
  if (existed && S_ISREG(before.st_mode) && write && (before.st_mode & S_IWUSR) == 0 && disposition != CREATE_NEW) {
    SetLastError(ERROR_ACCESS_DENIED);  // read-only, whoever asks (root too, as on Windows)
    return nullptr;
  }
  // A folder opens only for reading, and only with FILE_FLAG_BACKUP_SEMANTICS.
  if (existed && S_ISDIR(before.st_mode) && (write || !folder_ok)) {
    SetLastError(disposition == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // Non-blocking for the open only: a FIFO must not hold the caller.
  int fd = ::open(host.c_str(), flags | O_NONBLOCK, kFileCreateMode);
  if (fd < 0) {
    // This comes from CREATE_NEW's O_EXCL when the name exists.
    if (errno == EEXIST) {
      SetLastError(ERROR_FILE_EXISTS);
    } else {
      FailFor(host);
    }
    return nullptr;
  }
  struct stat opened {};
  // The opened descriptor is checked again, since the entry may differ from what the mapper saw.
  // FIFOs, sockets and folders not asked for are closed and refused.
  if (::fstat(fd, &opened) != 0 || S_ISFIFO(opened.st_mode) || S_ISSOCK(opened.st_mode) ||
      (S_ISDIR(opened.st_mode) && !folder_ok)) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Only a name absent at mapping time is reported to the index.
  if (!existed) name_index::NoteAdded(host);
  // As on Windows, CREATE_ALWAYS and OPEN_ALWAYS on an existing file succeed but leave
  // ERROR_ALREADY_EXISTS for the caller.
  SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                       : ERROR_SUCCESS);
  // The folder flag comes from the opened descriptor, not from the earlier lstat.
  return new FileObject(fd, write, false, S_ISDIR(opened.st_mode));
}

}  // namespace

// Share mode, security and template are ignored. Any exception from mapping or opening becomes
// ERROR_NOT_ENOUGH_MEMORY and a null handle.
HANDLE CreateFileW(std::wstring_view path, DWORD desired_access, DWORD share_mode, const void* security,
                   DWORD disposition, DWORD flags_and_attributes, HANDLE template_file) noexcept {
  (void)share_mode;
  (void)security;
  (void)template_file;
  try {
    const HostEntry entry = Map(path);
    if (entry.host.empty()) return nullptr;
    return OpenMapped(entry, desired_access, disposition, flags_and_attributes);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

bool ReadFile(HANDLE file, void* buffer, DWORD size, DWORD* read, void* overlapped) noexcept {
  (void)overlapped;
  // Zeroed first so the count is valid on every failure. overlapped is ignored and reads block. A
  // short read, or 0 at end of file, still succeeds.
  if (read) *read = 0;
  FileObject* f = AsFile(file);
  if (f == nullptr) return false;
  if (f->link()) return FailWith(ERROR_ACCESS_DENIED);
  ssize_t n;
  do {
    n = ::read(f->fd(), buffer, size);
  } while (n < 0 && errno == EINTR);
  // Reading a folder's descriptor gives EISDIR, reported as ERROR_ACCESS_DENIED.
  if (n < 0) return errno == EISDIR ? FailWith(ERROR_ACCESS_DENIED) : Fail();
  if (read) *read = static_cast<DWORD>(n);
  return true;
}

bool WriteFile(HANDLE file, const void* buffer, DWORD size, DWORD* written, void* overlapped) noexcept {
  (void)overlapped;
  if (written) *written = 0;
  FileObject* f = AsFile(file);
  if (f == nullptr) return false;
  if (!f->writable()) return FailWith(ERROR_ACCESS_DENIED);
  const auto* p = static_cast<const char*>(buffer);
  DWORD done = 0;
  // Loops until all size bytes are out, so success never means a short write. *written tracks the
  // bytes done so far even when a later write fails.
  while (done < size) {
    ssize_t n = ::write(f->fd(), p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail();
    done += static_cast<DWORD>(n);
    if (written) *written = done;
  }
  return true;
}

bool SetFilePointerEx(HANDLE file, std::int64_t distance, std::int64_t* new_position, DWORD method) noexcept {
  FileObject* f = AsFile(file);
  if (f == nullptr) return false;
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
  // An unknown method is rejected before lseek is called.
  if (whence < 0) return FailWith(ERROR_INVALID_PARAMETER);
  off_t pos = ::lseek(f->fd(), static_cast<off_t>(distance), whence);
  // With whence already valid, EINVAL means the result would be negative, as with FILE_CURRENT and
  // -10 at position 4.
  if (pos < 0) return errno == EINVAL ? FailWith(ERROR_NEGATIVE_SEEK) : Fail();
  if (new_position) *new_position = pos;
  return true;
}

bool GetFileSizeEx(HANDLE file, std::int64_t* size) noexcept {
  FileObject* f = AsFile(file);
  if (f == nullptr) return false;
  struct stat st {};
  if (::fstat(f->fd(), &st) != 0) return Fail();
  // Folders report 0, matching FillData.
  if (size) *size = S_ISDIR(st.st_mode) ? 0 : st.st_size;
  return true;
}

bool SetEndOfFile(HANDLE file) noexcept {
  FileObject* f = AsFile(file);
  if (f == nullptr) return false;
  if (!f->writable()) return FailWith(ERROR_ACCESS_DENIED);
  // Cuts or extends the file to the current position, so callers place the pointer first with
  // SetFilePointerEx.
  off_t pos = ::lseek(f->fd(), 0, SEEK_CUR);
  if (pos < 0 || ::ftruncate(f->fd(), pos) != 0) return Fail();
  return true;
}

bool FlushFileBuffers(HANDLE file) noexcept {
  FileObject* f = AsFile(file);
  if (f == nullptr) return false;
  if (::fsync(f->fd()) != 0) return Fail();
  return true;
}

bool GetFileTime(HANDLE file, FILETIME* creation, FILETIME* last_access, FILETIME* last_write) noexcept {
  BY_HANDLE_FILE_INFORMATION info;
  // Built on GetFileInformationByHandle, so the creation time is FillData's estimate, not the
  // statx birth time.
  if (!GetFileInformationByHandle(file, &info)) return false;
  if (creation) *creation = info.ftCreationTime;
  if (last_access) *last_access = info.ftLastAccessTime;
  if (last_write) *last_write = info.ftLastWriteTime;
  return true;
}

bool SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* last_access,
                 const FILETIME* last_write) noexcept {
  (void)creation;
  FileObject* f = AsFile(file);
  if (f == nullptr) return false;
  // Handles opened on a link itself are refused.
  if (f->link()) return FailWith(ERROR_ACCESS_DENIED);
  // futimens takes the access time first, then the modification time. The creation time cannot be
  // set and is ignored.
  timespec times[2] = {ToTimespec(last_access), ToTimespec(last_write)};
  if (::futimens(f->fd(), times) != 0) return Fail();
  return true;
}

bool GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* info) noexcept {
  FileObject* f = AsFile(file);
  if (f == nullptr) return false;
  struct stat st {};
  if (::fstat(f->fd(), &st) != 0) return Fail();
  BY_HANDLE_FILE_INFORMATION out;
  FillData(st, f->link(), out);
  // The device number and inode stand in for the volume serial and the file index. The inode is
  // split into its high and low halves.
  out.dwVolumeSerialNumber = static_cast<DWORD>(st.st_dev);
  out.nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
  out.nFileIndexHigh = static_cast<DWORD>(static_cast<std::uint64_t>(st.st_ino) >> 32);
  out.nFileIndexLow = static_cast<DWORD>(st.st_ino);
  if (info) *info = out;
  return true;
}

DWORD GetFileAttributesW(std::wstring_view path) noexcept {
  WIN32_FILE_ATTRIBUTE_DATA data;
  // Any failure, a missing file included, gives INVALID_FILE_ATTRIBUTES, with the last error left
  // by GetFileAttributesExW.
  return GetFileAttributesExW(path, &data) ? data.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

bool GetFileAttributesExW(std::wstring_view path, WIN32_FILE_ATTRIBUTE_DATA* data) noexcept {
  try {
    const HostEntry entry = Map(path);
    if (entry.host.empty()) return false;
    if (!entry.exists) return FailMissing(entry);
    struct stat st = entry.st;
    bool link = false;
    // The mapper's lstat is followed here, so a link reports its target's data plus REPARSE_POINT.
    FollowLink(entry.host, st, link);
    WIN32_FILE_ATTRIBUTE_DATA out;
    FillData(st, link, out);
    // Only this path query tries the birth time; the by-handle queries keep the estimate.
    out.ftCreationTime = BirthTime(entry.host, out.ftCreationTime);
    if (data) *data = out;
    return true;
  } catch (...) {
    return FailWith(ERROR_NOT_ENOUGH_MEMORY);
  }
}

bool SetFileAttributesW(std::wstring_view path, DWORD attributes) noexcept {
  try {
    const HostEntry entry = Map(path);
    const fs::path& host = entry.host;
    if (host.empty()) return false;
    if (!entry.exists) return FailMissing(entry);
    const struct stat& st = entry.st;
    if (S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode)) return true;  // read-only means nothing for these here
    if (::chmod(host.c_str(), ModeWithAttributes(st.st_mode, attributes)) != 0) return Fail();
    return true;
  } catch (...) {
    return FailWith(ERROR_NOT_ENOUGH_MEMORY);
  }
}

bool SetFileHostMode(std::wstring_view path, DWORD mode) noexcept {
  try {
    const HostEntry entry = Map(path);
    const fs::path& host = entry.host;
    if (host.empty()) return false;
    if (!entry.exists) return FailMissing(entry);
    const struct stat& st = entry.st;
    if (S_ISLNK(st.st_mode)) return true;  // never change what a link points to
    // Folders also get owner search, besides read and write.
    if (::chmod(host.c_str(), HostModeFor(mode, S_ISDIR(st.st_mode))) != 0) return Fail();
    return true;
  } catch (...) {
    return FailWith(ERROR_NOT_ENOUGH_MEMORY);
  }
}

HANDLE FindFirstFileW(std::wstring_view pattern, WIN32_FIND_DATAW* data) noexcept {
  try {
    // The pattern splits into a folder and a last component. An empty last component, as after a
    // trailing separator, finds nothing.
    std::wstring folder = wpath::Parent(pattern);
    std::wstring name = wpath::FileName(pattern);
    if (name.empty()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    const fs::path host_dir = Map(folder).host;
    if (host_dir.empty()) return nullptr;
    struct stat dir_st {};
    // stat follows links, so a link to a folder can be searched.
    if (::stat(host_dir.c_str(), &dir_st) != 0 || !S_ISDIR(dir_st.st_mode)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return nullptr;
    }
    auto find = std::make_unique<FindObject>();
    // Filters by the pattern, then stats each match. An entry that vanished between listing and
    // stat is skipped without error.
    auto add = [&](const std::string& entry, const fs::path& host) {
      std::wstring wide = Utf8ToWide(entry);
      if (!WildcardMatch(name, wide)) return;
      struct stat st {};
      bool link = false;
      if (!StatEntry(host, st, link)) return;
      WIN32_FIND_DATAW found;
      FillData(st, link, found);
      found.cFileName = std::move(wide);
      find->entries.push_back(std::move(found));
    };
    const bool has_wildcard = name.find_first_of(L"*?") != std::wstring::npos;
    if (!has_wildcard) {
      // One name: the mapper finds it without listing the folder.
      fs::path host = ToHostPath(pattern);
      // The reported name is the host path's file name. WildcardMatch still checks it against the
      // asked name without case.
      add(host.filename().string(), host);
    } else {
      // Outside a root folder the results start with "." and "..", which directory_iterator never
      // yields. A folder equal to its root name plus one separator counts as a root and gets
      // neither.
      if (wpath::RootName(folder) + L"\\" != wpath::WithTrailingSep(folder)) {
        add(".", host_dir);
        add("..", host_dir / "..");
      }
      std::error_code ec;
      // An error opening or advancing the iterator just ends the listing with what was found so
      // far.
      for (fs::directory_iterator it(host_dir, ec), end; !ec && it != end; it.increment(ec)) {
        add(it->path().filename().string(), it->path());
      }
    }
    // No match at all gives ERROR_FILE_NOT_FOUND rather than an empty search handle.
    if (find->entries.empty()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    if (data) *data = find->entries[0];
    find->next = 1;
    SetLastError(ERROR_SUCCESS);
    // Ownership passes to the caller until FindClose.
    return find.release();
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

bool FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data) noexcept {
  auto* f = dynamic_cast<FindObject*>(find);
  if (f == nullptr) return FailWith(ERROR_INVALID_HANDLE);
  // After the last entry every call gives ERROR_NO_MORE_FILES.
  if (f->next >= f->entries.size()) return FailWith(ERROR_NO_MORE_FILES);
  try {
    if (data) *data = f->entries[f->next];
  } catch (...) {
    return FailWith(ERROR_NOT_ENOUGH_MEMORY);
  }
  // next advances only after the copy, so a throwing copy leaves the same entry for the following
  // call.
  ++f->next;
  return true;
}

bool FindClose(HANDLE find) noexcept {
  auto* f = dynamic_cast<FindObject*>(find);
  if (f == nullptr) return FailWith(ERROR_INVALID_HANDLE);
  delete f;
  return true;
}

bool CreateDirectoryW(std::wstring_view path, const void* security) noexcept {
  (void)security;
  try {
    const fs::path host = Map(path).host;
    if (host.empty()) return false;
    // A missing parent gives ENOENT, reported as ERROR_PATH_NOT_FOUND. An existing entry of any
    // type gives ERROR_ALREADY_EXISTS.
    if (::mkdir(host.c_str(), kFolderCreateMode) != 0) {
      if (errno == EEXIST) return FailWith(ERROR_ALREADY_EXISTS);
      if (errno == ENOENT) return FailWith(ERROR_PATH_NOT_FOUND);
      return Fail();
    }
    name_index::NoteAdded(host);
    return true;
  } catch (...) {
    return FailWith(ERROR_NOT_ENOUGH_MEMORY);
  }
}

bool RemoveDirectoryW(std::wstring_view path) noexcept {
  try {
    const HostEntry entry = Map(path);
    const fs::path& host = entry.host;
    if (host.empty()) return false;
    if (!entry.exists) return FailMissing(entry);
    // The type comes from lstat, so a link to a folder gives ERROR_DIRECTORY and is left in place.
    if (!S_ISDIR(entry.st.st_mode)) return FailWith(ERROR_DIRECTORY);
    if (::rmdir(host.c_str()) != 0) return Fail();
    name_index::NoteRemoved(host);
    // Drops whatever the index held below the removed folder.
    name_index::ForgetTree(host);
    return true;
  } catch (...) {
    return FailWith(ERROR_NOT_ENOUGH_MEMORY);
  }
}

bool DeleteFileW(std::wstring_view path) noexcept {
  try {
    const HostEntry entry = Map(path);
    const fs::path& host = entry.host;
    if (host.empty()) return false;
    if (!entry.exists) return FailMissing(entry);
    const struct stat& st = entry.st;
    // Folders need RemoveDirectoryW. A regular file without the owner write bit is refused as
    // read-only. A link is unlinked itself, since st comes from lstat.
    if (S_ISDIR(st.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
    if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) return FailWith(ERROR_ACCESS_DENIED);
    if (::unlink(host.c_str()) != 0) return Fail();
    name_index::NoteRemoved(host);
    return true;
  } catch (...) {
    return FailWith(ERROR_NOT_ENOUGH_MEMORY);
  }
}

bool MoveFileExW(std::wstring_view from, std::wstring_view to, DWORD flags) noexcept {
  try {
    const HostEntry source = Map(from);
    const fs::path& a = source.host;
    if (a.empty()) return false;
    fs::path b = Map(to).host;
    if (b.empty()) return false;
    if (!source.exists) return FailMissing(source);
    if (b == a) {
      // The target names the source itself, in its case or another: a
      // change of case renames it to the name as asked.
      const std::string name = WideToUtf8(wpath::FileName(wpath::Normalize(to)));
      // Moving "Foo" to "foo" maps both to the host "Foo". b becomes the same folder plus "foo",
      // so the rename changes only the case.
      if (!name.empty() && name != a.filename().native()) b = a.parent_path() / name;
    }
    const struct stat& st = source.st;
    const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
    // RENAME_NOREPLACE makes an existing target fail with EEXIST unless MOVEFILE_REPLACE_EXISTING
    // is set.
    int rc = ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), replace ? 0 : RENAME_NOREPLACE);
    // Across file systems rename gives EXDEV. With MOVEFILE_COPY_ALLOWED a regular file is copied,
    // times and read-only bit included, and then the source is unlinked. Folders and links are not
    // copied.
    if (rc != 0 && errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) != 0 && S_ISREG(st.st_mode)) {
      if (!CopyFileW(from, to, !replace)) return false;
      if (::unlink(a.c_str()) != 0) return Fail();
      name_index::NoteRemoved(a);
      return true;
    }
    if (rc != 0) {
      if (errno == EEXIST) return FailWith(ERROR_ALREADY_EXISTS);
      if (errno == ENOENT) return FailWith(ERROR_PATH_NOT_FOUND);
      return Fail();
    }
    name_index::NoteMoved(a, b);
    // What the index knew below a moved folder, or below a folder it
    // replaced, no longer holds.
    if (S_ISDIR(st.st_mode)) {
      // Both trees are forgotten: the old place of the folder, and whatever the target used to
      // hold.
      name_index::ForgetTree(a);
      name_index::ForgetTree(b);
    }
    return true;
  } catch (...) {
    return FailWith(ERROR_NOT_ENOUGH_MEMORY);
  }
}

bool CopyFileW(std::wstring_view from, std::wstring_view to, bool fail_if_exists) noexcept {
  // Opened without FILE_FLAG_BACKUP_SEMANTICS, so OpenMapped refuses a folder source with
  // ERROR_ACCESS_DENIED before the attribute check runs.
  ScopedHandle src(CreateFileW(from, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0));
  if (!src) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(src.get(), &info)) return false;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FailWith(ERROR_ACCESS_DENIED);
  // fail_if_exists picks CREATE_NEW, which fails with ERROR_FILE_EXISTS when the target already
  // exists.
  ScopedHandle dst(CreateFileW(to, GENERIC_WRITE, 0, nullptr, fail_if_exists ? CREATE_NEW : CREATE_ALWAYS, 0));
  if (!dst) return false;
  auto* s = static_cast<FileObject*>(src.get());
  auto* d = static_cast<FileObject*>(dst.get());
  if (!CopyBytes(s->fd(), d->fd())) return false;
  // Access and write times are copied. The creation time is not.
  if (!SetFileTime(dst.get(), nullptr, &info.ftLastAccessTime, &info.ftLastWriteTime)) return false;
  dst.reset();
  // A read-only source gives a read-only copy. No other attribute bit is copied.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) return SetFileAttributesW(to, FILE_ATTRIBUTE_READONLY);
  SetLastError(ERROR_SUCCESS);
  return true;
}

namespace {

// Set only through file_testing, to force CreatePendingFileW onto its side-name path.
std::atomic<bool> g_side_names_only{false};

// Whether linkat may name a nameless file by its descriptor alone; older
// kernels want a capability for that, and the /proc name serves instead.
std::atomic<bool> g_link_by_descriptor{true};

// Gives the nameless file of fd the host path to (which must not exist).
bool LinkNameless(int fd, const fs::path& to) {
  if (g_link_by_descriptor.load(std::memory_order_relaxed)) {
    // AT_EMPTY_PATH names the file by its descriptor alone. Other errors, such as EEXIST, go
    // straight back to the caller.
    if (::linkat(fd, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != EPERM && errno != ENOENT) return false;
    // ENOENT is also a missing folder: the /proc name below tells which.
  }
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
  // The direct route is dropped only after the /proc link worked, so a missing folder (ENOENT from
  // both) leaves it in use.
  g_link_by_descriptor.store(false, std::memory_order_relaxed);
  return true;
}

// Names the nameless file of fd at to, replacing a file or link there: the
// file gets a fresh name beside it first, then takes the place in one rename.
bool LinkNamelessReplacing(int fd, const fs::path& to) {
  if (LinkNameless(fd, to)) return true;
  if (errno != EEXIST) return false;
  // The pid and a process-wide counter make side names distinct. A side name that already exists
  // is skipped, for up to 100 tries; "a.txt" first tries "a.txt.new-<pid>-0".
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path side = to;
    side += ".new-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    if (!LinkNameless(fd, side)) {
      if (errno == EEXIST) continue;
      return false;
    }
    // rename replaces the target in one step. On failure the side name is removed and the rename's
    // errno is kept for the caller.
    if (::rename(side.c_str(), to.c_str()) == 0) return true;
    const int error = errno;
    ::unlink(side.c_str());
    errno = error;
    return false;
  }
  errno = EEXIST;
  return false;
}

}  // namespace

HANDLE CreatePendingFileW(std::wstring_view path, DWORD flags) noexcept {
  try {
    HostEntry entry = Map(path);
    if (entry.host.empty()) return nullptr;
    fs::path target = std::move(entry.host);
    if (entry.exists) {
      // An existing folder is refused at once. An existing file is kept unless
      // PENDING_FILE_REMOVE_EXISTING is set; otherwise the commit replaces it.
      if (S_ISDIR(entry.st.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return nullptr;
      }
      if ((flags & PENDING_FILE_REMOVE_EXISTING) != 0) {
        if (::unlink(target.c_str()) != 0) {
          Fail();
          return nullptr;
        }
        name_index::NoteRemoved(target);
        // The new file takes the name as asked, not the one it replaces.
        const std::string asked = WideToUtf8(wpath::FileName(wpath::Normalize(path)));
        if (!asked.empty()) target.replace_filename(asked);
      }
    }
    // The folder with its separator ("/" for a file at the top).
    const std::size_t slash = target.native().rfind('/');
    // "/data/a.txt" gives "/data/" and "/a.txt" gives "/". A path with no slash falls back to ".".
    const std::string dir = slash == std::string::npos ? "." : target.native().substr(0, slash + 1);
    int fd = -1;
    if (g_side_names_only.load(std::memory_order_relaxed)) {
      errno = EOPNOTSUPP;
    } else {
      // O_TMPFILE makes a file with no name in that folder, visible nowhere until committed.
      fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kFileCreateMode);
    }
    if (fd >= 0) {
      auto file = std::make_unique<FileObject>(fd, true, false, false);
      file->MakePending(std::move(target), {});
      SetLastError(ERROR_SUCCESS);
      return file.release();
    }
    // A missing folder fails now rather than falling back to a side name.
    if (errno == ENOENT || errno == ENOTDIR) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return nullptr;
    }
    // EOPNOTSUPP, EISDIR and EINVAL are how open reports that O_TMPFILE is not available;
    // EOPNOTSUPP is also set when side names are forced. Any other error fails.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      Fail();
      return nullptr;
    }
    // No nameless files on this file system: a side name stands in, never
    // written through a link found there.
    const HostEntry side = Map(std::wstring(path) + L".partial");
    if (side.host.empty()) return nullptr;
    // FILE_FLAG_OPEN_REPARSE_POINT refuses to write through a link at the side name, and
    // CREATE_ALWAYS truncates a stale ".partial" found there.
    FileObject* file = OpenMapped(side, GENERIC_WRITE, CREATE_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT);
    if (file == nullptr) return nullptr;
    // The side path is kept so the commit renames it and the destructor can remove it.
    file->MakePending(std::move(target), side.host);
    SetLastError(ERROR_SUCCESS);
    return file;
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

bool CommitPendingFileW(HANDLE handle) noexcept {
  FileObject* file = AsFile(handle);
  if (file == nullptr) return false;
  // A handle that never was pending, or is already committed, gives ERROR_INVALID_PARAMETER.
  if (!file->pending()) return FailWith(ERROR_INVALID_PARAMETER);
  try {
    const fs::path& target = file->target();
    // Both replace a file or link and refuse a folder (EISDIR).
    const bool done = file->side().empty() ? LinkNamelessReplacing(file->fd(), target)
                                           : ::rename(file->side().c_str(), target.c_str()) == 0;
    if (!done) {
      if (errno == ENOENT || errno == ENOTDIR) return FailWith(ERROR_PATH_NOT_FOUND);
      return Fail();
    }
    // A nameless file gains a new name, while a side file moves one, so the index is told
    // differently.
    if (file->side().empty()) {
      name_index::NoteAddedInRun(target);
    } else {
      name_index::NoteMoved(file->side(), target);
    }
    file->Committed();
    SetLastError(ERROR_SUCCESS);
    return true;
  } catch (...) {
    return FailWith(ERROR_NOT_ENOUGH_MEMORY);
  }
}

bool SetFileHostModeByHandle(HANDLE handle, DWORD mode) noexcept {
  FileObject* file = AsFile(handle);
  if (file == nullptr) return false;
  if (file->link()) return true;  // never change what a link points to
  if (::fchmod(file->fd(), HostModeFor(mode, file->folder())) != 0) return Fail();
  return true;
}

bool SetFileAttributesByHandle(HANDLE handle, DWORD attributes) noexcept {
  FileObject* file = AsFile(handle);
  if (file == nullptr) return false;
  // Handles opened on a link itself are skipped without error.
  if (file->link()) return true;
  struct stat st {};
  if (::fstat(file->fd(), &st) != 0) return Fail();
  if (S_ISDIR(st.st_mode)) return true;  // read-only means nothing for a folder here
  if (::fchmod(file->fd(), ModeWithAttributes(st.st_mode, attributes)) != 0) return Fail();
  return true;
}

namespace file_testing {

// Applies to CreatePendingFileW calls made after it.
void UseSideNamesForPendingFiles(bool on) { g_side_names_only.store(on, std::memory_order_relaxed); }

}  // namespace file_testing

}  // namespace os
