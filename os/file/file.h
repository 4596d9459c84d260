// Files and folders of the emulated machine, by their Windows paths.
//
// Every call maps its path through ToHostPath (so names match without case)
// and reports failures through the last error with the Windows codes.
// Host rules that the layer adds:
//  - Nothing is created writable by others: files get 0664 and folders 0775,
//    less the process umask; SetFileHostMode masks the same way.
//  - FILE_FLAG_OPEN_REPARSE_POINT opens a symbolic link itself, never its
//    target, and a write through such a handle is refused; attribute queries
//    describe a link with FILE_ATTRIBUTE_REPARSE_POINT.
//  - Share modes are accepted and not enforced: Linux has no mandatory
//    sharing between open files.
//  - Failed opens return a null handle (not INVALID_HANDLE_VALUE).
// Every function may be called from any thread; a handle is used by one
// thread at a time.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "os/base/handle.h"
#include "os/file/access.h"

namespace os {

// Plain data (no member initialisers), so that it can sit in a union.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
static_assert(sizeof(FILETIME) == 8);

// FILETIME as one 64-bit count of 100 ns since 1601-01-01, and back.
std::uint64_t FileTimeToU64(const FILETIME& time) noexcept;
FILETIME U64ToFileTime(std::uint64_t value) noexcept;

inline constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;
inline constexpr DWORD FILE_FLAG_OPEN_REPARSE_POINT = 0x00200000;

inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;

inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
inline constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;

// Opens or creates a file (a folder with FILE_FLAG_BACKUP_SEMANTICS, for its
// times and attributes). dispositions: CREATE_NEW, CREATE_ALWAYS,
// OPEN_EXISTING, OPEN_ALWAYS, TRUNCATE_EXISTING. CREATE_ALWAYS and
// OPEN_ALWAYS leave ERROR_ALREADY_EXISTS as the last error when the file was
// there, 0 otherwise. Of flags_and_attributes only the FILE_FLAG_* bits
// below are used.
HANDLE CreateFileW(std::wstring_view path, DWORD desired_access, DWORD share_mode, const void* security,
                   DWORD disposition, DWORD flags_and_attributes, HANDLE template_file = nullptr) noexcept;

// Reads up to size bytes; 0 read at the end of the file is success.
bool ReadFile(HANDLE file, void* buffer, DWORD size, DWORD* read, void* overlapped = nullptr) noexcept;
// Writes all size bytes unless an error stops it (*written says how many).
bool WriteFile(HANDLE file, const void* buffer, DWORD size, DWORD* written, void* overlapped = nullptr) noexcept;
// Moves the file pointer; before the start: ERROR_NEGATIVE_SEEK.
bool SetFilePointerEx(HANDLE file, std::int64_t distance, std::int64_t* new_position, DWORD method) noexcept;
bool GetFileSizeEx(HANDLE file, std::int64_t* size) noexcept;
// Cuts or extends the file at the current file pointer.
bool SetEndOfFile(HANDLE file) noexcept;
bool FlushFileBuffers(HANDLE file) noexcept;
// Null pointers leave a time as it is; a creation time cannot be set here.
bool GetFileTime(HANDLE file, FILETIME* creation, FILETIME* last_access, FILETIME* last_write) noexcept;
bool SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* last_access,
                 const FILETIME* last_write) noexcept;

struct BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes = 0;
  FILETIME ftCreationTime{};
  FILETIME ftLastAccessTime{};
  FILETIME ftLastWriteTime{};
  DWORD dwVolumeSerialNumber = 0;
  DWORD nFileSizeHigh = 0;
  DWORD nFileSizeLow = 0;
  DWORD nNumberOfLinks = 0;
  DWORD nFileIndexHigh = 0;
  DWORD nFileIndexLow = 0;
  // Host extension: the POSIX mode (type and permission bits).
  DWORD dwHostMode = 0;
};
bool GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* info) noexcept;

struct WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes = 0;
  FILETIME ftCreationTime{};
  FILETIME ftLastAccessTime{};
  FILETIME ftLastWriteTime{};
  DWORD nFileSizeHigh = 0;
  DWORD nFileSizeLow = 0;
  // Host extension: the POSIX mode of the entry (of a link's target when it
  // has one).
  DWORD dwHostMode = 0;
};

// INVALID_FILE_ATTRIBUTES with the last error set when the path is missing.
DWORD GetFileAttributesW(std::wstring_view path) noexcept;
// The creation time is the entry's birth time where the host's file system
// keeps one (statx), else the older of its change and write times.
bool GetFileAttributesExW(std::wstring_view path, WIN32_FILE_ATTRIBUTE_DATA* data) noexcept;
// Only FILE_ATTRIBUTE_READONLY has an effect (the write bits of the mode).
bool SetFileAttributesW(std::wstring_view path, DWORD attributes) noexcept;
// Host extension: gives an entry the permission bits of mode, less the umask
// and never writable by others; the owner keeps read and write (and search on
// a folder). A symbolic link is left as it is.
bool SetFileHostMode(std::wstring_view path, DWORD mode) noexcept;

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes = 0;
  FILETIME ftCreationTime{};
  FILETIME ftLastAccessTime{};
  FILETIME ftLastWriteTime{};
  DWORD nFileSizeHigh = 0;
  DWORD nFileSizeLow = 0;
  std::wstring cFileName;
  DWORD dwHostMode = 0;
};

// Lists a folder: pattern is "<folder>\<name>" where the name may hold '*'
// and '?' (matched without case); "." and ".." are listed as on Windows.
// ERROR_FILE_NOT_FOUND when nothing matches. The handle is closed with
// FindClose (ScopedFindHandle).
HANDLE FindFirstFileW(std::wstring_view pattern, WIN32_FIND_DATAW* data) noexcept;
// ERROR_NO_MORE_FILES after the last entry.
bool FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data) noexcept;
bool FindClose(HANDLE find) noexcept;
using ScopedFindHandle = Scoped<HANDLE, FindClose>;

bool CreateDirectoryW(std::wstring_view path, const void* security = nullptr) noexcept;
// Only an empty folder (ERROR_DIR_NOT_EMPTY otherwise); a link is not a folder.
bool RemoveDirectoryW(std::wstring_view path) noexcept;
// Removes a file or a link; a folder or a read-only file: ERROR_ACCESS_DENIED.
bool DeleteFileW(std::wstring_view path) noexcept;
// Renames; an existing target is replaced only with MOVEFILE_REPLACE_EXISTING
// (else ERROR_ALREADY_EXISTS), across file systems only with
// MOVEFILE_COPY_ALLOWED.
bool MoveFileExW(std::wstring_view from, std::wstring_view to, DWORD flags) noexcept;
// Copies a file's bytes, last write time and read-only state; an existing
// target is an error when fail_if_exists (ERROR_FILE_EXISTS).
bool CopyFileW(std::wstring_view from, std::wstring_view to, bool fail_if_exists) noexcept;

// Host extension: a file that takes its name only once it is complete, so
// that no one ever finds it half written under that name. CreatePendingFileW
// opens a new file for writing in path's folder, which must exist; until
// CommitPendingFileW it has no name (where the folder's file system cannot
// hold a nameless file, it has a side name, path with ".partial" appended).
// The path is mapped once, here: the commit names the file at the entry
// found then, replacing a file or link that is there by that time (a link is
// replaced, never written through). A folder at path fails either call with
// ERROR_DIRECTORY. With PENDING_FILE_REMOVE_EXISTING a file or link found at
// path is removed at once, read-only or not, and the file is named as path
// asks. Closing the handle without a commit drops the file; so does the end
// of the process for a nameless one. The handle stays open for writing after
// the commit.
inline constexpr DWORD PENDING_FILE_REMOVE_EXISTING = 0x1;
HANDLE CreatePendingFileW(std::wstring_view path, DWORD flags = 0) noexcept;
bool CommitPendingFileW(HANDLE file) noexcept;

// Host extensions on an open handle, as SetFileHostMode and
// SetFileAttributesW do by path: they spare the caller a second lookup of a
// file it holds. A link opened with FILE_FLAG_OPEN_REPARSE_POINT and a folder
// are left as they are by SetFileAttributesByHandle; SetFileHostModeByHandle
// leaves a link alone.
bool SetFileHostModeByHandle(HANDLE file, DWORD mode) noexcept;
bool SetFileAttributesByHandle(HANDLE file, DWORD attributes) noexcept;

}  // namespace os
