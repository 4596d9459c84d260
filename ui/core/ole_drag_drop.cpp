/*
 * Implements the drag-and-drop interfaces. On DragEnter the drop target matches the dragged data
 * against its preferred formats; on each call it picks an effect from the keys, and on Drop it
 * fetches the data and hands it to OnDrop. The data object stores pairs of format and medium and
 * hands out duplicates, the source decides between drop and cancel from the keys, and the
 * enumerator walks a copy of the formats. A format is found only on DragEnter, and Drop or
 * DragLeave clears it.
 */
#include "ui/core/ole_drag_drop.h"

#include <new>

namespace DuiLib {
namespace {

using namespace ole;

// Answers IUnknown and the object's own interface with the object.
template <typename T>
HRESULT Query(T* self, REFIID iid, REFIID own, void** object) {
  if (!object) return os::E_POINTER;
  // Each class derives from one interface, so the same pointer serves both IUnknown and that
  // interface.
  if (iid == IID_IUnknown || iid == own) {
    *object = self;
    self->AddRef();
    return os::S_OK;
  }
  *object = nullptr;
  return os::E_NOINTERFACE;
}

}  // namespace

// ---- Drop target ---------------------------------------------------------------

CIDropTarget::CIDropTarget() {
  // Without the helper the target still works, only without a drag image.
  void* helper = nullptr;
  if (os::Succeeded(os::CoCreateInstance(CLSID_DragDropHelper, nullptr, os::CLSCTX_INPROC_SERVER, IID_IDropTargetHelper,
                                         &helper))) {
    helper_ = static_cast<IDropTargetHelper*>(helper);
  }
}

CIDropTarget::~CIDropTarget() {
  if (helper_) helper_->Release();
}

HRESULT CIDropTarget::QueryInterface(REFIID iid, void** object) { return Query(this, iid, IID_IDropTarget, object); }
std::uint32_t CIDropTarget::AddRef() { return static_cast<std::uint32_t>(++ref_count_); }
// The owner ends the target's life, never its count.
std::uint32_t CIDropTarget::Release() { return static_cast<std::uint32_t>(--ref_count_); }

bool CIDropTarget::ChooseDropEffect(std::uint32_t key_state, std::uint32_t* effect) const {
  // On entry *effect holds the allowed effects; on exit it holds the chosen one.
  const std::uint32_t allowed = *effect;
  if (!allow_drop_) {
    *effect = DROPEFFECT_NONE;
    return false;
  }
  std::uint32_t wanted = DROPEFFECT_NONE;
  // Control with Shift asks for a link, Control alone for a copy and Shift alone for a move; a
  // request the source does not allow gives none rather than some other effect.
  if ((key_state & MK_CONTROL) && (key_state & MK_SHIFT)) {
    wanted = DROPEFFECT_LINK;
  } else if (key_state & MK_CONTROL) {
    wanted = DROPEFFECT_COPY;
  } else if (key_state & MK_SHIFT) {
    wanted = DROPEFFECT_MOVE;
  }
  // With no keys held, the first allowed of copy, move and link is taken: if move and link are
  // allowed, the result is move.
  if (wanted != DROPEFFECT_NONE) {
    *effect = (allowed & wanted) ? wanted : DROPEFFECT_NONE;
  } else if (allowed & DROPEFFECT_COPY) {
    *effect = DROPEFFECT_COPY;
  } else if (allowed & DROPEFFECT_MOVE) {
    *effect = DROPEFFECT_MOVE;
  } else if (allowed & DROPEFFECT_LINK) {
    *effect = DROPEFFECT_LINK;
  } else {
    *effect = DROPEFFECT_NONE;
  }
  return *effect != DROPEFFECT_NONE;
}

HRESULT CIDropTarget::DragEnter(IDataObject* data, std::uint32_t key_state, POINTL pt, std::uint32_t* effect) {
  if (!data || !effect) return os::E_INVALIDARG;
  os::POINT point{pt.x, pt.y};
  if (helper_) helper_->DragEnter(target_wnd_, data, &point, *effect);
  // The first format, in order of preference, that the data can supply is kept; if none matches,
  // allow_drop_ ends false and every effect is none.
  supported_ = nullptr;
  for (FORMATETC& format : formats_) {
    allow_drop_ = data->QueryGetData(&format) == os::S_OK;
    if (allow_drop_) {
      // supported_ points into formats_, so it stays valid only while formats_ is not added to.
      supported_ = &format;
      break;
    }
  }
  ChooseDropEffect(key_state, effect);
  return os::S_OK;
}

HRESULT CIDropTarget::DragOver(std::uint32_t key_state, POINTL pt, std::uint32_t* effect) {
  if (!effect) return os::E_INVALIDARG;
  os::POINT point{pt.x, pt.y};
  // The helper sees the allowed effects, not the chosen one.
  if (helper_) helper_->DragOver(&point, *effect);
  ChooseDropEffect(key_state, effect);
  return os::S_OK;
}

HRESULT CIDropTarget::DragLeave() {
  if (helper_) helper_->DragLeave();
  // Leaving forgets the format, so a Drop without a new DragEnter fetches nothing.
  allow_drop_ = false;
  supported_ = nullptr;
  return os::S_OK;
}

HRESULT CIDropTarget::Drop(IDataObject* data, std::uint32_t key_state, POINTL pt, std::uint32_t* effect) {
  if (!data || !effect) return os::E_INVALIDARG;
  os::POINT point{pt.x, pt.y};
  if (helper_) helper_->Drop(data, &point, *effect);
  // The data is fetched only when an effect was chosen and a format matched on entry.
  if (ChooseDropEffect(key_state, effect) && supported_) {
    FORMATETC format = *supported_;
    STGMEDIUM medium;
    // The medium is released only when OnDrop says so; when GetData fails, or OnDrop keeps the
    // medium, nothing is released here.
    if (data->GetData(&format, &medium) == os::S_OK && OnDrop(&format, &medium, effect)) {
      ReleaseStgMedium(&medium);
    }
  }
  // After a drop the reported effect is none, whatever OnDrop set.
  allow_drop_ = false;
  *effect = DROPEFFECT_NONE;
  supported_ = nullptr;
  return os::S_OK;
}

// ---- Data object ----------------------------------------------------------------------

CIDataObject::CIDataObject(CIDropSource* source) : source_(source) {}

CIDataObject::~CIDataObject() {
  // formats_ and media_ are parallel, so one index frees a pair.
  for (std::size_t i = 0; i < formats_.size(); ++i) {
    ReleaseStgMedium(media_[i]);
    delete media_[i];
    delete formats_[i];
  }
}

HRESULT CIDataObject::QueryInterface(REFIID iid, void** object) { return Query(this, iid, IID_IDataObject, object); }
std::uint32_t CIDataObject::AddRef() { return static_cast<std::uint32_t>(++ref_count_); }
std::uint32_t CIDataObject::Release() {
  // The object deletes itself when its last reference goes; because the destructor is private,
  // only Release can end it.
  const int count = --ref_count_;
  if (count == 0) delete this;
  return static_cast<std::uint32_t>(count);
}

void CIDataObject::DuplicateMedium(STGMEDIUM* destination, const STGMEDIUM* source, const FORMATETC* format) {
  switch (source->tymed) {
    case TYMED_HGLOBAL:
    case TYMED_FILE:
    case TYMED_GDI:
    case TYMED_MFPICT:
    case TYMED_ENHMF:
      // Handle media are copied by their clipboard format, through the hGlobal member of the
      // handle union.
      destination->hGlobal = static_cast<os::HGLOBAL>(OleDuplicateData(source->hGlobal, format->cfFormat, 0));
      break;
    case TYMED_ISTREAM:
    case TYMED_ISTORAGE:
      // Stream and storage media share the pointer and take a reference instead of a copy.
      destination->pstm = source->pstm;
      if (destination->pstm) destination->pstm->AddRef();
      break;
    default:
      break;
  }
  destination->tymed = source->tymed;
  // The release owner is shared as well and gets its own reference.
  destination->pUnkForRelease = source->pUnkForRelease;
  if (destination->pUnkForRelease) destination->pUnkForRelease->AddRef();
}

HRESULT CIDataObject::SetData(FORMATETC* format, STGMEDIUM* medium, bool release) {
  if (!format || !medium) return os::E_INVALIDARG;
  auto* stored_format = new (std::nothrow) FORMATETC;
  auto* stored_medium = new (std::nothrow) STGMEDIUM;
  if (!stored_format || !stored_medium) {
    delete stored_format;
    delete stored_medium;
    return os::E_OUTOFMEMORY;
  }
  *stored_format = *format;
  // With release, the stored medium is a shallow copy of the caller's and the destructor frees it.
  if (release) {
    *stored_medium = *medium;
  } else {
    DuplicateMedium(stored_medium, medium, format);
  }
  formats_.push_back(stored_format);
  media_.push_back(stored_medium);
  return os::S_OK;
}

HRESULT CIDataObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
  if (!format || !medium) return os::E_INVALIDARG;
  // A failed lookup leaves the handle null.
  medium->hGlobal = nullptr;
  for (std::size_t i = 0; i < formats_.size(); ++i) {
    const FORMATETC& f = *formats_[i];
    // A request matches the first stored pair with a shared medium bit, the same aspect and the
    // same format.
    if ((format->tymed & f.tymed) && format->dwAspect == f.dwAspect && format->cfFormat == f.cfFormat) {
      DuplicateMedium(medium, media_[i], &f);
      return os::S_OK;
    }
  }
  return DV_E_FORMATETC;
}

HRESULT CIDataObject::GetDataHere(FORMATETC*, STGMEDIUM*) { return os::E_NOTIMPL; }

HRESULT CIDataObject::QueryGetData(FORMATETC* format) {
  if (!format) return os::E_INVALIDARG;
  if ((format->dwAspect & DVASPECT_CONTENT) == 0) return DV_E_DVASPECT;
  if (formats_.empty()) return DV_E_TYMED;
  HRESULT answer = DV_E_TYMED;
  for (const FORMATETC* f : formats_) {
    const bool media = (format->tymed & f->tymed) != 0;
    if (media && format->cfFormat == f->cfFormat) return os::S_OK;
    // The answer reflects only the last stored format tried: a medium match with a different
    // format gives DV_E_CLIPFORMAT, and a medium mismatch gives DV_E_TYMED.
    answer = media ? DV_E_CLIPFORMAT : DV_E_TYMED;
  }
  return answer;
}

HRESULT CIDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
  return out ? DATA_S_SAMEFORMATETC : os::E_INVALIDARG;
}

HRESULT CIDataObject::EnumFormatEtc(std::uint32_t direction, IEnumFORMATETC** out) {
  if (!out) return os::E_POINTER;
  *out = nullptr;
  // Only the get direction is enumerated.
  if (direction != DATADIR_GET) return os::E_NOTIMPL;
  auto* enumerator = new (std::nothrow) CEnumFormatEtc(formats_);
  if (!enumerator) return os::E_OUTOFMEMORY;
  // The enumerator starts with a count of 1, which belongs to the caller.
  enumerator->AddRef();
  *out = enumerator;
  return os::S_OK;
}

HRESULT CIDataObject::DAdvise(FORMATETC*, std::uint32_t, void*, std::uint32_t*) { return OLE_E_ADVISENOTSUPPORTED; }
HRESULT CIDataObject::DUnadvise(std::uint32_t) { return os::E_NOTIMPL; }
HRESULT CIDataObject::EnumDAdvise(void**) { return OLE_E_ADVISENOTSUPPORTED; }

// ---- Drop source ----------------------------------------------------------------------------

HRESULT CIDropSource::QueryInterface(REFIID iid, void** object) { return Query(this, iid, IID_IDropSource, object); }
std::uint32_t CIDropSource::AddRef() { return static_cast<std::uint32_t>(++ref_count_); }
std::uint32_t CIDropSource::Release() {
  const int count = --ref_count_;
  if (count == 0) delete this;
  return static_cast<std::uint32_t>(count);
}

HRESULT CIDropSource::QueryContinueDrag(bool escape_pressed, std::uint32_t key_state) {
  if (escape_pressed) return DRAGDROP_S_CANCEL;
  // While either button is down the drag goes on; releasing both drops, and IsDropped then reports
  // true.
  if (key_state & (MK_LBUTTON | MK_RBUTTON)) return os::S_OK;
  dropped_ = true;
  return DRAGDROP_S_DROP;
}

// The cursor is always the default one.
HRESULT CIDropSource::GiveFeedback(std::uint32_t) { return DRAGDROP_S_USEDEFAULTCURSORS; }

// ---- Format enumerator -------------------------------------------------------------------------

CEnumFormatEtc::CEnumFormatEtc(const std::vector<FORMATETC>& formats) : formats_(formats) {}

CEnumFormatEtc::CEnumFormatEtc(const std::vector<FORMATETC*>& formats) {
  for (const FORMATETC* f : formats) formats_.push_back(*f);
}

HRESULT CEnumFormatEtc::QueryInterface(REFIID iid, void** object) {
  return Query(this, iid, IID_IEnumFORMATETC, object);
}
std::uint32_t CEnumFormatEtc::AddRef() { return static_cast<std::uint32_t>(++ref_count_); }
std::uint32_t CEnumFormatEtc::Release() {
  const int count = --ref_count_;
  if (count == 0) delete this;
  return static_cast<std::uint32_t>(count);
}

HRESULT CEnumFormatEtc::Next(std::uint32_t count, FORMATETC* out, std::uint32_t* fetched) {
  if (fetched) *fetched = 0;
  // Without a fetched pointer only one format may be asked for; an enumeration already at its end
  // gives S_FALSE and copies nothing.
  if (count == 0 || !out || index_ >= formats_.size() || (!fetched && count != 1)) return os::S_FALSE;
  std::uint32_t copied = 0;
  while (copied < count && index_ < formats_.size()) out[copied++] = formats_[index_++];
  if (fetched) *fetched = copied;
  // Getting fewer than asked for gives S_FALSE: with three formats and the index at 2, Next(2)
  // copies one.
  return copied == count ? os::S_OK : os::S_FALSE;
}

HRESULT CEnumFormatEtc::Skip(std::uint32_t count) {
  if (index_ + count >= formats_.size()) return os::S_FALSE;
  index_ += count;
  return os::S_OK;
}

HRESULT CEnumFormatEtc::Reset() {
  index_ = 0;
  return os::S_OK;
}

HRESULT CEnumFormatEtc::Clone(IEnumFORMATETC** out) {
  if (!out) return os::E_POINTER;
  auto* clone = new (std::nothrow) CEnumFormatEtc(formats_);
  if (!clone) return os::E_OUTOFMEMORY;
  clone->AddRef();
  // The clone goes on from the same position but holds its own copy of the formats.
  clone->index_ = index_;
  *out = clone;
  return os::S_OK;
}

}  // namespace DuiLib
