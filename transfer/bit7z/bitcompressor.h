// Archive compression: the creator's settings, the update callback, the
// multi-volume output stream and the compressor.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "transfer/bit7z/bitarchivehandler.h"
#include "transfer/bit7z/bitextractor.h"
#include "transfer/bit7z/com.h"
#include "transfer/bit7z/fsutil.h"

namespace bit7z {

class UpdateCallback;

// Holds the compression settings for derived compressors. Each setter only stores its value, with
// no check at set time, and each getter returns it unchanged.
class BitArchiveCreator : public BitArchiveHandler {
 public:
  // Returns the stored reference, so it is the very format object handed to the constructor.
  const ArchiveFormat& format() const override { return format_; }
  // An empty password also switches header encryption off.
  void setPassword(const std::wstring& password) override;

  void setCompressionLevel(std::int32_t level) { level_ = level; }
  void setCompressionMethod(CompressionMethod method) { method_ = method; }
  void setDictionarySize(std::uint32_t size) { dictionary_size_ = size; }
  void setHeaderEncryption(bool on) { header_encryption_ = on; }
  void setSolidMode(bool on) { solid_mode_ = on; }
  void setUpdateMode(bool on) { update_mode_ = on; }
  void setVolumeSize(std::uint64_t size) { volume_size_ = size; }

  std::int32_t compressionLevel() const { return level_; }
  CompressionMethod compressionMethod() const { return method_; }
  std::uint32_t dictionarySize() const { return dictionary_size_; }
  bool headerEncryption() const { return header_encryption_; }
  bool solidMode() const { return solid_mode_; }
  bool updateMode() const { return update_mode_; }
  std::uint64_t volumeSize() const { return volume_size_; }

  // The archive properties that the settings give, in the order sent.
  std::vector<std::pair<std::wstring, BitPropVariant>> archiveProperties() const;

 protected:
  // Protected, so only derived classes build a creator. The method starts as the format's default
  // and can be changed later through setCompressionMethod.
  BitArchiveCreator(const Bit7zLibrary& library, const ArchiveFormat& format)
      : BitArchiveHandler(library), format_(format), method_(format.defaultMethod()) {}

  // Takes the update callback as a raw pointer; the callback decides which items and streams the
  // codec gets.
  void writeArchive(const std::wstring& archive_path, UpdateCallback* callback) const;

 private:
  void applyArchiveProperties(IOutArchive* out_archive) const;

  // A reference, not a copy: the ArchiveFormat passed in must outlive this creator.
  const ArchiveFormat& format_;
  // The compression level starts at 5 unless setCompressionLevel changes it.
  std::int32_t level_ = 5;
  CompressionMethod method_;
  std::uint32_t dictionary_size_ = 0;
  bool header_encryption_ = false;
  bool solid_mode_ = false;
  bool update_mode_ = false;
  std::uint64_t volume_size_ = 0;
};

// Adds entry points that pack files given by path, either under their own names or under names
// chosen by the caller.
class BitCompressor : public BitArchiveCreator {
 public:
  BitCompressor(const Bit7zLibrary& library, const ArchiveFormat& format) : BitArchiveCreator(library, format) {}
  ~BitCompressor() override = default;

  // Packs files (folders in the list are skipped).
  void compress(const std::vector<std::wstring>& paths, const std::wstring& archive_path) const;
  // Packs files under explicit names inside the archive (path -> name).
  void compressFiles(const std::map<std::wstring, std::wstring>& in_archive_names,
                     const std::wstring& archive_path) const;

 private:
  void compressEntries(const std::vector<FileEntry>& entries, const std::wstring& archive_path) const;
};

// Joins the shared Callback base with the codec's update, progress and password interfaces.
// QueryInterface hands these views out to the codec. Derived classes supply the item count and the
// per-item answers.
class UpdateCallback : public Callback,
                       public IArchiveUpdateCallback2,
                       public ICompressProgressInfo,
                       public ICryptoGetTextPassword2 {
 public:
  HRESULT QueryInterface(const GUID& iid, void** out) override;
  BIT7Z_CALLBACK_REFCOUNT

  virtual std::uint32_t itemCount() const = 0;

  // Takes a raw pointer, so the old archive must stay alive while the callback is in use.
  void setOldArchive(const BitInputArchive* archive);
  // Files that could not be read: (path, HRESULT).
  const std::vector<std::pair<std::wstring, HRESULT>>& failedFiles() const { return failed_files_; }

  // The codec's progress calls are forwarded to the base class's progress functions, and their
  // HRESULT goes back to the codec.
  HRESULT SetTotal(std::uint64_t total) override { return progressTotal(total); }
  HRESULT SetCompleted(const std::uint64_t* done) override { return progressCompleted(done); }
  HRESULT SetRatioInfo(const std::uint64_t* in_size, const std::uint64_t* out_size) override {
    return progressRatio(in_size, out_size);
  }
  HRESULT CryptoGetTextPassword2(std::int32_t* defined, BSTR* password) override;

 protected:
  // Protected, and itemCount is pure virtual, so only a derived callback such as
  // FileUpdateCallback can be created.
  explicit UpdateCallback(const BitArchiveCreator& creator) : Callback(creator) {}

  const BitInputArchive* old_archive_ = nullptr;
  // Starts at 0, so with no old archive the item count is just the number of new items.
  std::uint32_t old_item_count_ = 0;
  std::vector<std::pair<std::wstring, HRESULT>> failed_files_;
};

// Answers the codec's update questions for a list of new file entries and may also hand out volume
// sizes and volume streams.
class FileUpdateCallback final : public UpdateCallback {
 public:
  FileUpdateCallback(const BitArchiveCreator& creator, const std::vector<FileEntry>& new_items)
      : UpdateCallback(creator), new_items_(new_items) {}

  std::wstring lastErrorMessage() const override;
  // The new items and the old archive's items added together; for example, 3 new files and an old
  // archive of 5 items give 8.
  std::uint32_t itemCount() const override { return static_cast<std::uint32_t>(new_items_.size()) + old_item_count_; }

  HRESULT GetUpdateItemInfo(std::uint32_t index, std::int32_t* new_data, std::int32_t* new_props,
                            std::uint32_t* index_in_archive) override;
  HRESULT GetProperty(std::uint32_t index, PROPID prop, PROPVARIANT* value) override;
  HRESULT GetStream(std::uint32_t index, ISequentialInStream** stream) override;
  HRESULT SetOperationResult(std::int32_t result) override;
  HRESULT GetVolumeSize(std::uint32_t index, std::uint64_t* size) override;
  HRESULT GetVolumeStream(std::uint32_t index, ISequentialOutStream** stream) override;

 private:
  // Stored as a reference to the caller's vector, which must outlive the callback and must not be
  // changed while the codec runs.
  const std::vector<FileEntry>& new_items_;
  std::uint64_t volume_size_ = 0;
  std::wstring volume_name_;
};

// One logical output stream written as volume files "<archive>.001", ...
class CMultiVolOutStream final : public IOutStream {
 public:
  // Keeps the volume size and the archive path that the volume names are built from.
  CMultiVolOutStream(std::uint64_t volume_size, const std::wstring& archive_path);
  virtual ~CMultiVolOutStream() = default;

  HRESULT QueryInterface(const GUID& iid, void** out) override;
  BIT7Z_REFCOUNT_IMPL
  HRESULT Write(const void* data, std::uint32_t size, std::uint32_t* processed) override;
  HRESULT Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* new_position) override;
  HRESULT SetSize(std::uint64_t new_size) override;

  // Names of the volume files created so far.
  std::vector<std::wstring> volumeNames() const;
  // Releases every volume stream, closing its file; the first close failure.
  HRESULT closeVolumes();

 private:
  // One volume file: its open stream, its name, and two positions kept for it.
  struct Volume {
    ComPtr<COutFileStream> file;
    std::wstring name;
    std::uint64_t position = 0;
    std::uint64_t real_size = 0;
  };

  // The size given at construction. Names and positions below are kept for the whole stream across
  // all of its volume files.
  std::uint64_t volume_size_;
  std::wstring base_name_;
  // Index into volumes_ of the volume that is currently in use.
  std::size_t current_volume_ = 0;
  std::uint64_t offset_in_volume_ = 0;
  std::uint64_t absolute_position_ = 0;
  std::uint64_t length_ = 0;
  // The volumes in the order they were created; volumeNames and closeVolumes work from this list.
  std::vector<Volume> volumes_;
};

}  // namespace bit7z
