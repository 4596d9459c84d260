// Hosts an embedded object of the COM base (os/com) in a skinned window:
// "clsid" names its class (a braced class id or a programmatic name found
// in the machine's registry), "modulename" a server module of the
// program's own to take the class from, else the class's registration is
// used. The control is the object's site (CActiveXCtrl) and activates it in
// place: windowless when the object can (the object then paints into the
// window's DC in DoPaint and gets the window's messages through this
// control's message filter), else in a child window "UIActiveX"
// (CActiveXWnd) that follows the control's place and visibility.
//
// Creation waits for the first SetPos unless "delaycreate" is "false";
// every new class id, and ReleaseControl, drops the object first. A control
// without an object paints nothing.
//
// A module named by "modulename" is loaded only from the program's own
// folder (a bare name or a path inside it), and through the module table,
// whose trust rule refuses planted files: a skin cannot make the program
// load a library from anywhere else. Such a name falls back to the class's
// registration.
//
// Release order: the object loses its site and is closed and released
// first; then the site drops what it holds of the object (view, in-place
// object, its window) and its owner, so that a reference the object keeps
// to its site cannot keep the object alive, and every later call of the
// object on that site answers E_UNEXPECTED.
//
// COM need not be initialised by the control. UI thread only.
#pragma once
#include "os/com/unknown.h"
#include "ui/core/control.h"
#include "ui/core/paint_manager.h"
#include "ui/ext/activex/ole_object.h"

namespace DuiLib {

class CActiveXCtrl;

class CActiveXUI : public CControlUI, public IMessageFilterUI {
 public:
  CActiveXUI();
  ~CActiveXUI() override;
  // Registered in the control factory under "CActiveXUI".
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  std::uint32_t GetControlFlags() const override { return 0; }
  void SetPos(os::RECT rc, bool need_invalidate = true) override;
  void Move(os::SIZE offset, bool need_invalidate = true) override;
  void SetVisible(bool visible = true) override;
  void SetInternVisible(bool visible = true) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;
  bool DoPaint(os::HDC dc, const os::RECT& paint, CControlUI* stop) override;

  virtual bool IsDelayCreate() const { return delay_create_; }
  // Switching it off while a class is set and not yet tried creates now.
  virtual void SetDelayCreate(bool delay);
  virtual bool IsMFC() const { return mfc_; }
  // Set: the object is not closed on release, nor are its rects set at
  // activation.
  virtual void SetMFC(bool mfc) { mfc_ = mfc; }
  virtual void ReleaseControl();
  // Creates, sites and activates the object of the class; false when it
  // cannot be created, has no IOleObject or fails its initialisation.
  virtual bool DoCreateControl();

  // A braced class id, else a programmatic name (at most 99 characters
  // used); false when it names no class.
  bool CreateControl(const wchar_t* clsid_or_progid);
  // False for GUID_NULL; otherwise the class is kept (creating at once
  // without delay create) and the answer is true.
  bool CreateControl(const os::Guid& clsid);
  // The object's interface: E_POINTER without out, E_PENDING while there is
  // no object.
  os::HRESULT GetControl(os::REFIID iid, void** out);
  const os::Guid& GetClsid() const { return clsid_; }
  const CUIString& GetModuleName() const { return module_name_; }
  void SetModuleName(const wchar_t* name) { module_name_ = name ? name : L""; }
  // The window the object draws into: the paint window when windowless,
  // the "UIActiveX" child when windowed; null without an active object.
  os::HWND GetHostWindow() const { return host_window_; }

  // Windowless objects: the window's messages, before the manager's own
  // handling.
  os::LRESULT MessageHandler(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, bool& handled) override;

 protected:
  os::Guid clsid_{};
  CUIString module_name_;
  bool created_ = false;
  bool delay_create_ = true;
  bool mfc_ = false;
  ole::IOleObject* object_ = nullptr;  // owned reference
  CActiveXCtrl* site_ = nullptr;       // owned reference
  os::HWND host_window_ = nullptr;

 private:
  friend class CActiveXCtrl;
  friend class CActiveXWnd;
  // The pos, moved to the origin for a windowed object.
  os::RECT ObjectRect() const;
  void MoveHostWindow();
  // Whether a windowless object wants the mouse message at that client
  // point: while it holds the capture, or over its hit area.
  bool HitsObject(os::POINT client) const;
};

}  // namespace DuiLib
