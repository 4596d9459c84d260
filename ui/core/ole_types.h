// The drag-and-drop interfaces of the library in the shape of the system's
// OLE ones (IUnknown, IDropTarget, IDataObject, IDropSource,
// IEnumFORMATETC, the shell's drag-image helpers), with their values. They
// are ordinary C++ interfaces here: there is no OLE runtime, no window is
// registered for drops and no drag starts, so only the library's own
// objects implement them. UI thread only.
#pragma once
#include <cstdint>

#include "os/base/com.h"
#include "os/com/class_objects.h"
#include "os/com/unknown.h"
#include "os/gui/raster/gdi_types.h"
#include "os/shell/clipboard.h"

namespace DuiLib::ole {

using os::HRESULT;
using os::REFIID;
using CLIPFORMAT = std::uint16_t;

// Interface and class ids.
using os::IID_IUnknown;
inline constexpr os::Guid IID_IDataObject{0x0000010E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr os::Guid IID_IDropSource{0x00000121, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr os::Guid IID_IDropTarget{0x00000122, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr os::Guid IID_IEnumFORMATETC{0x00000103, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr os::Guid IID_IDropTargetHelper{
    0x4657278B, 0x411B, 0x11D2, {0x83, 0x9A, 0, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};
inline constexpr os::Guid IID_IDragSourceHelper{
    0xDE5BF786, 0x477A, 0x11D2, {0x83, 0x9D, 0, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};
inline constexpr os::Guid CLSID_DragDropHelper{
    0x4657278A, 0x411B, 0x11D2, {0x83, 0x9A, 0, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};

// Results.
inline constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064u);
inline constexpr HRESULT DV_E_TYMED = static_cast<HRESULT>(0x80040069u);
inline constexpr HRESULT DV_E_DVASPECT = static_cast<HRESULT>(0x8004006Bu);
inline constexpr HRESULT DV_E_CLIPFORMAT = static_cast<HRESULT>(0x8004006Au);
inline constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = static_cast<HRESULT>(0x80040003u);
inline constexpr HRESULT DATA_S_SAMEFORMATETC = static_cast<HRESULT>(0x00040130u);
inline constexpr HRESULT DRAGDROP_S_DROP = static_cast<HRESULT>(0x00040100u);
inline constexpr HRESULT DRAGDROP_S_CANCEL = static_cast<HRESULT>(0x00040101u);
inline constexpr HRESULT DRAGDROP_S_USEDEFAULTCURSORS = static_cast<HRESULT>(0x00040102u);

// Clipboard formats, storage media, aspects, directions and effects.
inline constexpr CLIPFORMAT CF_BITMAP = 2;
inline constexpr CLIPFORMAT CF_METAFILEPICT = 3;
inline constexpr CLIPFORMAT CF_DIB = 8;
inline constexpr CLIPFORMAT CF_ENHMETAFILE = 14;
inline constexpr CLIPFORMAT CF_HDROP = 15;
inline constexpr std::uint32_t TYMED_NULL = 0;
inline constexpr std::uint32_t TYMED_HGLOBAL = 1;
inline constexpr std::uint32_t TYMED_FILE = 2;
inline constexpr std::uint32_t TYMED_ISTREAM = 4;
inline constexpr std::uint32_t TYMED_ISTORAGE = 8;
inline constexpr std::uint32_t TYMED_GDI = 16;
inline constexpr std::uint32_t TYMED_MFPICT = 32;
inline constexpr std::uint32_t TYMED_ENHMF = 64;
inline constexpr std::uint32_t DVASPECT_CONTENT = 1;
inline constexpr std::uint32_t DATADIR_GET = 1;
inline constexpr std::uint32_t DATADIR_SET = 2;
inline constexpr std::uint32_t DROPEFFECT_NONE = 0;
inline constexpr std::uint32_t DROPEFFECT_COPY = 1;
inline constexpr std::uint32_t DROPEFFECT_MOVE = 2;
inline constexpr std::uint32_t DROPEFFECT_LINK = 4;
inline constexpr std::uint32_t MK_LBUTTON = 0x1;
inline constexpr std::uint32_t MK_RBUTTON = 0x2;
inline constexpr std::uint32_t MK_SHIFT = 0x4;
inline constexpr std::uint32_t MK_CONTROL = 0x8;

struct POINTL {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct FORMATETC {
  CLIPFORMAT cfFormat = 0;
  void* ptd = nullptr;  // target device, copied as a pointer
  std::uint32_t dwAspect = DVASPECT_CONTENT;
  std::int32_t lindex = -1;
  std::uint32_t tymed = TYMED_NULL;
};

using os::IUnknown;

// A storage medium: one handle of the kind tymed names.
struct STGMEDIUM {
  std::uint32_t tymed = TYMED_NULL;
  union {
    os::HBITMAP hBitmap;
    void* hEnhMetaFile;
    void* hMetaFilePict;
    os::HGLOBAL hGlobal;
    wchar_t* lpszFileName;
    IUnknown* pstm;
    IUnknown* pstg;
  };
  IUnknown* pUnkForRelease = nullptr;
  STGMEDIUM() : hGlobal(nullptr) {}
};

class IEnumFORMATETC : public IUnknown {
 public:
  virtual HRESULT Next(std::uint32_t count, FORMATETC* out, std::uint32_t* fetched) = 0;
  virtual HRESULT Skip(std::uint32_t count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumFORMATETC** out) = 0;

 protected:
  ~IEnumFORMATETC() = default;
};

class IDataObject : public IUnknown {
 public:
  virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT QueryGetData(FORMATETC* format) = 0;
  virtual HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) = 0;
  virtual HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, bool release) = 0;
  virtual HRESULT EnumFormatEtc(std::uint32_t direction, IEnumFORMATETC** out) = 0;
  virtual HRESULT DAdvise(FORMATETC* format, std::uint32_t flags, void* sink, std::uint32_t* connection) = 0;
  virtual HRESULT DUnadvise(std::uint32_t connection) = 0;
  virtual HRESULT EnumDAdvise(void** out) = 0;

 protected:
  ~IDataObject() = default;
};

class IDropSource : public IUnknown {
 public:
  virtual HRESULT QueryContinueDrag(bool escape_pressed, std::uint32_t key_state) = 0;
  virtual HRESULT GiveFeedback(std::uint32_t effect) = 0;

 protected:
  ~IDropSource() = default;
};

class IDropTarget : public IUnknown {
 public:
  virtual HRESULT DragEnter(IDataObject* data, std::uint32_t key_state, POINTL pt, std::uint32_t* effect) = 0;
  virtual HRESULT DragOver(std::uint32_t key_state, POINTL pt, std::uint32_t* effect) = 0;
  virtual HRESULT DragLeave() = 0;
  virtual HRESULT Drop(IDataObject* data, std::uint32_t key_state, POINTL pt, std::uint32_t* effect) = 0;

 protected:
  ~IDropTarget() = default;
};

// The shell's drag image over a drop target.
class IDropTargetHelper : public IUnknown {
 public:
  virtual HRESULT DragEnter(os::HWND target, IDataObject* data, os::POINT* pt, std::uint32_t effect) = 0;
  virtual HRESULT DragLeave() = 0;
  virtual HRESULT DragOver(os::POINT* pt, std::uint32_t effect) = 0;
  virtual HRESULT Drop(IDataObject* data, os::POINT* pt, std::uint32_t effect) = 0;
  virtual HRESULT Show(bool show) = 0;

 protected:
  ~IDropTargetHelper() = default;
};

// The image the shell shows under the cursor while dragging.
struct SHDRAGIMAGE {
  os::SIZE sizeDragImage;
  os::POINT ptOffset;  // the cursor's place in the image
  os::HBITMAP hbmpDragImage = nullptr;
  os::COLORREF crColorKey = 0;  // transparent colour of the image
};

class IDragSourceHelper : public IUnknown {
 public:
  virtual HRESULT InitializeFromBitmap(SHDRAGIMAGE* image, IDataObject* data) = 0;
  virtual HRESULT InitializeFromWindow(os::HWND hwnd, os::POINT* pt, IDataObject* data) = 0;

 protected:
  ~IDragSourceHelper() = default;
};

// Frees what a medium holds (through its release object when it has one).
void ReleaseStgMedium(STGMEDIUM* medium);
// A copy of a handle by its format: CF_BITMAP a GDI bitmap, CF_ENHMETAFILE
// an enhanced metafile, CF_METAFILEPICT nothing (null: the old metafiles do
// not exist here), any other format a block of global memory.
void* OleDuplicateData(void* handle, CLIPFORMAT format, std::uint32_t flags);

}  // namespace DuiLib::ole
