// The hosted object's side of embedding, in the shape of the system's OLE
// interfaces: what the host calls on an object to site it, activate it in
// place, size, draw and hit-test it, and hand it window messages when it
// has no window. Only the operations the host uses are declared. UI thread
// only.
#pragma once
#include <cstdint>

#include "os/gui/types.h"
#include "os/gui/window/structs.h"
#include "ui/ext/activex/ole_site.h"

namespace DuiLib::ole {

class IOleObject : public os::IUnknown {
 public:
  virtual HRESULT SetClientSite(IOleClientSite* site) = 0;
  virtual HRESULT GetClientSite(IOleClientSite** site) = 0;
  virtual HRESULT SetHostNames(const wchar_t* container_app, const wchar_t* container_object) = 0;
  virtual HRESULT Close(std::uint32_t save_option) = 0;
  virtual HRESULT DoVerb(std::int32_t verb, const os::MSG* msg, IOleClientSite* site, std::int32_t index,
                         os::HWND parent, const os::RECT* pos) = 0;
  virtual HRESULT SetExtent(std::uint32_t aspect, SIZEL* size) = 0;
  virtual HRESULT GetMiscStatus(std::uint32_t aspect, std::uint32_t* status) = 0;

 protected:
  ~IOleObject() = default;
};

class IOleInPlaceObject : public IOleWindow {
 public:
  virtual HRESULT InPlaceDeactivate() = 0;
  virtual HRESULT UIDeactivate() = 0;
  virtual HRESULT SetObjectRects(const os::RECT* pos, const os::RECT* clip) = 0;
  virtual HRESULT ReactivateAndUndo() = 0;

 protected:
  ~IOleInPlaceObject() = default;
};

class IOleInPlaceObjectWindowless : public IOleInPlaceObject {
 public:
  virtual HRESULT OnWindowMessage(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, os::LRESULT* result) = 0;
  virtual HRESULT GetDropTarget(os::IUnknown** target) = 0;

 protected:
  ~IOleInPlaceObjectWindowless() = default;
};

class IViewObject : public os::IUnknown {
 public:
  virtual HRESULT Draw(std::uint32_t aspect, std::int32_t index, void* aspect_data, void* target_device,
                       os::HDC target_dc, os::HDC draw_dc, const RECTL* bounds, const RECTL* metafile_bounds,
                       void* keep_going, std::uintptr_t keep_going_arg) = 0;

 protected:
  ~IViewObject() = default;
};

class IViewObject2 : public IViewObject {
 public:
  virtual HRESULT GetExtent(std::uint32_t aspect, std::int32_t index, void* target_device, SIZEL* size) = 0;

 protected:
  ~IViewObject2() = default;
};

class IViewObjectEx : public IViewObject2 {
 public:
  virtual HRESULT QueryHitPoint(std::uint32_t aspect, const os::RECT* bounds, os::POINT point, std::int32_t tolerance,
                                std::uint32_t* result) = 0;

 protected:
  ~IViewObjectEx() = default;
};

class IPersistStreamInit : public os::IUnknown {
 public:
  virtual HRESULT InitNew() = 0;

 protected:
  ~IPersistStreamInit() = default;
};

}  // namespace DuiLib::ole
