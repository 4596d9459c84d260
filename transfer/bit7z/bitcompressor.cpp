/*
 * Writes archives through the codec's output-archive object. BitCompressor turns paths into
 * FileEntry items, wraps them in a FileUpdateCallback and hands that to writeArchive. writeArchive
 * creates the codec object, applies the format's properties and calls UpdateItems on one of three
 * outputs: a new file, a temporary file that replaces an existing archive after its items are
 * carried over, or a CMultiVolOutStream that splits the bytes into numbered volumes. The callback
 * treats indexes below old_item_count_ as old items and the rest as new_items_.
 */
#include "transfer/bit7z/bitcompressor.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <memory>

#include "os/base/error.h"
#include "transfer/bit7z/bitexception.h"

namespace bit7z {

namespace fs = filesystem;

// ---- BitArchiveCreator ----

void BitArchiveCreator::setPassword(const std::wstring& password) {
  BitArchiveHandler::setPassword(password);
  // The flag can only narrow here: an empty password turns header encryption off, and a later
  // non-empty password leaves it off.
  header_encryption_ = header_encryption_ && !password.empty();
}

// For 7z the method and dictionary names carry a "0" prefix and other formats' names do not. A
// 65536-byte dictionary with a non-PPMd method gives "0d" = "65536b" for 7z and "d" for others,
// while PPMd uses "0mem" or "mem".
std::vector<std::pair<std::wstring, BitPropVariant>> BitArchiveCreator::archiveProperties() const {
  std::vector<std::pair<std::wstring, BitPropVariant>> props;
  const bool is_7z = format_.id() == Format7z.id();
  if (header_encryption_ && format_.hasFeature(FeatureHeaderEncryption)) {
    props.emplace_back(L"he", BitPropVariant(true));
  }
  if (format_.hasFeature(FeatureLevel)) {
    props.emplace_back(L"x", BitPropVariant(static_cast<std::uint32_t>(level_)));
    // The method is sent only by formats with a level and a method choice, and only when it
    // differs from the format's default.
    if (format_.hasFeature(FeatureMethodChoice) && method_ != format_.defaultMethod()) {
      props.emplace_back(is_7z ? L"0" : L"m", BitPropVariant(MethodName(method_)));
    }
  }
  if (format_.hasFeature(FeatureSolid)) props.emplace_back(L"s", BitPropVariant(solid_mode_));
  // The dictionary size is sent whenever it is set, whatever the format's features.
  if (dictionary_size_ != 0) {
    std::wstring name = method_ == CompressionMethod::PPMd ? (is_7z ? L"0mem" : L"mem") : (is_7z ? L"0d" : L"d");
    props.emplace_back(name, BitPropVariant(fmt::format(L"{}b", dictionary_size_)));
  }
  return props;
}

void BitArchiveCreator::applyArchiveProperties(IOutArchive* out_archive) const {
  auto props = archiveProperties();
  // With nothing to set, the archive is never asked for ISetProperties, so formats without it
  // still work.
  if (props.empty()) return;
  std::vector<const wchar_t*> names;
  std::vector<BitPropVariant> values;
  values.reserve(props.size());
  for (auto& p : props) {
    names.push_back(p.first.c_str());
    values.push_back(std::move(p.second));
  }
  ISetProperties* set_props = nullptr;
  if (out_archive->QueryInterface(IID_ISetProperties, reinterpret_cast<void**>(&set_props)) != S_OK ||
      set_props == nullptr) {
    throw BitException("ISetProperties unsupported", 50);
  }
  ComPtr<ISetProperties> holder;
  holder.attach(set_props);
  HRESULT hr = set_props->SetProperties(names.data(), values.data(), static_cast<std::uint32_t>(values.size()));
  if (hr != S_OK) throw BitException("Cannot set properties of the archive", E_INVALIDARG);
}

void BitArchiveCreator::writeArchive(const std::wstring& archive_path, UpdateCallback* callback) const {
  // What this call created, removed again when it fails: a failed call must
  // not leave a partial archive behind (it would also block the next call).
  std::vector<std::wstring> created;
  ComPtr<CMultiVolOutStream> volumes;
  ComPtr<COutFileStream> file_stream;
  ComPtr<IOutArchive> out_archive;
  std::unique_ptr<BitInputArchive> old_archive;
  const std::wstring tmp_path = archive_path + L".tmp";
  // Order matters: the callback first drops its old-archive pointer, the output object goes before
  // the old archive it may come from, and files are closed before they are deleted.
  auto cleanup = [&] {
    callback->setOldArchive(nullptr);
    out_archive.reset();
    old_archive.reset();
    if (file_stream) file_stream->Close();
    file_stream.reset();
    if (volumes) {
      // Write creates volumes as it goes, so their names are only gathered here.
      for (const auto& name : volumes->volumeNames()) created.push_back(name);
      volumes->closeVolumes();
      volumes.reset();
    }
    // An update's existing archive is never in created, so a failed update removes only the
    // temporary and leaves the archive as it was.
    for (const auto& path : created) fs::DeleteFileForced(path);
  };

  try {
    IOutArchive* raw = nullptr;
    library().createCodecObject(format_.classId(), IID_IOutArchive, reinterpret_cast<void**>(&raw));
    out_archive.attach(raw);
    applyArchiveProperties(out_archive.get());

    IOutStream* out_stream = nullptr;
    if (volume_size_ != 0) {
      volumes = ComPtr<CMultiVolOutStream>(new CMultiVolOutStream(volume_size_, archive_path));
      out_stream = volumes.get();
    } else {
      file_stream = ComPtr<COutFileStream>(new COutFileStream());
      // Creation fails with ERROR_FILE_EXISTS when the path is taken, and that is the only error
      // that leads on to updating.
      if (file_stream->create(archive_path, false)) {
        created.push_back(archive_path);
      } else {
        std::uint32_t err = os::LastError();
        if (err != os::ERROR_FILE_EXISTS) {
          throw BitException::FromWin32(L"Cannot create output archive file '" + archive_path + L"'", err);
        }
        if (!update_mode_) {
          throw BitException(L"Cannot update existing archive file '" + archive_path + L"'", 80);
        }
        if (!format_.hasFeature(FeatureMultipleItems)) {
          throw BitException("Format does not support updating existing archive files", E_INVALIDARG);
        }
        // The temporary is archive_path plus ".tmp", and a leftover one makes this create fail.
        if (!file_stream->create(tmp_path, false)) {
          throw BitException::FromWin32(L"Cannot create temp archive file for updating '" + archive_path + L"'",
                                        os::LastError());
        }
        created.push_back(tmp_path);
        old_archive = std::make_unique<BitInputArchive>(*this, archive_path);
        IOutArchive* old_out = nullptr;
        // The output object comes from the opened archive so that UpdateItems can copy its items,
        // and the properties are applied again to this replacement.
        HRESULT hr = old_archive->queryOutArchive(reinterpret_cast<void**>(&old_out));
        if (hr != S_OK || old_out == nullptr) throw BitException("Unsupported operation!", 50);
        out_archive.attach(old_out);
        applyArchiveProperties(out_archive.get());
      }
      out_stream = file_stream.get();
    }
    // From here old items come first: with three old items, indexes 0 to 2 are copied and index 3
    // is the first new entry.
    if (old_archive) callback->setOldArchive(old_archive.get());

    HRESULT hr =
        out_archive->UpdateItems(out_stream, callback->itemCount(), static_cast<IArchiveUpdateCallback2*>(callback));
    if (hr == E_NOTIMPL) throw BitException("Unsupported operation!", 50);
    if (hr != S_OK) {
      std::wstring message = callback->lastErrorMessage();
      if (message.empty()) message = L"Failed operation (unkwown error)!";
      throw BitException(message, hr);
    }
    // Files that could not be read are missing from the archive: that is a
    // failure, not a success.
    if (!callback->failedFiles().empty()) {
      // GetStream skipped unreadable files, so UpdateItems can succeed without them; the first
      // file's code becomes the thrown error, and the message lists every failed file.
      throw BitException(callback->lastErrorMessage(), callback->failedFiles().front().second);
    }
    // The output is either one file (possibly the temporary of an update)
    // or a set of volumes.
    if (old_archive) old_archive->close();
    HRESULT close_hr = file_stream ? file_stream->Close() : volumes->closeVolumes();
    if (close_hr != S_OK) throw BitException(L"Cannot create output archive file '" + archive_path + L"'", close_hr);
    if (old_archive && !fs::RenameFile(tmp_path, archive_path)) {
      throw BitException::FromWin32(L"Cannot rename temp archive file to  '" + archive_path + L"'", os::LastError());
    }
    // old_archive is destroyed when this call returns, so the callback must stop pointing at it.
    callback->setOldArchive(nullptr);
  } catch (...) {
    cleanup();
    throw;
  }
}

// ---- BitCompressor ----

void BitCompressor::compress(const std::vector<std::wstring>& paths, const std::wstring& archive_path) const {
  // The count is checked before directories are dropped, so a single-item format also rejects one
  // file plus one directory.
  if (paths.size() > 1 && !format().hasFeature(FeatureMultipleItems)) {
    throw BitException("Unsupported operation!", 50);
  }
  std::vector<FileEntry> entries;
  for (const auto& path : paths) {
    FileEntry entry(path, L"");
    // Directories are left out, and each file is given an empty in-archive name.
    if (!entry.isDir()) entries.push_back(std::move(entry));
  }
  compressEntries(entries, archive_path);
}

void BitCompressor::compressFiles(const std::map<std::wstring, std::wstring>& in_archive_names,
                                  const std::wstring& archive_path) const {
  if (in_archive_names.size() > 1 && !format().hasFeature(FeatureMultipleItems)) {
    throw BitException("Unsupported operation!", 50);
  }
  std::vector<FileEntry> entries;
  // The map is ordered by source path, so items reach the archive in that order.
  for (const auto& [path, name] : in_archive_names) {
    FileEntry entry(path, name);
    if (!entry.isDir()) entries.push_back(std::move(entry));
  }
  compressEntries(entries, archive_path);
}

void BitCompressor::compressEntries(const std::vector<FileEntry>& entries, const std::wstring& archive_path) const {
  // The ComPtr holds a reference across writeArchive, and the callback deletes itself when its
  // count falls to zero.
  ComPtr<FileUpdateCallback> callback(new FileUpdateCallback(*this, entries));
  writeArchive(archive_path, callback.get());
}

// ---- UpdateCallback ----

HRESULT UpdateCallback::QueryInterface(const GUID& iid, void** out) {
  *out = nullptr;
  // IUnknown and IArchiveUpdateCallback are both answered through the IArchiveUpdateCallback2
  // base, so they give the same pointer.
  if (AnswerInterface<IArchiveUpdateCallback2>(iid, IID_IUnknown, this, out) ||
      AnswerInterface<IArchiveUpdateCallback2>(iid, IID_IArchiveUpdateCallback2, this, out) ||
      AnswerInterface<IArchiveUpdateCallback2>(iid, IID_IArchiveUpdateCallback, this, out) ||
      AnswerInterface<ICompressProgressInfo>(iid, IID_ICompressProgressInfo, this, out) ||
      AnswerInterface<ICryptoGetTextPassword2>(iid, IID_ICryptoGetTextPassword2, this, out)) {
    return S_OK;
  }
  return E_NOINTERFACE;
}

void UpdateCallback::setOldArchive(const BitInputArchive* archive) {
  old_archive_ = archive;
  old_item_count_ = archive != nullptr ? archive->itemCount() : 0;
}

HRESULT UpdateCallback::CryptoGetTextPassword2(std::int32_t* defined, BSTR* password) {
  *password = nullptr;
  *defined = handler_.isPasswordDefined() ? 1 : 0;
  // A BSTR is made even for an empty password, through AllocBstr so the codec's allocator can free
  // it, and defined tells the codec whether to use it.
  std::wstring text = handler_.password();
  *password = AllocBstr(text.c_str(), static_cast<std::uint32_t>(text.size()));
  return *password == nullptr ? E_OUTOFMEMORY : S_OK;
}

// ---- FileUpdateCallback ----

std::wstring FileUpdateCallback::lastErrorMessage() const {
  // When files have failed, the recorded message is replaced by a heading and one "<path> (error
  // code: <code>)" line per file.
  if (failed_files_.empty()) return Callback::lastErrorMessage();
  std::wstring message = L"Error for files: \n";
  for (const auto& [path, code] : failed_files_) {
    message += fmt::format(L"{} (error code: {})\n", path, code);
  }
  return message;
}

HRESULT FileUpdateCallback::GetUpdateItemInfo(std::uint32_t index, std::int32_t* new_data, std::int32_t* new_props,
                                              std::uint32_t* index_in_archive) {
  // Old items are kept as they are at the same index. New items get new data and properties, and
  // index_in_archive gets the all-ones value for no old item.
  const bool old = index < old_item_count_;
  if (new_data) *new_data = old ? 0 : 1;
  if (new_props) *new_props = old ? 0 : 1;
  if (index_in_archive) *index_in_archive = old ? index : 0xFFFFFFFFu;
  return S_OK;
}

HRESULT FileUpdateCallback::GetProperty(std::uint32_t index, PROPID prop, PROPVARIANT* value) {
  try {
    BitPropVariant v;
    if (prop == kpidIsAnti) {
      v = BitPropVariant(false);
    } else if (index < old_item_count_) {
      v = old_archive_->itemProperty(index, prop);
    } else {
      // at() throws for an index past the new items, and the catch turns that into E_ABORT with
      // the exception's text.
      const FileEntry& entry = new_items_.at(index - old_item_count_);
      switch (prop) {
        case kpidPath: {
          // Derived names use the codec's separator; explicit names go as given.
          std::wstring name = entry.inArchivePath();
          if (!entry.hasExplicitInArchivePath()) {
            for (auto& c : name) {
              // A derived "dir\a.txt", for example, reaches the codec as "dir/a.txt".
              if (c == L'\\') c = L'/';
            }
          }
          v = BitPropVariant(name);
          break;
        }
        case kpidIsDir:
          v = BitPropVariant(entry.isDir());
          break;
        case kpidSize:
          v = BitPropVariant(entry.size());
          break;
        case kpidAttrib:
          v = BitPropVariant(entry.attributes());
          break;
        case kpidCTime:
          v = BitPropVariant(entry.creationTime());
          break;
        case kpidATime:
          v = BitPropVariant(entry.lastAccessTime());
          break;
        case kpidMTime:
          v = BitPropVariant(entry.lastWriteTime());
          break;
        default:
          break;
      }
    }
    MoveToOut(std::move(v), value);
    return S_OK;
  } catch (...) {
    return HresultFromCurrentException(error_message_);
  }
}

HRESULT FileUpdateCallback::GetStream(std::uint32_t index, ISequentialInStream** stream) {
  try {
    *stream = nullptr;
    // Old items get no stream, since the codec copies them from the old archive.
    if (index < old_item_count_) return S_OK;
    const FileEntry& entry = new_items_.at(index - old_item_count_);
    if (auto cb = handler_.fileCallback()) {
      std::wstring name = entry.name();
      // The file callback runs before the file is opened, and a failure in it stops the whole
      // update.
      HRESULT hr = guardUserCallback([&] { cb(name); });
      if (hr != S_OK) return hr;
    }
    if (entry.isDir()) return S_OK;
    ComPtr<CInFileStream> in(new CInFileStream());
    if (!in->open(entry.path())) {
      failed_files_.emplace_back(entry.path(), LastErrorHresult());
      // S_FALSE lets the codec skip the file and carry on, and writeArchive reports failed_files_
      // after UpdateItems.
      return S_FALSE;
    }
    *stream = static_cast<IInStream*>(in.get());
    (*stream)->AddRef();
    return S_OK;
  } catch (...) {
    return HresultFromCurrentException(error_message_);
  }
}

HRESULT FileUpdateCallback::SetOperationResult(std::int32_t) { return S_OK; }

HRESULT FileUpdateCallback::GetVolumeSize(std::uint32_t, std::uint64_t* size) {
  if (volume_size_ == 0) return S_FALSE;
  *size = volume_size_;
  return S_OK;
}

HRESULT FileUpdateCallback::GetVolumeStream(std::uint32_t index, ISequentialOutStream** stream) {
  *stream = nullptr;
  // Volumes are numbered from 1 in three digits, so index 0 gives "<volume_name_>.001".
  std::wstring name = fmt::format(L"{}.{:03}", volume_name_, index + 1);
  ComPtr<COutFileStream> out(new COutFileStream());
  if (!out->create(name, false)) return LastErrorHresult();
  *stream = out.get();
  (*stream)->AddRef();
  return S_OK;
}

// ---- CMultiVolOutStream ----

CMultiVolOutStream::CMultiVolOutStream(std::uint64_t volume_size, const std::wstring& archive_path)
    : volume_size_(volume_size), base_name_(archive_path + L".") {}

HRESULT CMultiVolOutStream::QueryInterface(const GUID& iid, void** out) {
  *out = nullptr;
  if (AnswerInterface<IOutStream>(iid, IID_IUnknown, this, out) ||
      AnswerInterface<IOutStream>(iid, IID_IOutStream, this, out) ||
      AnswerInterface<IOutStream>(iid, IID_ISequentialOutStream, this, out)) {
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT CMultiVolOutStream::Write(const void* data, std::uint32_t size, std::uint32_t* processed) {
  if (processed) *processed = 0;
  if (size == 0) return S_OK;
  // Find the volume of the current offset, creating volumes as needed. Each
  // step checks the list again, so a seek far past the last volume never
  // indexes beyond it.
  for (;;) {
    while (current_volume_ >= volumes_.size()) {
      Volume v;
      v.name = fmt::format(L"{}{:03}", base_name_, volumes_.size() + 1);
      ComPtr<COutFileStream> file(new COutFileStream());
      if (!file->create(v.name, false)) return LastErrorHresult();
      v.file = std::move(file);
      volumes_.push_back(std::move(v));
    }
    // With 100-byte volumes and a seek to 250, the loop creates volumes as it goes and stops in
    // the third volume at offset 50; volumes passed over stay empty.
    if (offset_in_volume_ >= volume_size_) {
      offset_in_volume_ -= volume_size_;
      ++current_volume_;
      continue;
    }
    break;
  }
  Volume& v = volumes_[current_volume_];
  if (v.position != offset_in_volume_) {
    HRESULT hr = v.file->Seek(static_cast<std::int64_t>(offset_in_volume_), 0, nullptr);
    if (hr != S_OK) return hr;
    v.position = offset_in_volume_;
  }
  std::uint64_t room = volume_size_ - v.position;
  // A write never crosses a volume end: at position 90 of 100, a 30-byte write takes 10 bytes and
  // reports processed as 10, leaving the rest for the caller's next call.
  std::uint32_t piece = room < size ? static_cast<std::uint32_t>(room) : size;
  std::uint32_t done = 0;
  HRESULT hr = v.file->Write(data, piece, &done);
  v.position += done;
  offset_in_volume_ += done;
  absolute_position_ += done;
  if (length_ < absolute_position_) length_ = absolute_position_;
  if (v.real_size < offset_in_volume_) v.real_size = offset_in_volume_;
  if (processed) *processed = done;
  if (v.position == volume_size_) {
    ++current_volume_;
    offset_in_volume_ = 0;
  }
  if (hr != S_OK) return hr;
  // A zero-byte write without an error is reported as E_FAIL, so a caller looping on processed
  // cannot spin.
  return done == 0 ? E_FAIL : S_OK;
}

HRESULT CMultiVolOutStream::Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* new_position) {
  std::int64_t base;
  // Origins 0, 1 and 2 count from the start, the current position and the end of the data written
  // so far.
  switch (origin) {
    case 0:
      base = 0;
      break;
    case 1:
      base = static_cast<std::int64_t>(absolute_position_);
      break;
    case 2:
      base = static_cast<std::int64_t>(length_);
      break;
    default:
      return STG_E_INVALIDFUNCTION;
  }
  if (base + offset < 0) return HResultFromWin32(os::ERROR_NEGATIVE_SEEK);
  absolute_position_ = static_cast<std::uint64_t>(base + offset);
  // Only the absolute position is kept, so Write's loop walks from volume 0 again to find it.
  // Seeking past the end is allowed.
  offset_in_volume_ = absolute_position_;
  current_volume_ = 0;
  if (new_position) *new_position = absolute_position_;
  return S_OK;
}

HRESULT CMultiVolOutStream::SetSize(std::uint64_t new_size) {
  std::size_t i = 0;
  for (; i < volumes_.size(); ++i) {
    Volume& v = volumes_[i];
    // Volumes are walked by real size to the one holding new_size, which is truncated: with sizes
    // 100, 100 and 40, SetSize(150) cuts the second volume to 50 and deletes the third.
    if (new_size < v.real_size) {
      HRESULT hr = v.file->SetSize(new_size);
      if (hr != S_OK) return hr;
      v.real_size = new_size;
      break;
    }
    new_size -= v.real_size;
  }
  // Every volume after the one reached goes, last first.
  while (i + 1 < volumes_.size()) {
    Volume v = std::move(volumes_.back());
    volumes_.pop_back();
    v.file->Close();
    v.file.reset();
    fs::DeleteFileForced(v.name);
  }
  // A new_size at or above the total changes no volume, so nothing grows.
  length_ = 0;
  for (const auto& v : volumes_) length_ += v.real_size;
  offset_in_volume_ = absolute_position_;
  current_volume_ = 0;
  return S_OK;
}

std::vector<std::wstring> CMultiVolOutStream::volumeNames() const {
  std::vector<std::wstring> names;
  for (const auto& v : volumes_) names.push_back(v.name);
  return names;
}

HRESULT CMultiVolOutStream::closeVolumes() {
  HRESULT result = S_OK;
  for (auto& v : volumes_) {
    if (v.file) {
      HRESULT hr = v.file->Close();
      // Every volume is closed even after a failure, and the result of the first failing close is
      // returned.
      if (result == S_OK) result = hr;
    }
    v.file.reset();
  }
  return result;
}

}  // namespace bit7z
