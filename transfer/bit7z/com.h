// COM-style types and the archive interfaces of the 7-Zip codec library, as
// the library lays them out on this platform: its IUnknown has no virtual
// destructor (the library reports interface type 0 through GetModuleProp),
// wchar_t is 4 bytes, BSTR is a length-prefixed wchar_t string from the
// library's own allocator, and PROPVARIANT is 16 bytes.
//
// Everything lives in namespace bit7z: the library itself exports C symbols
// with the Windows names, so none of ours may be a global with such a name.
#pragma once
#include <cstdint>
#include <type_traits>

#include "os/base/com.h"
#include "os/base/system.h"
#include "os/file/access.h"
#include "os/file/file.h"

namespace bit7z {

using os::HRESULT;
using ULONG = std::uint32_t;
using PROPID = std::uint32_t;
using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using BSTR = wchar_t*;

// The result codes are the layer's own.
using os::E_ABORT;
using os::E_FAIL;
using os::E_INVALIDARG;
using os::E_NOINTERFACE;
using os::E_NOTIMPL;
using os::E_OUTOFMEMORY;
using os::S_FALSE;
using os::S_OK;
using os::STG_E_INVALIDFUNCTION;

using os::HResultFromWin32;

// The codec library's interface ids and class ids: the layer's GUID, whose
// layout is the one the library passes.
using GUID = os::Guid;
// The codec reads and writes these 16 bytes directly, so the layer's Guid must keep this exact
// size and layout.
static_assert(sizeof(GUID) == 16 && std::is_standard_layout_v<GUID>);

using os::FILETIME;

// Type tags stored in a PROPVARIANT's vt; the numbers are the ones the codec writes and reads, so
// they cannot be renumbered.
enum : VARTYPE {
  VT_EMPTY = 0,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_BSTR = 8,
  VT_BOOL = 11,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_FILETIME = 64,
};

// Eight bytes of tag and reserved words, then an eight-byte union; BitPropVariant inherits this
// layout and adds no data members.
struct PROPVARIANT {
  VARTYPE vt;
  std::uint16_t wReserved1;
  std::uint16_t wReserved2;
  std::uint16_t wReserved3;
  union {
    std::int8_t cVal;
    std::uint8_t bVal;
    std::int16_t iVal;
    std::uint16_t uiVal;
    std::int32_t lVal;
    std::uint32_t ulVal;
    std::int32_t intVal;
    std::uint32_t uintVal;
    std::int64_t hVal;
    std::uint64_t uhVal;
    VARIANT_BOOL boolVal;
    BSTR bstrVal;
    FILETIME filetime;
  };
};
// Fails the build if padding or a larger union member changes the 16 bytes the codec expects.
static_assert(sizeof(PROPVARIANT) == 16);

// Item property numbers of the codec.
enum : PROPID {
  // Property numbers passed as PROPID to IInArchive::GetProperty and to the update callback's
  // GetProperty; only the ones listed here are named.
  kpidPath = 3,
  kpidName = 4,
  kpidIsDir = 6,
  kpidSize = 7,
  kpidAttrib = 9,
  kpidCTime = 10,
  kpidATime = 11,
  kpidMTime = 12,
  kpidIsAnti = 21,
};

// Ask modes of IArchiveExtractCallback and the operation results.
enum : std::int32_t { kAskExtract = 0, kAskTest = 1, kAskSkip = 2 };
// Result codes handed to IArchiveExtractCallback::SetOperationResult once per item.
enum : std::int32_t {
  kOpOK = 0,
  kOpUnsupportedMethod = 1,
  kOpDataError = 2,
  kOpCRCError = 3,
};

using os::FILE_ATTRIBUTE_ARCHIVE;
using os::FILE_ATTRIBUTE_DIRECTORY;
using os::FILE_ATTRIBUTE_NORMAL;
using os::FILE_ATTRIBUTE_READONLY;
using os::FILE_ATTRIBUTE_REPARSE_POINT;
using os::INVALID_FILE_ATTRIBUTES;
// Set by the codec when the high 16 bits carry a POSIX mode.
inline constexpr std::uint32_t FILE_ATTRIBUTE_UNIX_EXTENSION = 0x8000;

// ---- Interface ids: {23170F69-40C1-278A-0000-00GGNN000000} ----
constexpr GUID ArchiveIid(std::uint8_t group, std::uint8_t id) {
  // The group goes in byte 3 and the id in byte 5 of the last eight: ArchiveIid(0x06, 0x60) gives
  // the IInArchive id with bytes {0,0,0,0x06,0,0x60,0,0}.
  return GUID{0x23170F69, 0x40C1, 0x278A, {0, 0, 0, group, 0, id, 0, 0}};
}
inline constexpr GUID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr GUID IID_ISequentialInStream = ArchiveIid(0x03, 0x01);
inline constexpr GUID IID_ISequentialOutStream = ArchiveIid(0x03, 0x02);
inline constexpr GUID IID_IInStream = ArchiveIid(0x03, 0x03);
inline constexpr GUID IID_IOutStream = ArchiveIid(0x03, 0x04);
inline constexpr GUID IID_IStreamGetSize = ArchiveIid(0x03, 0x06);
inline constexpr GUID IID_IStreamGetProps = ArchiveIid(0x03, 0x08);
inline constexpr GUID IID_IStreamGetProps2 = ArchiveIid(0x03, 0x09);
inline constexpr GUID IID_ICompressProgressInfo = ArchiveIid(0x04, 0x04);
inline constexpr GUID IID_ICryptoGetTextPassword = ArchiveIid(0x05, 0x10);
inline constexpr GUID IID_ICryptoGetTextPassword2 = ArchiveIid(0x05, 0x11);
inline constexpr GUID IID_ISetProperties = ArchiveIid(0x06, 0x03);
inline constexpr GUID IID_IArchiveOpenCallback = ArchiveIid(0x06, 0x10);
inline constexpr GUID IID_IArchiveExtractCallback = ArchiveIid(0x06, 0x20);
inline constexpr GUID IID_IArchiveOpenVolumeCallback = ArchiveIid(0x06, 0x30);
inline constexpr GUID IID_IArchiveOpenSetSubArchiveName = ArchiveIid(0x06, 0x50);
inline constexpr GUID IID_IInArchive = ArchiveIid(0x06, 0x60);
inline constexpr GUID IID_IArchiveUpdateCallback = ArchiveIid(0x06, 0x80);
inline constexpr GUID IID_IArchiveUpdateCallback2 = ArchiveIid(0x06, 0x82);
inline constexpr GUID IID_IOutArchive = ArchiveIid(0x06, 0xA0);
inline constexpr GUID IID_IProgress = ArchiveIid(0x00, 0x05);

// ---- Interfaces (slot order is the library's) ----
struct IUnknown {
  // Each interface's virtual functions form a table that the codec calls by position, so members
  // can be neither reordered nor inserted, and a derived interface's slots follow its base's.
  virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
};

struct ISequentialInStream : IUnknown {
  // Read may return fewer bytes than asked, with processed giving the count, as
  // CInFileStream::Read does by capping each call at kChunkSize.
  virtual HRESULT Read(void* data, std::uint32_t size, std::uint32_t* processed) = 0;
};
struct ISequentialOutStream : IUnknown {
  // processed reports how many bytes were taken; COutFileStream loops in chunks until all are
  // written or a write makes no progress.
  virtual HRESULT Write(const void* data, std::uint32_t size, std::uint32_t* processed) = 0;
};
struct IInStream : ISequentialInStream {
  // Seek's origin is 0, 1 or 2 for start, current position and end; the stream classes reject
  // higher values.
  virtual HRESULT Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* new_position) = 0;
};
struct IOutStream : ISequentialOutStream {
  virtual HRESULT Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* new_position) = 0;
  virtual HRESULT SetSize(std::uint64_t new_size) = 0;
};
struct IStreamGetSize : IUnknown {
  virtual HRESULT GetSize(std::uint64_t* size) = 0;
};
struct IStreamGetProps : IUnknown {
  virtual HRESULT GetProps(std::uint64_t* size, FILETIME* ctime, FILETIME* atime, FILETIME* mtime,
                           std::uint32_t* attrib) = 0;
};

struct IProgress : IUnknown {
  virtual HRESULT SetTotal(std::uint64_t total) = 0;
  virtual HRESULT SetCompleted(const std::uint64_t* done) = 0;
};
struct ICompressProgressInfo : IUnknown {
  virtual HRESULT SetRatioInfo(const std::uint64_t* in_size, const std::uint64_t* out_size) = 0;
};
struct ICryptoGetTextPassword : IUnknown {
  virtual HRESULT CryptoGetTextPassword(BSTR* password) = 0;
};
struct ICryptoGetTextPassword2 : IUnknown {
  virtual HRESULT CryptoGetTextPassword2(std::int32_t* defined, BSTR* password) = 0;
};

struct IArchiveOpenCallback : IUnknown {
  virtual HRESULT SetTotal(const std::uint64_t* files, const std::uint64_t* bytes) = 0;
  virtual HRESULT SetCompleted(const std::uint64_t* files, const std::uint64_t* bytes) = 0;
};
struct IArchiveOpenVolumeCallback : IUnknown {
  virtual HRESULT GetProperty(PROPID prop, PROPVARIANT* value) = 0;
  virtual HRESULT GetStream(const wchar_t* name, IInStream** stream) = 0;
};
struct IArchiveOpenSetSubArchiveName : IUnknown {
  virtual HRESULT SetSubArchiveName(const wchar_t* name) = 0;
};
// Inherits IProgress, so SetTotal and SetCompleted take the slots before GetStream.
struct IArchiveExtractCallback : IProgress {
  virtual HRESULT GetStream(std::uint32_t index, ISequentialOutStream** stream, std::int32_t ask_mode) = 0;
  virtual HRESULT PrepareOperation(std::int32_t ask_mode) = 0;
  virtual HRESULT SetOperationResult(std::int32_t result) = 0;
};

struct IInArchive : IUnknown {
  // Slot order matters here too: GetProperty is the fourth slot after IUnknown's three, so moving
  // any member would send calls to a different method.
  virtual HRESULT Open(IInStream* stream, const std::uint64_t* max_check_start, IArchiveOpenCallback* callback) = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT GetNumberOfItems(std::uint32_t* count) = 0;
  virtual HRESULT GetProperty(std::uint32_t index, PROPID prop, PROPVARIANT* value) = 0;
  virtual HRESULT Extract(const std::uint32_t* indices, std::uint32_t count, std::int32_t test_mode,
                          IArchiveExtractCallback* callback) = 0;
  virtual HRESULT GetArchiveProperty(PROPID prop, PROPVARIANT* value) = 0;
  virtual HRESULT GetNumberOfProperties(std::uint32_t* count) = 0;
  virtual HRESULT GetPropertyInfo(std::uint32_t index, BSTR* name, PROPID* prop, VARTYPE* type) = 0;
  virtual HRESULT GetNumberOfArchiveProperties(std::uint32_t* count) = 0;
  virtual HRESULT GetArchivePropertyInfo(std::uint32_t index, BSTR* name, PROPID* prop, VARTYPE* type) = 0;
};

struct IArchiveUpdateCallback : IProgress {
  virtual HRESULT GetUpdateItemInfo(std::uint32_t index, std::int32_t* new_data, std::int32_t* new_props,
                                    std::uint32_t* index_in_archive) = 0;
  virtual HRESULT GetProperty(std::uint32_t index, PROPID prop, PROPVARIANT* value) = 0;
  virtual HRESULT GetStream(std::uint32_t index, ISequentialInStream** stream) = 0;
  virtual HRESULT SetOperationResult(std::int32_t result) = 0;
};
struct IArchiveUpdateCallback2 : IArchiveUpdateCallback {
  virtual HRESULT GetVolumeSize(std::uint32_t index, std::uint64_t* size) = 0;
  virtual HRESULT GetVolumeStream(std::uint32_t index, ISequentialOutStream** stream) = 0;
};

struct IOutArchive : IUnknown {
  virtual HRESULT UpdateItems(ISequentialOutStream* stream, std::uint32_t count, IArchiveUpdateCallback* callback) = 0;
  virtual HRESULT GetFileTimeType(std::uint32_t* type) = 0;
};
struct ISetProperties : IUnknown {
  virtual HRESULT SetProperties(const wchar_t* const* names, const PROPVARIANT* values, std::uint32_t count) = 0;
};

// A counted reference to a COM-style object.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  // Adds a reference of its own, so the caller keeps the one it passed in; attach is the way to
  // take over a pointer whose reference is already counted.
  explicit ComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
  // Moving takes the pointer without touching the count and leaves the source empty.
  ComPtr(ComPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  // Taking the argument by value makes this both copy and move assignment: the old pointer ends up
  // in o and is released when o is destroyed, which also makes self-assignment harmless.
  ComPtr& operator=(ComPtr o) noexcept {
    T* t = p_;
    p_ = o.p_;
    o.p_ = t;
    return *this;
  }
  ~ComPtr() { reset(); }
  void reset() {
    if (p_) {
      T* t = p_;
      // The member is cleared before Release, so a call back into this pointer while the object is
      // being destroyed sees it empty.
      p_ = nullptr;
      t->Release();
    }
  }
  // Takes over a reference that was already counted for us.
  void attach(T* p) {
    // No AddRef: the passed reference becomes ours and is released later by reset or the
    // destructor.
    reset();
    p_ = p;
  }
  T** receive() {
    // Releases any held object first so the old one does not leak when the codec writes its
    // pointer here; the written pointer is taken as already counted.
    reset();
    return &p_;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// Reference counting shared by every object of ours that the codec holds.
#define BIT7Z_REFCOUNT_IMPL                        \
  ULONG AddRef() override { return ++ref_count_; } \
  ULONG Release() override {                       \
    if (--ref_count_ == 0) {                       \
      delete this;                                 \
      return 0;                                    \
    }                                              \
    return ref_count_;                             \
  }                                                \
                                                   \
 private:                                          \
  ULONG ref_count_ = 0;                            \
                                                   \
 public:

// Answers an interface id with a view of obj when it matches.
template <class I, class T>
bool AnswerInterface(const GUID& iid, const GUID& want, T* obj, void** out) {
  // Relies on the layer's GUID equality operator.
  if (!(iid == want)) return false;
  *out = static_cast<I*>(obj);
  // The reference added here belongs to whoever receives *out; the cast gives the chosen base's
  // pointer, which under multiple inheritance can differ from obj.
  static_cast<I*>(obj)->AddRef();
  return true;
}

}  // namespace bit7z
