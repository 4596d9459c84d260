// The in-place frame of a hosted object: the paint window stands for the
// frame window; border space, menus and status text are accepted and
// ignored; the active object the object announces is kept until another
// replaces it or the frame goes. UI thread only.
#pragma once
#include "os/com/unknown.h"
#include "ui/ext/activex/ole_site.h"

namespace DuiLib {

class CActiveXUI;

class CActiveXFrameWnd final : public ole::IOleInPlaceFrame {
 public:
  explicit CActiveXFrameWnd(CActiveXUI* owner) : owner_(owner) {}
  CActiveXFrameWnd(const CActiveXFrameWnd&) = delete;
  CActiveXFrameWnd& operator=(const CActiveXFrameWnd&) = delete;

  os::HRESULT QueryInterface(os::REFIID iid, void** object) override;
  os::ULONG AddRef() override { return ++refs_; }
  os::ULONG Release() override;
  os::HRESULT GetWindow(os::HWND* window) override;
  os::HRESULT ContextSensitiveHelp(bool) override { return os::S_OK; }
  os::HRESULT GetBorder(os::RECT*) override { return os::S_OK; }
  os::HRESULT RequestBorderSpace(const os::RECT*) override { return ole::INPLACE_E_NOTOOLSPACE; }
  os::HRESULT SetBorderSpace(const os::RECT*) override { return os::S_OK; }
  os::HRESULT SetActiveObject(ole::IOleInPlaceActiveObject* object, const wchar_t* name) override;
  os::HRESULT InsertMenus(os::HMENU, void*) override { return os::S_OK; }
  os::HRESULT SetMenu(os::HMENU, void*, os::HWND) override { return os::S_OK; }
  os::HRESULT RemoveMenus(os::HMENU) override { return os::S_OK; }
  os::HRESULT SetStatusText(const wchar_t*) override { return os::S_OK; }
  os::HRESULT EnableModeless(bool) override { return os::S_OK; }
  os::HRESULT TranslateAccelerator(os::MSG*, os::WORD) override { return os::S_FALSE; }

  // The control goes: the active object is let go and GetWindow answers
  // E_UNEXPECTED from now on.
  void Detach() {
    owner_ = nullptr;
    active_.Reset();
  }
  ole::IOleInPlaceActiveObject* active_object() const { return active_.Get(); }

 private:
  ~CActiveXFrameWnd() = default;

  os::ULONG refs_ = 1;
  CActiveXUI* owner_;
  os::ComPtr<ole::IOleInPlaceActiveObject> active_;
};

// Enumerates the container's one object: Next hands it out once.
class CActiveXEnum final : public ole::IEnumUnknown {
 public:
  explicit CActiveXEnum(os::IUnknown* object) : object_(os::ComPtr<os::IUnknown>::Share(object)) {}
  CActiveXEnum(const CActiveXEnum&) = delete;
  CActiveXEnum& operator=(const CActiveXEnum&) = delete;

  os::HRESULT QueryInterface(os::REFIID iid, void** object) override;
  os::ULONG AddRef() override { return ++refs_; }
  os::ULONG Release() override;
  os::HRESULT Next(os::ULONG count, os::IUnknown** items, os::ULONG* fetched) override;
  os::HRESULT Skip(os::ULONG count) override;
  os::HRESULT Reset() override;
  os::HRESULT Clone(ole::IEnumUnknown** copy) override;

 private:
  ~CActiveXEnum() = default;

  os::ULONG refs_ = 1;
  os::ULONG pos_ = 0;
  os::ComPtr<os::IUnknown> object_;
};

}  // namespace DuiLib
