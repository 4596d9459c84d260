/*
 * Two small reference-counted COM objects for the ActiveX host. The first is an in-place frame
 * that reports the paint window as the frame window and keeps the object that announces itself
 * active. The second is an enumerator that yields at most one object. Each deletes itself when its
 * count drops to zero.
 */
#include "ui/ext/activex/activex_frame.h"

#include "ui/ext/activex/activex.h"

namespace DuiLib {

os::HRESULT CActiveXFrameWnd::QueryInterface(os::REFIID iid, void** object) {
  if (!object) return os::E_POINTER;
  *object = nullptr;
  // All four interfaces are served by the one IOleInPlaceFrame pointer, because IOleInPlaceFrame
  // derives from each of the other three.
  if (iid == os::IID_IUnknown || iid == ole::IID_IOleWindow || iid == ole::IID_IOleInPlaceUIWindow ||
      iid == ole::IID_IOleInPlaceFrame)
    *object = static_cast<ole::IOleInPlaceFrame*>(this);
  if (!*object) return os::E_NOINTERFACE;
  AddRef();
  return os::S_OK;
}

os::ULONG CActiveXFrameWnd::Release() {
  const os::ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

os::HRESULT CActiveXFrameWnd::GetWindow(os::HWND* window) {
  if (!window) return os::E_POINTER;
  *window = nullptr;
  // Without an owner or a paint manager, there is no window to report.
  if (!owner_ || !owner_->GetManager()) return os::E_UNEXPECTED;
  *window = owner_->GetManager()->GetPaintWindow();
  return os::S_OK;
}

os::HRESULT CActiveXFrameWnd::SetActiveObject(ole::IOleInPlaceActiveObject* object, const wchar_t*) {
  active_ = os::ComPtr<ole::IOleInPlaceActiveObject>::Share(object);
  return os::S_OK;
}

os::HRESULT CActiveXEnum::QueryInterface(os::REFIID iid, void** object) {
  if (!object) return os::E_POINTER;
  *object = nullptr;
  if (iid == os::IID_IUnknown || iid == ole::IID_IEnumUnknown) *object = static_cast<ole::IEnumUnknown*>(this);
  if (!*object) return os::E_NOINTERFACE;
  AddRef();
  return os::S_OK;
}

os::ULONG CActiveXEnum::Release() {
  const os::ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

os::HRESULT CActiveXEnum::Next(os::ULONG count, os::IUnknown** items, os::ULONG* fetched) {
  if (fetched) *fetched = 0;
  if (!items) return os::E_POINTER;
  if (count == 0) return os::S_OK;
  items[0] = nullptr;
  // pos_ counts calls, so only the first Next after creation or Reset gives the object. Asking for
  // more than one gives S_FALSE, because fewer came back.
  if (++pos_ > 1 || !object_) return os::S_FALSE;
  items[0] = os::ComPtr<os::IUnknown>(object_).Detach();
  if (fetched) *fetched = 1;
  return count == 1 ? os::S_OK : os::S_FALSE;
}

os::HRESULT CActiveXEnum::Skip(os::ULONG count) {
  pos_ += count;
  return os::S_OK;
}

os::HRESULT CActiveXEnum::Reset() {
  pos_ = 0;
  return os::S_OK;
}

os::HRESULT CActiveXEnum::Clone(ole::IEnumUnknown** copy) {
  if (copy) *copy = nullptr;
  return os::E_NOTIMPL;
}

}  // namespace DuiLib
