/*
 * Opens an archive through the codec library and extracts its items into a folder. BitInputArchive
 * wraps the codec's IInArchive: its constructor opens the file with an OpenCallback, which answers
 * the codec's questions about the archive file, its other volumes and the password.
 * BitExtractor::extract builds a FileExtractCallback and hands it to the codec, which calls it for
 * each item. getStream checks the item's path, creates its folders and returns a pending output
 * file. SetOperationResult then commits that file or discards it. Paths that are rooted, use "..",
 * contain a colon or lead through a link in the output folder are refused with E_ABORT.
 */
#include "transfer/bit7z/bitextractor.h"

#include <cstring>

#include "os/base/error.h"
#include "os/file/drives.h"
#include "os/file/file.h"
#include "os/file/path.h"
#include "transfer/bit7z/bitexception.h"

namespace bit7z {

namespace fs = filesystem;

// Moves ownership by copying the PROPVARIANT bytes into out and then emptying the source, so the
// source's destructor cannot free what out now holds. With a null out nothing is copied and value
// keeps its contents.
void MoveToOut(BitPropVariant&& value, PROPVARIANT* out) {
  if (out == nullptr) return;
  std::memcpy(static_cast<void*>(out), static_cast<const PROPVARIANT*>(&value), sizeof(PROPVARIANT));
  // The codec owns the string now.
  value.vt = VT_EMPTY;
  // Clears the copied pointer from the source's union as well as marking the source empty.
  value.uhVal = 0;
}

namespace {

// A null result from the allocation is reported as E_OUTOFMEMORY. Both callers reject an empty
// password before they get here.
HRESULT AllocPassword(const std::wstring& text, BSTR* out) {
  *out = AllocBstr(text.c_str(), static_cast<std::uint32_t>(text.size()));
  return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

}  // namespace

// ---- BitInputArchive ----

BitInputArchive::BitInputArchive(const BitArchiveHandler& handler, const std::wstring& archive_path)
    : format_(handler.format()) {
  // The file is opened before any codec object is created, so a missing file throws first. Both
  // open failures throw with the same code and differ only in their message.
  ComPtr<CInFileStream> file_stream(new CInFileStream());
  if (!file_stream->open(archive_path)) {
    throw BitException(L"Cannot open archive file '" + archive_path + L"'", 110);
  }
  IInArchive* archive = nullptr;
  handler.library().createCodecObject(format_.classId(), IID_IInArchive, reinterpret_cast<void**>(&archive));
  // archive_ takes over the raw pointer that the library filled in.
  archive_.attach(archive);
  ComPtr<OpenCallback> open_callback(new OpenCallback(handler, archive_path));
  // Any result other than S_OK, including S_FALSE, counts as a failure to open.
  HRESULT hr = archive_->Open(static_cast<IInStream*>(file_stream.get()), nullptr,
                              static_cast<IArchiveOpenCallback*>(open_callback.get()));
  if (hr != S_OK) throw BitException(L"Cannot open archive '" + archive_path + L"'", 110);
}

std::uint32_t BitInputArchive::itemCount() const {
  std::uint32_t count = 0;
  HRESULT hr = archive_->GetNumberOfItems(&count);
  if (hr != S_OK) throw BitException("Could not retrieve the number of items in the archive", hr);
  return count;
}

BitPropVariant BitInputArchive::itemProperty(std::uint32_t index, PROPID property) const {
  BitPropVariant value;
  HRESULT hr = archive_->GetProperty(index, property, &value);
  if (hr != S_OK) {
    throw BitException("Could not retrieve property for item at index " + std::to_string(index), hr);
  }
  return value;
}

// An item without an IsDir property counts as a file.
bool BitInputArchive::isItemFolder(std::uint32_t index) const {
  BitPropVariant value = itemProperty(index, kpidIsDir);
  return !value.isEmpty() && value.getBool();
}

void BitInputArchive::extract(const std::vector<std::uint32_t>& indices, ExtractCallback* callback) const {
  const std::uint32_t* list = indices.empty() ? nullptr : indices.data();
  // An empty index list means every item: the codec gets a null list with a count of 0xFFFFFFFF.
  // Otherwise it gets the given indices.
  std::uint32_t count = indices.empty() ? 0xFFFFFFFFu : static_cast<std::uint32_t>(indices.size());
  HRESULT hr = archive_->Extract(list, count, 0, static_cast<IArchiveExtractCallback*>(callback));
  // The exception carries the message the callback recorded last, together with the codec's
  // HRESULT.
  if (hr != S_OK) throw BitException(callback->lastErrorMessage(), hr);
}

HRESULT BitInputArchive::close() const { return archive_->Close(); }

HRESULT BitInputArchive::queryOutArchive(void** out) const { return archive_->QueryInterface(IID_IOutArchive, out); }

// ---- OpenCallback ----

OpenCallback::OpenCallback(const BitArchiveHandler& handler, const std::wstring& archive_path)
    : Callback(handler), archive_path_(archive_path), file_entry_(archive_path, L"") {}

HRESULT OpenCallback::QueryInterface(const GUID& iid, void** out) {
  *out = nullptr;
  // IUnknown is answered through the IArchiveOpenCallback view, so each query for IUnknown returns
  // the same pointer.
  if (AnswerInterface<IArchiveOpenCallback>(iid, IID_IUnknown, this, out) ||
      AnswerInterface<IArchiveOpenCallback>(iid, IID_IArchiveOpenCallback, this, out) ||
      AnswerInterface<IArchiveOpenVolumeCallback>(iid, IID_IArchiveOpenVolumeCallback, this, out) ||
      AnswerInterface<IArchiveOpenSetSubArchiveName>(iid, IID_IArchiveOpenSetSubArchiveName, this, out) ||
      AnswerInterface<ICryptoGetTextPassword>(iid, IID_ICryptoGetTextPassword, this, out)) {
    return S_OK;
  }
  return E_NOINTERFACE;
}

// Progress while opening is accepted and ignored.
HRESULT OpenCallback::SetTotal(const std::uint64_t*, const std::uint64_t*) { return S_OK; }
HRESULT OpenCallback::SetCompleted(const std::uint64_t*, const std::uint64_t*) { return S_OK; }

HRESULT OpenCallback::GetProperty(PROPID prop, PROPVARIANT* value) {
  try {
    BitPropVariant v;
    // Once SetSubArchiveName has been called, only kpidName is answered, with the sub-archive's
    // name. Every property not handled here comes back empty.
    if (sub_archive_mode_) {
      if (prop == kpidName) v = BitPropVariant(sub_archive_name_);
    } else {
      switch (prop) {
        case kpidName:
          v = BitPropVariant(file_entry_.name());
          break;
        case kpidIsDir:
          v = BitPropVariant(file_entry_.isDir());
          break;
        case kpidSize:
          v = BitPropVariant(file_entry_.size());
          break;
        case kpidAttrib:
          v = BitPropVariant(file_entry_.attributes());
          break;
        case kpidCTime:
          v = BitPropVariant(file_entry_.creationTime());
          break;
        case kpidATime:
          v = BitPropVariant(file_entry_.lastAccessTime());
          break;
        case kpidMTime:
          v = BitPropVariant(file_entry_.lastWriteTime());
          break;
        default:
          break;
      }
    }
    MoveToOut(std::move(v), value);
    return S_OK;
  } catch (...) {
    // No exception reaches the codec: it becomes an HRESULT, and its message goes to
    // error_message_.
    return HresultFromCurrentException(error_message_);
  }
}

HRESULT OpenCallback::GetStream(const wchar_t* name, IInStream** stream) {
  try {
    *stream = nullptr;
    // S_FALSE tells the codec there is no stream. A null name asks for the archive file itself.
    // Any other name is looked for beside the archive, and a missing file or a folder of that name
    // also gives S_FALSE.
    if (sub_archive_mode_ || file_entry_.isDir()) return S_FALSE;
    std::wstring path = archive_path_;
    if (name != nullptr) {
      path = fs::FolderPart(archive_path_) + L"\\" + name;
      if (!fs::Exists(path) || fs::IsFolder(path)) return S_FALSE;
    }
    ComPtr<CInFileStream> in(new CInFileStream());
    if (!in->open(path)) return LastErrorHresult();
    *stream = static_cast<IInStream*>(in.get());
    (*stream)->AddRef();
    return S_OK;
  } catch (...) {
    return HresultFromCurrentException(error_message_);
  }
}

HRESULT OpenCallback::SetSubArchiveName(const wchar_t* name) {
  sub_archive_mode_ = true;
  // A null name is stored as an empty one.
  sub_archive_name_ = name != nullptr ? name : L"";
  return S_OK;
}

HRESULT OpenCallback::CryptoGetTextPassword(BSTR* password) {
  *password = nullptr;
  std::wstring text;
  HRESULT hr = passwordText(text);
  if (hr != S_OK) return hr;
  // With no password, opening fails with E_ABORT and a message. The extract callback answers the
  // same case with E_FAIL.
  if (text.empty()) {
    error_message_ = L"Password is not defined";
    return E_ABORT;
  }
  return AllocPassword(text, password);
}

// ---- ExtractCallback ----

HRESULT ExtractCallback::QueryInterface(const GUID& iid, void** out) {
  *out = nullptr;
  if (AnswerInterface<IArchiveExtractCallback>(iid, IID_IUnknown, this, out) ||
      AnswerInterface<IArchiveExtractCallback>(iid, IID_IArchiveExtractCallback, this, out) ||
      AnswerInterface<ICompressProgressInfo>(iid, IID_ICompressProgressInfo, this, out) ||
      AnswerInterface<ICryptoGetTextPassword>(iid, IID_ICryptoGetTextPassword, this, out)) {
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT ExtractCallback::PrepareOperation(std::int32_t ask_mode) {
  // Only a real extraction sets extract_mode_; in other modes SetOperationResult sets no
  // attributes.
  extract_mode_ = ask_mode == kAskExtract;
  return S_OK;
}

HRESULT ExtractCallback::CryptoGetTextPassword(BSTR* password) {
  *password = nullptr;
  std::wstring text;
  HRESULT hr = passwordText(text);
  if (hr != S_OK) return hr;
  if (text.empty()) {
    error_message_ = L"Password is not defined";
    return E_FAIL;
  }
  return AllocPassword(text, password);
}

// ---- FileExtractCallback ----

bool SafeItemPath(const std::wstring& item_path, std::wstring& out) {
  out.clear();
  // An empty path is accepted and gives an empty result.
  if (item_path.empty()) return true;
  if (os::wpath::IsSep(item_path[0])) return false;  // rooted
  std::size_t start = 0;
  // The loop runs with <= so that the last part, after the final separator, is checked too. For
  // example, "a/../b" splits into "a", "..", "b" and is refused at "..".
  while (start <= item_path.size()) {
    std::size_t end = start;
    while (end < item_path.size() && !os::wpath::IsSep(item_path[end])) ++end;
    std::wstring_view part(item_path.data() + start, end - start);
    if (part == L"..") return false;
    if (part.find(L':') != std::wstring_view::npos) return false;  // drive or named stream
    start = end + 1;
  }
  out = item_path;
  // Slashes become backslashes, so later code splits paths only at '\\'. For example, "x/y.txt"
  // becomes "x\\y.txt".
  for (auto& c : out) {
    if (c == L'/') c = L'\\';
  }
  return true;
}

// True when a folder on the way from output_folder (which ends with a
// separator) to the item is a symbolic link: what lands below it would land
// wherever the link points.
bool ThroughLink(const std::wstring& output_folder, const std::wstring& item_path) {
  // Checks each folder prefix of the item in turn. For "a\\b\\f.txt" it looks at output_folder +
  // "a", then at output_folder + "a\\b". The item's own last part is never checked.
  for (std::size_t sep = item_path.find(L'\\'); sep != std::wstring::npos; sep = item_path.find(L'\\', sep + 1)) {
    std::uint32_t attrs = os::GetFileAttributesW(output_folder + item_path.substr(0, sep));
    if (attrs == os::INVALID_FILE_ATTRIBUTES) return false;  // the rest is still to be made
    // A reparse point anywhere on the way counts as a link.
    if ((attrs & os::FILE_ATTRIBUTE_REPARSE_POINT) != 0) return true;
  }
  return false;
}

FileExtractCallback::FileExtractCallback(const BitArchiveHandler& handler, const BitInputArchive& archive,
                                         const std::wstring& archive_path, const std::wstring& output_folder)
    : ExtractCallback(handler, archive), archive_path_(archive_path), output_folder_(output_folder) {
  // A separator is added so that output_folder_ + item_path forms a path. An empty folder stays
  // empty, so items land relative to the current folder.
  if (!output_folder_.empty() && !os::wpath::IsSep(output_folder_.back())) output_folder_ += L'\\';
}

// Discards an item left unfinished when the callback goes away.
FileExtractCallback::~FileExtractCallback() { discardOutput(); }

void FileExtractCallback::discardOutput() {
  // With no file held this does nothing, so repeated calls do no harm.
  if (!out_file_) return;
  out_file_->Close();  // an uncommitted file goes with its handle
  out_file_.reset();
}

// Keeps exceptions from crossing into the codec and turns them into an HRESULT with a message.
HRESULT FileExtractCallback::GetStream(std::uint32_t index, ISequentialOutStream** stream, std::int32_t ask_mode) {
  try {
    return getStream(index, stream, ask_mode);
  } catch (...) {
    return HresultFromCurrentException(error_message_);
  }
}

HRESULT FileExtractCallback::getStream(std::uint32_t index, ISequentialOutStream** stream, std::int32_t ask_mode) {
  *stream = nullptr;
  // A stream still held here belongs to an item that never finished.
  discardOutput();

  BitPropVariant path_prop = input_archive_.itemProperty(index, kpidPath);
  std::wstring raw_path;
  if (path_prop.isEmpty()) {
    // An item without a stored path is named after the archive file, or "[Content]" when no
    // archive path was given.
    raw_path = archive_path_.empty() ? L"[Content]" : fs::FileName(archive_path_, false);
  } else if (!path_prop.isString()) {
    return E_FAIL;
  } else {
    raw_path = path_prop.getString();
  }
  // Outside real extraction only the path is recorded: nothing is checked, no folder is made and
  // no stream is handed out.
  if (ask_mode != kAskExtract) {
    item_path_ = raw_path;
    return S_OK;
  }
  if (!SafeItemPath(raw_path, item_path_)) {
    // The raw path is kept so that messages show the name as stored in the archive.
    item_path_ = raw_path;
    error_message_ = L"Refused item outside of the output folder: " + raw_path;
    return E_ABORT;
  }
  // Items of one folder follow one another: its checks and its creation are
  // done once. A folder checked and made here cannot turn into a link
  // through the items after it (link items become plain files, and a
  // folder is never deleted to make room for a file).
  const std::size_t last_sep = item_path_.find_last_of(L'\\');
  // The item's folder part, for example "docs\\a" for "docs\\a\\f.txt". A top-level item has an
  // empty folder.
  const std::wstring item_folder = last_sep == std::wstring::npos ? std::wstring() : item_path_.substr(0, last_sep);
  // True when the previous item already checked and made this same folder, so its link check and
  // creation are skipped.
  const bool folder_ready = ready_folder_ && *ready_folder_ == item_folder;
  if (!folder_ready && ThroughLink(output_folder_, item_path_)) {
    error_message_ = L"Refused item behind a link in the output folder: " + raw_path;
    return E_ABORT;
  }

  BitPropVariant attrib_prop = input_archive_.itemProperty(index, kpidAttrib);
  if (!attrib_prop.isEmpty()) {
    // Attributes of any type other than UInt32 fail the item with E_FAIL.
    if (!attrib_prop.isUInt32()) return E_FAIL;
    attributes_ = attrib_prop.getUInt32();
    has_attributes_ = true;
  } else {
    attributes_ = 0;
    has_attributes_ = false;
  }
  is_folder_ = input_archive_.isItemFolder(index);
  BitPropVariant mtime_prop = input_archive_.itemProperty(index, kpidMTime);
  has_modification_time_ = false;
  if (mtime_prop.type() != BitPropVariantType::Empty) {
    if (mtime_prop.type() != BitPropVariantType::FileTime) return E_FAIL;
    modification_time_ = mtime_prop.getFiletime();
    has_modification_time_ = true;
  }

  if (!folder_ready) {
    // Reset first so that if CreateFolderTree fails, nothing counts as ready and the next item of
    // that folder is checked again. An empty folder counts as ready without anything being
    // created.
    ready_folder_.reset();
    if (item_folder.empty() || fs::CreateFolderTree(output_folder_ + item_folder)) ready_folder_ = item_folder;
  }
  output_path_ = output_folder_ + item_path_;

  if (is_folder_) {
    // A folder item gets its folder tree and no stream; the result of the create call is not
    // looked at.
    fs::CreateFolderTree(output_path_);
    return S_OK;
  }
  if (auto cb = handler_.fileCallback()) {
    std::wstring name = fs::FileName(output_path_, true);
    // The user callback gets the file name. Any result other than S_OK is returned before a file
    // is made.
    HRESULT hr = guardUserCallback([&] { cb(name); });
    if (hr != S_OK) return hr;
  }
  // The data goes to a file that takes the item's name only once it is
  // complete: an interrupted or failed item never looks finished. A file of
  // an earlier run is removed first, so a failed item leaves none.
  ComPtr<COutFileStream> out(new COutFileStream());
  // The message says whether an existing file could not be deleted or a new one could not be
  // opened.
  if (!out->createPending(output_path_)) {
    error_message_ =
        (fs::Exists(output_path_) ? L"Cannot delete output file " : L"Cannot open output file ") + output_path_;
    return E_ABORT;
  }
  // The reference is kept so that SetOperationResult can commit or discard this file.
  out_file_ = out;
  *stream = out.get();
  (*stream)->AddRef();
  return S_OK;
}

HRESULT FileExtractCallback::SetOperationResult(std::int32_t result) {
  if (result != kOpOK) {
    // error_count_ only grows in this method. After one failed item, this and every later call in
    // this callback return E_FAIL.
    ++error_count_;
    switch (result) {
      case kOpUnsupportedMethod:
        error_message_ = L"Unsupported Method";
        break;
      case kOpDataError:
        error_message_ = L"Data Error";
        break;
      case kOpCRCError:
        error_message_ = L"CRC Failed";
        break;
      default:
        error_message_ = L"Unknown Error";
        break;
    }
  }
  if (out_file_) {
    if (result != kOpOK) {
      // Never leave a damaged file that looks complete.
      discardOutput();
    } else {
      // Times and attributes go through the handle before the file takes its
      // name, so that it shows complete with them.
      if (has_modification_time_) out_file_->setLastWriteTime(modification_time_);
      if (extract_mode_ && has_attributes_) out_file_->setAttributes(attributes_);
      // The error code is taken before discardOutput so that closing the file cannot replace it.
      if (!out_file_->commit()) {
        HRESULT hr = LastErrorHresult();
        error_message_ = L"Cannot open output file " + output_path_;
        discardOutput();
        return hr;
      }
      // The file's name is already committed; a failure to close is still passed back to the
      // codec.
      HRESULT hr = out_file_->Close();
      out_file_.reset();
      if (hr != S_OK) return hr;
    }
  } else if (extract_mode_ && has_attributes_ && result == kOpOK) {
    // Without a held file, as for folder items, attributes are set by path, and only after a
    // successful extraction.
    fs::SetAttributes(output_path_, attributes_);
  }
  return error_count_ != 0 ? E_FAIL : S_OK;
}

// ---- BitExtractor ----

void BitExtractor::extract(const std::wstring& archive_path, const std::wstring& output_folder) const {
  // One drive map for the whole archive: the items' paths are mapped without
  // looking at the drive table's file for each.
  os::DriveTableHold hold;
  // Opening throws before the output folder is created, so an unreadable archive leaves no new
  // folder behind.
  BitInputArchive archive(*this, archive_path);
  if (!output_folder.empty()) fs::CreateFolderTree(output_folder);
  ComPtr<FileExtractCallback> callback(new FileExtractCallback(*this, archive, archive_path, output_folder));
  // The empty index list asks the codec for every item in the archive.
  archive.extract({}, callback.get());
}

}  // namespace bit7z
