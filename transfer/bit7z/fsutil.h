// File and file-system helpers of the archive layer: Windows-form paths,
// mapped to host paths at each call.
#pragma once
#include <cstdint>
#include <string>

#include "os/base/handle.h"
#include "transfer/bit7z/com.h"

namespace bit7z {
namespace filesystem {

// The type bits of a POSIX mode as the codec stores it, and a link's type.
inline constexpr std::uint32_t kPosixTypeMask = 0170000;
inline constexpr std::uint32_t kPosixSymlink = 0120000;

struct FindData {
  std::uint32_t attributes = 0;
  FILETIME creation_time{};
  FILETIME last_access_time{};
  FILETIME last_write_time{};
  std::uint64_t size = 0;
  std::wstring name;
};

// Attributes of a path (INVALID_FILE_ATTRIBUTES with the last error set when
// it cannot be read). Files carry FILE_ATTRIBUTE_UNIX_EXTENSION and their
// POSIX mode in the high 16 bits, as the codec stores them.
std::uint32_t GetAttributes(const std::wstring& path);
// Applies attributes: the read-only bit, and a carried POSIX mode (permission
// bits less the umask, never writable by others; the owner keeps read and
// write, and search on a folder). A link item's mode is that of a plain file.
bool SetAttributes(const std::wstring& path, std::uint32_t attributes);
// Looks up one path (no wildcards); false with the last error set.
bool FindFile(const std::wstring& path, FindData& out);
bool CreateDirectory(const std::wstring& path);
bool DeleteFile(const std::wstring& path);
// Replaces an existing target.
bool RenameFile(const std::wstring& from, const std::wstring& to);

// True only for an existing folder.
bool IsFolder(const std::wstring& path);
bool Exists(const std::wstring& path);
std::wstring FolderPart(const std::wstring& path);
std::wstring FileName(const std::wstring& path, bool keep_extension);
bool IsRelative(const std::wstring& path);

bool CreateFolderTree(const std::wstring& path);
bool DeleteFileForced(const std::wstring& path);

struct FileInfo {
  std::uint64_t size = 0;
  FILETIME creation_time{};
  FILETIME last_access_time{};
  FILETIME last_write_time{};
  std::uint32_t attributes = 0;
  bool is_named_stream = false;
  std::wstring name;
};
bool LookUpFile(const std::wstring& path, FileInfo& out);

// Reads and writes go to the platform in pieces of at most 4 MiB.
inline constexpr std::uint32_t kChunkSize = 0x400000;

// A file of the file service (closed: no handle).
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() = default;

  enum Disposition { kCreateNew, kCreateAlways, kOpenExisting };
  bool openRead(const std::wstring& path);
  bool openWrite(const std::wstring& path, Disposition disposition);
  // A new file that shows at path only once commit() succeeds; closed
  // before that, it is gone (see os::CreatePendingFileW). A file or link at
  // path is removed at once (read-only or not); a folder there fails.
  bool openPending(const std::wstring& path);
  bool commit();
  bool isOpen() const { return static_cast<bool>(handle_); }
  // Returns false with the last error set.
  bool read(void* data, std::uint32_t size, std::uint32_t& done);
  bool write(const void* data, std::uint32_t size, std::uint32_t& done);
  bool seek(std::int64_t distance, std::uint32_t origin, std::uint64_t* new_position);
  bool length(std::uint64_t& size);
  bool setLength(std::uint64_t size);
  bool setLastWriteTime(const FILETIME& time);
  // SetAttributes on the open file.
  bool setAttributes(std::uint32_t attributes);
  bool info(FindData& out);
  bool close();

 private:
  os::ScopedHandle handle_;
};

}  // namespace filesystem

// One file-system entry to pack, with the name it gets inside the archive.
class FileEntry {
 public:
  FileEntry(const std::wstring& path, const std::wstring& in_archive_path);

  std::wstring name() const { return find_data_.name; }
  std::wstring path() const { return path_; }
  bool isDir() const { return (find_data_.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
  std::uint64_t size() const { return find_data_.size; }
  std::uint32_t attributes() const { return find_data_.attributes; }
  FILETIME creationTime() const { return find_data_.creation_time; }
  FILETIME lastAccessTime() const { return find_data_.last_access_time; }
  FILETIME lastWriteTime() const { return find_data_.last_write_time; }
  std::wstring inArchivePath() const;
  bool hasExplicitInArchivePath() const { return !in_archive_path_.empty(); }

 private:
  std::wstring path_;
  filesystem::FindData find_data_;
  std::wstring in_archive_path_;
};

// The stream that the codec reads a file through.
class CInFileStream final : public IInStream, public IStreamGetSize, public IStreamGetProps {
 public:
  CInFileStream() = default;
  virtual ~CInFileStream() = default;
  bool open(const std::wstring& path) { return file_.openRead(path); }

  HRESULT QueryInterface(const GUID& iid, void** out) override;
  BIT7Z_REFCOUNT_IMPL
  HRESULT Read(void* data, std::uint32_t size, std::uint32_t* processed) override;
  HRESULT Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* new_position) override;
  HRESULT GetSize(std::uint64_t* size) override;
  HRESULT GetProps(std::uint64_t* size, FILETIME* ctime, FILETIME* atime, FILETIME* mtime,
                   std::uint32_t* attrib) override;

 private:
  filesystem::File file_;
};

// The stream that the codec writes a file through.
class COutFileStream final : public IOutStream {
 public:
  COutFileStream() = default;
  virtual ~COutFileStream() = default;
  bool create(const std::wstring& path, bool always) {
    return file_.openWrite(path, always ? filesystem::File::kCreateAlways : filesystem::File::kCreateNew);
  }
  // A file that takes its name only with commit() (File::openPending).
  bool createPending(const std::wstring& path) { return file_.openPending(path); }
  bool commit() { return file_.commit(); }
  bool setLastWriteTime(const FILETIME& time) { return file_.setLastWriteTime(time); }
  bool setAttributes(std::uint32_t attributes) { return file_.setAttributes(attributes); }
  HRESULT Close();
  std::uint64_t bytesWritten() const { return written_; }

  HRESULT QueryInterface(const GUID& iid, void** out) override;
  BIT7Z_REFCOUNT_IMPL
  HRESULT Write(const void* data, std::uint32_t size, std::uint32_t* processed) override;
  HRESULT Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* new_position) override;
  HRESULT SetSize(std::uint64_t new_size) override;

 private:
  filesystem::File file_;
  std::uint64_t written_ = 0;
};

// The last Win32 error as an HRESULT, E_FAIL when there is none.
HRESULT LastErrorHresult();

}  // namespace bit7z
