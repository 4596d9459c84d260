/*
 * Hosts an ActiveX object made from a fixed class id, and links it to a Flash interface pointer
 * and an event sink. The constructor passes the class id to the base's CreateControl. Once the
 * base's DoCreateControl succeeds, the override fetches IShockwaveFlash into flash_ and connects
 * the sink, and cookie_ records that connection. ReleaseControl undoes these steps in reverse
 * before the base releases the object. Events reach Invoke and are accepted with no action, and
 * TranslateAccelerator passes messages on to the object's in-place active interface.
 */
#include "ui/ext/activex/flash.h"

#include "os/gui/window/window_api.h"
#include "ui/base/attribute_values.h"

namespace DuiLib {
namespace {

constexpr os::UINT kKeyFirst = 0x0100;
constexpr os::UINT kKeyLast = 0x0109;

}  // namespace

CFlashUI::CFlashUI() {
  os::CLSID clsid{};
  os::CLSIDFromString(L"{D27CDB6E-AE6D-11CF-96B8-444553540000}", &clsid);
  CreateControl(clsid);
}

// Disconnects the sink and drops flash_ while they still exist, before the base destructor runs.
CFlashUI::~CFlashUI() { CFlashUI::ReleaseControl(); }

CControlUI* CFlashUI::Create() { return new CFlashUI; }

const wchar_t* CFlashUI::GetClass() const { return L"FlashUI"; }

void* CFlashUI::GetInterface(const wchar_t* name) {
  if (IsAttributeName(name, L"Flash")) return static_cast<CFlashUI*>(this);
  return CActiveXUI::GetInterface(name);
}

bool CFlashUI::DoCreateControl() {
  if (!CActiveXUI::DoCreateControl()) return false;
  // The result is not checked. When flash_ ends up null, RegisterEventHandler returns S_FALSE and
  // nothing is connected.
  GetControl(ole::IID_IShockwaveFlash, flash_.ReleaseAndGetAddress());
  RegisterEventHandler(true);
  return true;
}

void CFlashUI::ReleaseControl() {
  // Order matters: the sink is disconnected through flash_, so this must run before
  // flash_.Reset(). The base release comes last.
  RegisterEventHandler(false);
  flash_.Reset();
  CActiveXUI::ReleaseControl();
}

os::HRESULT CFlashUI::RegisterEventHandler(bool advise) {
  if (!flash_) return os::S_FALSE;
  // Disconnecting without a cookie does nothing. So a second ReleaseControl, such as the
  // destructor's after an explicit release, returns S_FALSE and leaves the object alone.
  if (!advise && cookie_ == 0) return os::S_FALSE;
  os::ComPtr<ole::IConnectionPointContainer> container;
  os::HRESULT hr = flash_.As(ole::IID_IConnectionPointContainer, &container);
  if (os::Failed(hr) || !container) return os::Failed(hr) ? hr : os::E_NOINTERFACE;
  os::ComPtr<ole::IConnectionPoint> point;
  hr = container->FindConnectionPoint(ole::DIID__IShockwaveFlashEvents, point.Put());
  if (os::Failed(hr) || !point) return os::Failed(hr) ? hr : os::E_NOINTERFACE;
  // Advise writes the connection's cookie into cookie_, which Unadvise needs later.
  if (advise) return point->Advise(static_cast<ole::IDispatch*>(this), &cookie_);
  hr = point->Unadvise(cookie_);
  // The cookie is cleared even when Unadvise fails, so later disconnects return early.
  cookie_ = 0;
  return hr;
}

os::HRESULT CFlashUI::QueryInterface(os::REFIID iid, void** object) {
  if (!object) return os::E_POINTER;
  *object = nullptr;
  if (iid == os::IID_IUnknown || iid == ole::IID_IDispatch || iid == ole::DIID__IShockwaveFlashEvents)
    *object = static_cast<ole::IDispatch*>(this);
  if (!*object) return os::E_NOINTERFACE;
  AddRef();
  return os::S_OK;
}

os::HRESULT CFlashUI::GetTypeInfoCount(std::uint32_t* count) {
  if (count) *count = 0;
  return os::E_NOTIMPL;
}

os::HRESULT CFlashUI::GetTypeInfo(std::uint32_t, ole::LCID, void** info) {
  if (info) *info = nullptr;
  return os::E_NOTIMPL;
}

os::HRESULT CFlashUI::GetIDsOfNames(os::REFIID, const wchar_t**, std::uint32_t, ole::LCID, ole::DISPID*) {
  return os::E_NOTIMPL;
}

os::HRESULT CFlashUI::Invoke(ole::DISPID, os::REFIID, ole::LCID, std::uint16_t, ole::DISPPARAMS*, ole::VARIANT*, void*,
                             std::uint32_t*) {
  // Every event is accepted and ignored.
  return os::S_OK;
}

os::LRESULT CFlashUI::TranslateAccelerator(os::MSG* msg) {
  // Messages outside kKeyFirst..kKeyLast are declined with S_FALSE, and the caller handles them
  // the usual way.
  if (!msg || msg->message < kKeyFirst || msg->message > kKeyLast) return os::S_FALSE;
  if (!flash_) return os::E_NOTIMPL;
  const os::HWND host = GetHostWindow();
  const os::HWND focus = os::GetFocus();
  // Keys are offered only while focus is on the host window or one of its descendants. Otherwise
  // they belong to another control.
  if (!host || !focus || (focus != host && !os::IsChild(host, focus))) return os::S_FALSE;
  os::ComPtr<ole::IOleInPlaceActiveObject> active;
  if (os::Failed(flash_.As(ole::IID_IOleInPlaceActiveObject, &active)) || !active) return os::S_FALSE;
  return active->TranslateAccelerator(msg);
}

}  // namespace DuiLib
