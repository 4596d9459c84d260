// Archive extraction: the opened archive, the open and extract callbacks and
// the extractor.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "transfer/bit7z/bitarchivehandler.h"
#include "transfer/bit7z/bitpropvariant.h"
#include "transfer/bit7z/com.h"
#include "transfer/bit7z/fsutil.h"

namespace bit7z {

class ExtractCallback;

// Hands a value to the codec's out parameter, giving up its ownership.
void MoveToOut(BitPropVariant&& value, PROPVARIANT* out);

class BitInputArchive {
 public:
  BitInputArchive(const BitArchiveHandler& handler, const std::wstring& archive_path);
  BitInputArchive(const BitInputArchive&) = delete;
  BitInputArchive& operator=(const BitInputArchive&) = delete;
  virtual ~BitInputArchive() = default;

  std::uint32_t itemCount() const;
  BitPropVariant itemProperty(std::uint32_t index, PROPID property) const;
  bool isItemFolder(std::uint32_t index) const;
  // All items for an empty list; throws with the callback's last error.
  void extract(const std::vector<std::uint32_t>& indices, ExtractCallback* callback) const;
  HRESULT close() const;
  HRESULT queryOutArchive(void** out) const;
  const ArchiveFormat& format() const { return format_; }

 private:
  ComPtr<IInArchive> archive_;
  const ArchiveFormat& format_;
};

class OpenCallback final : public IArchiveOpenCallback,
                           public IArchiveOpenVolumeCallback,
                           public IArchiveOpenSetSubArchiveName,
                           public ICryptoGetTextPassword,
                           public Callback {
 public:
  OpenCallback(const BitArchiveHandler& handler, const std::wstring& archive_path);

  HRESULT QueryInterface(const GUID& iid, void** out) override;
  BIT7Z_CALLBACK_REFCOUNT

  HRESULT SetTotal(const std::uint64_t* files, const std::uint64_t* bytes) override;
  HRESULT SetCompleted(const std::uint64_t* files, const std::uint64_t* bytes) override;
  HRESULT GetProperty(PROPID prop, PROPVARIANT* value) override;
  HRESULT GetStream(const wchar_t* name, IInStream** stream) override;
  HRESULT SetSubArchiveName(const wchar_t* name) override;
  HRESULT CryptoGetTextPassword(BSTR* password) override;

 private:
  bool sub_archive_mode_ = false;
  std::wstring sub_archive_name_;
  std::wstring archive_path_;
  FileEntry file_entry_;
};

class ExtractCallback : public Callback,
                        public IArchiveExtractCallback,
                        public ICompressProgressInfo,
                        public ICryptoGetTextPassword {
 public:
  HRESULT QueryInterface(const GUID& iid, void** out) override;
  BIT7Z_CALLBACK_REFCOUNT

  HRESULT SetTotal(std::uint64_t total) override { return progressTotal(total); }
  HRESULT SetCompleted(const std::uint64_t* done) override { return progressCompleted(done); }
  HRESULT SetRatioInfo(const std::uint64_t* in_size, const std::uint64_t* out_size) override {
    return progressRatio(in_size, out_size);
  }
  HRESULT PrepareOperation(std::int32_t ask_mode) override;
  HRESULT CryptoGetTextPassword(BSTR* password) override;

 protected:
  ExtractCallback(const BitArchiveHandler& handler, const BitInputArchive& archive)
      : Callback(handler), input_archive_(archive) {}

  const BitInputArchive& input_archive_;
  bool extract_mode_ = true;
  std::uint64_t error_count_ = 0;
};

class FileExtractCallback final : public ExtractCallback {
 public:
  FileExtractCallback(const BitArchiveHandler& handler, const BitInputArchive& archive,
                      const std::wstring& archive_path, const std::wstring& output_folder);
  ~FileExtractCallback() override;

  HRESULT GetStream(std::uint32_t index, ISequentialOutStream** stream, std::int32_t ask_mode) override;
  HRESULT SetOperationResult(std::int32_t result) override;

 private:
  HRESULT getStream(std::uint32_t index, ISequentialOutStream** stream, std::int32_t ask_mode);
  // Closes and removes the current item's file when it was not finished.
  void discardOutput();

  std::wstring archive_path_;
  std::wstring output_folder_;
  std::wstring item_path_;
  std::wstring output_path_;
  // The item folder (below output_folder_) last checked for links and made.
  std::optional<std::wstring> ready_folder_;
  FILETIME modification_time_{};
  std::uint32_t attributes_ = 0;
  bool is_folder_ = false;
  bool has_attributes_ = false;
  bool has_modification_time_ = false;
  ComPtr<COutFileStream> out_file_;
};

// Checks an item path from an archive and gives it in Windows form ("/"
// becomes "\"). False for paths that would leave the output folder: absolute
// paths, drive or stream colons, and ".." steps.
bool SafeItemPath(const std::wstring& item_path, std::wstring& out);

class BitExtractor : public BitArchiveOpener {
 public:
  BitExtractor(const Bit7zLibrary& library, const ArchiveFormat& format) : BitArchiveOpener(library, format) {}

  void extract(const std::wstring& archive_path, const std::wstring& output_folder) const;
};

}  // namespace bit7z
