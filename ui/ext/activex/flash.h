// Hosts the Flash object ({D27CDB6E-AE6D-11CF-96B8-444553540000}) in a
// skinned window, made at the first layout, with an event sink connected
// for its events (all ignored). There is no Flash player on this platform:
// only an object of the COM base registered for that class (or served by
// "modulename") is hosted; without one the control stays empty.
//
// Release order: the event connection, then the Flash reference, then the
// hosted object (the base's release); each new creation releases the
// previous object. The sink's reference count never deletes the control.
// UI thread only.
#pragma once
#include <atomic>

#include "ui/ext/activex/activex.h"
#include "ui/ext/activex/browser_interfaces.h"

namespace DuiLib {

class CFlashUI : public CActiveXUI, public ole::IDispatch, public ITranslateAccelerator {
 public:
  CFlashUI();
  ~CFlashUI() override;
  // Registered in the control factory under "CFlashUI".
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  void ReleaseControl() override;
  bool DoCreateControl() override;

  ole::IShockwaveFlash* GetShockwaveFlash() const { return flash_.Get(); }
  // Connects (true) or disconnects the event sink; S_FALSE without a Flash
  // object.
  os::HRESULT RegisterEventHandler(bool advise);

  // The event sink.
  os::HRESULT QueryInterface(os::REFIID iid, void** object) override;
  os::ULONG AddRef() override { return ++refs_; }
  os::ULONG Release() override { return --refs_; }
  os::HRESULT GetTypeInfoCount(std::uint32_t* count) override;
  os::HRESULT GetTypeInfo(std::uint32_t index, ole::LCID lcid, void** info) override;
  os::HRESULT GetIDsOfNames(os::REFIID iid, const wchar_t** names, std::uint32_t count, ole::LCID lcid,
                            ole::DISPID* ids) override;
  os::HRESULT Invoke(ole::DISPID id, os::REFIID iid, ole::LCID lcid, std::uint16_t flags, ole::DISPPARAMS* params,
                     ole::VARIANT* result, void* exception, std::uint32_t* arg_error) override;
  // Keys offered to the Flash object while the focus is in its window (not
  // registered with the paint manager by the control).
  os::LRESULT TranslateAccelerator(os::MSG* msg) override;

 private:
  os::ComPtr<ole::IShockwaveFlash> flash_;
  std::atomic<os::ULONG> refs_{0};
  std::uint32_t cookie_ = 0;
};

}  // namespace DuiLib
