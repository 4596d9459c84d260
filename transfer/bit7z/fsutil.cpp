/*
 * Wraps the platform's os file calls in the forms the codec layer needs: metadata lookup
 * translated into the codec's attribute word, recursive folder creation, path helpers and a File
 * handle class. FileEntry resolves a path to be archived and its name inside the archive, while
 * CInFileStream and COutFileStream expose a File to the codec as COM-style streams that move data
 * in kChunkSize pieces. Failures come back as false with the platform's last error set, which
 * LastErrorHresult turns into the HRESULT the stream methods return.
 */
#include "transfer/bit7z/fsutil.h"

#include "os/base/error.h"
#include "os/base/text.h"
#include "os/file/file.h"
#include "os/file/path.h"
#include "transfer/bit7z/bitexception.h"

namespace bit7z {
namespace filesystem {

using os::wpath::IsSep;

namespace {

// Set as the last error when a path names a data stream, which this platform does not have.
constexpr std::uint32_t kErrorCallNotImplemented = 120;

// The attributes the codec stores: the Windows ones (a link described by its
// target) with the POSIX mode in the high 16 bits.
std::uint32_t CodecAttributes(os::DWORD attributes, os::DWORD host_mode) {
  // Example: a file with mode 0644 gives its Windows bits, plus 0x8000, plus 0x1A4 << 16; the
  // reparse bit is cleared so a link reads as the file it points to.
  return (attributes & ~os::FILE_ATTRIBUTE_REPARSE_POINT) | FILE_ATTRIBUTE_UNIX_EXTENSION |
         (static_cast<std::uint32_t>(host_mode & 0xFFFF) << 16);
}

template <typename Data>
void FillFindData(const Data& data, FindData& out) {
  out.attributes = CodecAttributes(data.dwFileAttributes, data.dwHostMode);
  // The two 32-bit halves are joined: a high part of 1 and a low part of 0 give 4294967296.
  out.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  out.creation_time = data.ftCreationTime;
  out.last_access_time = data.ftLastAccessTime;
  out.last_write_time = data.ftLastWriteTime;
}
// Length of the root prefix of a Windows path (see CreateFolderTree).
std::size_t RootPrefixLength(const std::wstring& p) {
  auto sep = [&](std::size_t i) { return i < p.size() && IsSep(p[i]); };
  auto server_share = [&](std::size_t start) -> std::size_t {
    // server\share\ from start; 0 when incomplete.
    std::size_t i = start;
    while (i < p.size() && !IsSep(p[i])) ++i;
    // An empty server name, or no separator after it, means no share follows, so the whole prefix
    // counts as incomplete.
    if (i == start || i >= p.size()) return 0;
    std::size_t j = ++i;
    while (j < p.size() && !IsSep(p[j])) ++j;
    if (j == i) return 0;
    // A separator after the share belongs to the prefix: for \\srv\share\x from start 2, i stops
    // at 5, j at 11 and then 12, so the result is 10 and the prefix 12.
    if (j < p.size()) ++j;
    return j - start;
  };
  // Device namespace: just the four characters \\.\.
  if (p.size() >= 4 && sep(0) && sep(1) && p[2] == L'.' && sep(3)) return 4;
  if (p.size() >= 4 && sep(0) && sep(1) && p[2] == L'?' && sep(3)) {
    // \\?\UNC\server\share\: for \\?\UNC\srv\share\x this gives 8 + 10 = 18.
    if (p.size() >= 8 && os::EqualsNoCase(p.substr(4, 3), L"UNC") && sep(7)) {
      std::size_t n = server_share(8);
      return n == 0 ? 0 : 8 + n;
    }
    std::size_t i = 4;
    while (i < p.size() && !IsSep(p[i])) ++i;
    return i < p.size() ? i + 1 : 0;
  }
  // A drive with a separator, C:\, gives 3; a drive-relative C:x falls through to 0.
  if (p.size() >= 3 && p[1] == L':' && sep(2)) return 3;
  if (sep(0) && sep(1)) {
    std::size_t n = server_share(2);
    return n == 0 ? 0 : 2 + n;
  }
  // \x gives 1, and relative paths give 0.
  if (sep(0)) return 1;
  return 0;
}

// The POSIX mode an item's attributes carry, for SetFileHostMode: a link
// item is restored as a plain file holding its target, so it gets the mode of
// an ordinary file, not the link's 0777.
std::uint32_t CarriedMode(std::uint32_t attributes) {
  std::uint32_t mode = attributes >> 16;
  return (mode & kPosixTypeMask) == kPosixSymlink ? 0666 : mode;
}

bool IsDriveRoot(const std::wstring& p) {
  std::wstring s = p;
  if (s.size() >= 4 && IsSep(s[0]) && IsSep(s[1]) && s[2] == L'?' && IsSep(s[3])) s = s.substr(4);
  return s.size() == 3 && s[1] == L':' && IsSep(s[2]);
}

}  // namespace

std::uint32_t GetAttributes(const std::wstring& path) {
  os::WIN32_FILE_ATTRIBUTE_DATA data;
  // INVALID_FILE_ATTRIBUTES marks a failed lookup, with the platform's last error left for the
  // caller.
  if (!os::GetFileAttributesExW(path, &data)) return INVALID_FILE_ATTRIBUTES;
  return CodecAttributes(data.dwFileAttributes, data.dwHostMode);
}

bool SetAttributes(const std::wstring& path, std::uint32_t attributes) {
  os::DWORD current = os::GetFileAttributesW(path);
  if (current == INVALID_FILE_ATTRIBUTES) return false;
  if ((current & os::FILE_ATTRIBUTE_REPARSE_POINT) != 0) return true;  // never change what a link points to
  if ((attributes & FILE_ATTRIBUTE_UNIX_EXTENSION) != 0) {
    // The POSIX mode is applied first; a failure there returns before the read-only bit is
    // touched.
    if (!os::SetFileHostMode(path, CarriedMode(attributes))) return false;
  }
  // Only files take read-only, and it replaces the whole attribute word; folders keep theirs, and
  // without the bit nothing more is set.
  if ((current & FILE_ATTRIBUTE_DIRECTORY) == 0 && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return os::SetFileAttributesW(path, FILE_ATTRIBUTE_READONLY);
  }
  return true;
}

bool FindFile(const std::wstring& path, FindData& out) {
  os::WIN32_FILE_ATTRIBUTE_DATA data;
  if (!os::GetFileAttributesExW(path, &data)) return false;
  FillFindData(data, out);
  // The name as the folder holds it, which may differ from the path's in
  // case. A name with wildcard characters (no Windows name has them) would
  // be taken as a pattern by the listing: it is kept as given.
  out.name = os::wpath::FileName(path);
  if (out.name.find_first_of(L"*?") == std::wstring::npos) {
    os::WIN32_FIND_DATAW found;
    os::ScopedFindHandle find(os::FindFirstFileW(path, &found));
    // When the listing fails, the name taken from the path is kept.
    if (find) out.name = std::move(found.cFileName);
  }
  return true;
}

bool CreateDirectory(const std::wstring& path) { return os::CreateDirectoryW(path); }

bool DeleteFile(const std::wstring& path) { return os::DeleteFileW(path); }

bool RenameFile(const std::wstring& from, const std::wstring& to) {
  return os::MoveFileExW(from, to, os::MOVEFILE_REPLACE_EXISTING);
}

bool IsFolder(const std::wstring& path) {
  std::uint32_t attrs = GetAttributes(path);
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool Exists(const std::wstring& path) { return GetAttributes(path) != INVALID_FILE_ATTRIBUTES; }

std::wstring FolderPart(const std::wstring& path) {
  // Either separator counts; a path without one has an empty folder part, and C:\x gives C:
  // without its separator.
  std::size_t pos = path.find_last_of(L"\\/");
  return pos == std::wstring::npos ? std::wstring() : path.substr(0, pos);
}

std::wstring FileName(const std::wstring& path, bool keep_extension) {
  std::size_t sep = path.find_last_of(L"\\/");
  std::size_t start = sep == std::wstring::npos ? 0 : sep + 1;
  std::wstring name = path.substr(start);
  if (!keep_extension) {
    // The dot is searched in the whole path and checked against start, so dots in folder names are
    // ignored: for a.b\c the dot at 1 lies before start 4 and the name stays c.
    std::size_t dot = path.find_last_of(L'.');
    if (dot != std::wstring::npos && dot >= start) name = path.substr(start, dot - start);
  }
  return name;
}

bool IsRelative(const std::wstring& path) {
  if (path.empty()) return true;
  if (IsSep(path[0])) return false;
  // A colon as second character counts as a drive, so C:x is treated as not relative.
  if (path.size() > 1 && path[1] == L':') return false;
  return true;
}

bool CreateFolderTree(const std::wstring& original) {
  // An existing folder needs no work, and a drive root that is not an existing folder cannot be
  // made.
  if (IsFolder(original)) return true;
  if (IsDriveRoot(original)) return false;
  std::wstring path = original;
  if (!path.empty() && IsSep(path.back())) {
    path.pop_back();
    if (path.empty()) return true;
  }
  std::size_t root = RootPrefixLength(path);
  std::wstring current = path;
  // Going up until a folder can be created or already exists.
  for (;;) {
    // Going up: CreateDirectory fails while a parent is missing, and any error other than
    // already-exists moves one component up.
    if (CreateDirectory(current)) break;
    if (os::LastError() == os::ERROR_ALREADY_EXISTS) {
      if (!IsFolder(current)) return false;
      break;
    }
    std::size_t pos = current.find_last_of(L"\\/");
    // Gives up without creating anything once the next cut would fall inside the root prefix or at
    // a leading separator: for C:\a the cut at 2 is below the root length 3.
    if (pos == std::wstring::npos || pos == 0 || (pos == 1 && IsSep(current[0])) || pos < root) {
      return false;
    }
    current.resize(pos);
  }
  // Going down: the remaining components of the original path.
  std::size_t pos = current.size();
  // Example: for C:\a\b\c with C:\a present, current stops at C:\a of length 4, then this loop
  // makes C:\a\b and C:\a\b\c.
  while (pos < path.size()) {
    std::size_t next = pos + 1;
    while (next < path.size() && !IsSep(path[next])) ++next;
    std::wstring step = path.substr(0, next);
    // An already existing folder at a step is accepted; an existing file there makes the call
    // fail.
    if (!CreateDirectory(step) && !(os::LastError() == os::ERROR_ALREADY_EXISTS && IsFolder(step))) return false;
    pos = next;
  }
  return true;
}

bool DeleteFileForced(const std::wstring& path) {
  std::uint32_t attrs = GetAttributes(path);
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
      (attrs & FILE_ATTRIBUTE_READONLY) != 0) {
    // A read-only file is made writable first so the delete can succeed; its other attributes are
    // kept.
    if (!os::SetFileAttributesW(path, attrs & ~FILE_ATTRIBUTE_READONLY)) return false;
  }
  return DeleteFile(path);
}

bool LookUpFile(const std::wstring& path, FileInfo& out) {
  out = FileInfo{};
  // Named data stream: "file:stream" in the last component.
  std::size_t last_sep = path.find_last_of(L"\\/");
  std::size_t comp = last_sep == std::wstring::npos ? 0 : last_sep + 1;
  std::size_t colon = path.find(L':', comp);
  // A colon at index 1 of the first component is a drive letter, so the search resumes at 2:
  // C:file:s then finds the colon at 6.
  if (colon == 1 && comp == 0) colon = path.find(L':', 2);  // the drive letter's colon
  // A trailing colon names no stream, and a stream path whose base file is missing falls through
  // to the normal lookup below.
  if (colon != std::wstring::npos && colon + 1 < path.size()) {
    FindData fd;
    if (FindFile(path.substr(0, colon), fd)) {
      // This platform has no named streams.
      os::SetLastError(kErrorCallNotImplemented);
      return false;
    }
  }
  const bool drive_root = IsDriveRoot(path);
  if (drive_root || (path.size() == 1 && IsSep(path[0]))) {
    // A root has only its attributes, and a drive root its letter as name.
    std::uint32_t attrs = GetAttributes(path);
    if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
    out.attributes = attrs;
    if (drive_root) {
      std::wstring s = path;
      if (s.size() > 4 && s[2] == L'?') s = s.substr(4);
      out.name = s.substr(0, 2);
    }
    return true;
  }
  FindData fd;
  if (!FindFile(path, fd)) return false;
  out.size = fd.size;
  out.creation_time = fd.creation_time;
  out.last_access_time = fd.last_access_time;
  out.last_write_time = fd.last_write_time;
  out.attributes = fd.attributes;
  out.name = fd.name;
  return true;
}

// ---- File ----

bool File::openRead(const std::wstring& path) {
  close();
  // Shared for reading only, and only an existing file opens.
  handle_.reset(os::CreateFileW(path, os::GENERIC_READ, os::FILE_SHARE_READ, nullptr, os::OPEN_EXISTING, 0));
  return isOpen();
}

bool File::openWrite(const std::wstring& path, Disposition disposition) {
  close();
  // kCreateNew fails on an existing file, kCreateAlways creates or truncates, and any other
  // disposition opens an existing file only.
  os::DWORD how = disposition == kCreateNew      ? os::CREATE_NEW
                  : disposition == kCreateAlways ? os::CREATE_ALWAYS
                                                 : os::OPEN_EXISTING;
  // A link in the item's place is never written through.
  handle_.reset(os::CreateFileW(path, os::GENERIC_WRITE, 0, nullptr, how, os::FILE_FLAG_OPEN_REPARSE_POINT));
  return isOpen();
}

bool File::openPending(const std::wstring& path) {
  close();
  handle_.reset(os::CreatePendingFileW(path, os::PENDING_FILE_REMOVE_EXISTING));
  return isOpen();
}

bool File::commit() { return os::CommitPendingFileW(handle_.get()); }

bool File::read(void* data, std::uint32_t size, std::uint32_t& done) {
  done = 0;
  return os::ReadFile(handle_.get(), data, size, &done);
}

bool File::write(const void* data, std::uint32_t size, std::uint32_t& done) {
  done = 0;
  return os::WriteFile(handle_.get(), data, size, &done);
}

bool File::seek(std::int64_t distance, std::uint32_t origin, std::uint64_t* new_position) {
  std::int64_t pos = 0;
  if (!os::SetFilePointerEx(handle_.get(), distance, &pos, origin)) return false;
  if (new_position) *new_position = static_cast<std::uint64_t>(pos);
  return true;
}

bool File::length(std::uint64_t& size) {
  std::int64_t n = 0;
  if (!os::GetFileSizeEx(handle_.get(), &n)) return false;
  size = static_cast<std::uint64_t>(n);
  return true;
}

bool File::setLength(std::uint64_t size) {
  // Leaves the file pointer at size; COutFileStream::SetSize seeks back to the previous position
  // afterwards.
  return seek(static_cast<std::int64_t>(size), os::FILE_BEGIN, nullptr) && os::SetEndOfFile(handle_.get());
}

// Only the last-write time is set; the null pointers leave creation and access times as they are.
bool File::setLastWriteTime(const FILETIME& time) { return os::SetFileTime(handle_.get(), nullptr, nullptr, &time); }

bool File::setAttributes(std::uint32_t attributes) {
  // Unlike SetAttributes this works on the open handle, with no link or folder check before
  // applying the bits.
  if ((attributes & FILE_ATTRIBUTE_UNIX_EXTENSION) != 0 &&
      !os::SetFileHostModeByHandle(handle_.get(), CarriedMode(attributes))) {
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return os::SetFileAttributesByHandle(handle_.get(), FILE_ATTRIBUTE_READONLY);
  }
  return true;
}

bool File::info(FindData& out) {
  os::BY_HANDLE_FILE_INFORMATION data;
  if (!os::GetFileInformationByHandle(handle_.get(), &data)) return false;
  FillFindData(data, out);
  return true;
}

bool File::close() {
  handle_.reset();
  return true;
}

}  // namespace filesystem

HRESULT LastErrorHresult() {
  std::uint32_t err = os::LastError();
  // An error of 0 still maps to E_FAIL, so a failed call never returns a code built from 0.
  return err == 0 ? E_FAIL : HResultFromWin32(err);
}

// ---- FileEntry ----

FileEntry::FileEntry(const std::wstring& path, const std::wstring& in_archive_path)
    : path_(path), in_archive_path_(in_archive_path) {
  // A trailing separator is dropped only on an existing folder, so FindFile gets the folder's own
  // name; a failed lookup throws with the platform error.
  if (!path_.empty() && os::wpath::IsSep(path_.back()) && filesystem::IsFolder(path_)) path_.pop_back();
  if (!filesystem::FindFile(path_, find_data_)) {
    throw BitException::FromWin32(L"Invalid path '" + path_ + L"'!", os::LastError());
  }
}

std::wstring FileEntry::inArchivePath() const {
  if (!in_archive_path_.empty()) return in_archive_path_;
  bool dot_step = false;
  for (std::size_t i = 0; i + 1 < path_.size(); ++i) {
    // Any dot followed by a separator flags a . or .. step, as in dir\..\x; it also flags a name
    // ending in a dot, as in a.\b.
    if (path_[i] == L'.' && os::wpath::IsSep(path_[i + 1])) dot_step = true;
  }
  if (!filesystem::IsRelative(path_) || dot_step) return name();
  if (path_ == L"." || path_ == L"..") return {};
  return path_;
}

// ---- CInFileStream ----

HRESULT CInFileStream::QueryInterface(const GUID& iid, void** out) {
  *out = nullptr;
  // IUnknown is answered through the IInStream base so each query for it returns the same pointer.
  if (AnswerInterface<IInStream>(iid, IID_IUnknown, this, out) ||
      AnswerInterface<IInStream>(iid, IID_IInStream, this, out) ||
      AnswerInterface<IInStream>(iid, IID_ISequentialInStream, this, out) ||
      AnswerInterface<IStreamGetSize>(iid, IID_IStreamGetSize, this, out) ||
      AnswerInterface<IStreamGetProps>(iid, IID_IStreamGetProps, this, out)) {
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT CInFileStream::Read(void* data, std::uint32_t size, std::uint32_t* processed) {
  std::uint32_t done = 0;
  // Reads at most kChunkSize per call; the codec learns the smaller count through processed.
  bool ok = file_.read(data, size < filesystem::kChunkSize ? size : filesystem::kChunkSize, done);
  if (processed) *processed = done;
  return ok ? S_OK : LastErrorHresult();
}

HRESULT CInFileStream::Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* new_position) {
  // Origins above 2 are rejected before reaching the platform call.
  if (origin > 2) return STG_E_INVALIDFUNCTION;
  return file_.seek(offset, origin, new_position) ? S_OK : LastErrorHresult();
}

HRESULT CInFileStream::GetSize(std::uint64_t* size) {
  std::uint64_t n = 0;
  if (!file_.length(n)) return LastErrorHresult();
  if (size) *size = n;
  return S_OK;
}

HRESULT CInFileStream::GetProps(std::uint64_t* size, FILETIME* ctime, FILETIME* atime, FILETIME* mtime,
                                std::uint32_t* attrib) {
  filesystem::FindData fd;
  if (!file_.info(fd)) return LastErrorHresult();
  if (size) *size = fd.size;
  if (ctime) *ctime = fd.creation_time;
  if (atime) *atime = fd.last_access_time;
  if (mtime) *mtime = fd.last_write_time;
  if (attrib) *attrib = fd.attributes;
  return S_OK;
}

// ---- COutFileStream ----

HRESULT COutFileStream::QueryInterface(const GUID& iid, void** out) {
  *out = nullptr;
  if (AnswerInterface<IOutStream>(iid, IID_IUnknown, this, out) ||
      AnswerInterface<IOutStream>(iid, IID_IOutStream, this, out) ||
      AnswerInterface<IOutStream>(iid, IID_ISequentialOutStream, this, out)) {
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT COutFileStream::Write(const void* data, std::uint32_t size, std::uint32_t* processed) {
  std::uint32_t total = 0;
  bool ok = true;
  const auto* p = static_cast<const char*>(data);
  while (total < size) {
    std::uint32_t piece = size - total < filesystem::kChunkSize ? size - total : filesystem::kChunkSize;
    std::uint32_t done = 0;
    ok = file_.write(p + total, piece, done);
    // A zero-byte write ends the loop so it cannot spin; the shorter total goes to processed while
    // the result stays S_OK.
    if (!ok || done == 0) break;
    total += done;
  }
  // written_ also counts the bytes of earlier pieces when a later piece failed.
  written_ += total;
  if (processed) *processed = total;
  return ok ? S_OK : LastErrorHresult();
}

HRESULT COutFileStream::Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* new_position) {
  if (origin > 2) return STG_E_INVALIDFUNCTION;
  return file_.seek(offset, origin, new_position) ? S_OK : LastErrorHresult();
}

HRESULT COutFileStream::SetSize(std::uint64_t new_size) {
  std::uint64_t current = 0;
  // Saves the current position (origin 1) because setLength moves the pointer to new_size, then
  // seeks back from the start (origin 0).
  if (!file_.seek(0, 1, &current)) return E_FAIL;
  if (!file_.setLength(new_size)) return E_FAIL;
  if (!file_.seek(static_cast<std::int64_t>(current), 0, nullptr)) return E_FAIL;
  return S_OK;
}

HRESULT COutFileStream::Close() { return file_.close() ? S_OK : LastErrorHresult(); }

}  // namespace bit7z
