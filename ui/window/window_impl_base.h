// The standard skinned top-level window: a CWindowWnd with an embedded
// paint manager. WM_CREATE makes the window borderless and builds the
// control tree from the skin file; every message goes first to the
// overridable handlers below, then to HandleCustomMessage, then to the
// paint manager, then to the previous window procedure. The skin's caption
// rect, size box, round corners and min/max info shape the window, and the
// controls named "closebtn", "minbtn", "maxbtn" and "restorebtn" work as
// the caption buttons.
//
// A skin that cannot be built ends the program with exit code 1 after
// telling the user which file failed (SetSkinFailureHandler replaces that
// for tests; when the handler returns, the window is not created).
//
// Threads: UI thread only.
#pragma once
#include "ui/core/paint_manager.h"
#include "ui/core/window_wnd.h"
#include "ui/render/query_control_text.h"
#include "ui/window/dialog_builder.h"
#include "ui/window/notify_pump.h"

namespace DuiLib {

class WindowImplBase : public CWindowWnd,
                       public CNotifyPump,
                       public INotifyUI,
                       public IMessageFilterUI,
                       public IDialogBuilderCallback,
                       public IQueryControlText {
 public:
  WindowImplBase() = default;
  ~WindowImplBase() override = default;

  // Called with the skin file's name when the skin cannot be built.
  using SkinFailureHandler = void (*)(const CUIString& skin_file);
  // Null restores the default: the message, then exit code 1.
  static void SetSkinFailureHandler(SkinFailureHandler handler);

  virtual void InitHook() {}
  // Called once the skin is attached.
  virtual void InitWindow() {}
  void Notify(UiNotifyMessage& msg) override;
  // Return and Escape key-downs go to OnDefaultKeyEvent; handled is never
  // set, so the keys still reach the window.
  os::LRESULT MessageHandler(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, bool& handled) override;
  CControlUI* CreateControl(const wchar_t* /*name*/) override { return nullptr; }
  // The text of a control given by id: no answer in the base.
  const wchar_t* QueryControlText(const wchar_t* /*id*/, const wchar_t* /*type*/) override { return nullptr; }

  CPaintManagerUI& GetPaintManager() { return pm_; }

 protected:
  const MessageMap* GetMessageMap() const override;
  os::UINT GetClassStyle() const override { return os::CS_DBLCLKS; }
  os::LRESULT HandleMessage(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) override;
  void OnFinalMessage(os::HWND hwnd) override;

  // The caption buttons.
  virtual void OnClick(UiNotifyMessage& msg);
  // Whether the control and all its ancestors are of the classes a caption
  // drag may start on (labels, plain containers and layouts).
  virtual bool IsInStaticControl(CControlUI* control);
  // Empty: GetSkinFile is a file name; otherwise a decimal resource id of
  // this resource type.
  virtual CUIString GetSkinType() { return CUIString(); }
  virtual CUIString GetSkinFile() = 0;
  virtual const wchar_t* GetManagerName() { return nullptr; }
  // TRUE for Escape.
  virtual os::LRESULT OnDefaultKeyEvent(os::WPARAM wParam);

  // Handlers: handled arrives true; one that does not handle the message
  // sets it false and returns 0.
  virtual os::LRESULT OnClose(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, bool& handled);
  virtual os::LRESULT OnDestroy(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, bool& handled);
  virtual os::LRESULT OnNcActivate(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, bool& handled);
  virtual os::LRESULT OnNcCalcSize(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, bool& handled);
  virtual os::LRESULT OnNcPaint(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, bool& handled);
  virtual os::LRESULT OnNcHitTest(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, bool& handled);
  virtual os::LRESULT OnGetMinMaxInfo(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, bool& handled);
  virtual os::LRESULT OnMouseWheel(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, bool& handled);
  virtual os::LRESULT OnMouseHover(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, bool& handled);
  virtual os::LRESULT OnSize(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, bool& handled);
  virtual os::LRESULT OnChar(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, bool& handled);
  virtual os::LRESULT OnSysCommand(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, bool& handled);
  virtual os::LRESULT OnCreate(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, bool& handled);
  virtual os::LRESULT OnKeyDown(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, bool& handled);
  virtual os::LRESULT OnKillFocus(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, bool& handled);
  virtual os::LRESULT OnSetFocus(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, bool& handled);
  virtual os::LRESULT OnLButtonDown(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, bool& handled);
  virtual os::LRESULT OnLButtonUp(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, bool& handled);
  virtual os::LRESULT OnMouseMove(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, bool& handled);
  virtual os::LRESULT HandleCustomMessage(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam, bool& handled);
  // The window's style without WS_CAPTION.
  virtual os::UINT GetStyle();

  CPaintManagerUI pm_;

 private:
  // The "click" row of the window's message map.
  static void ClickRow(CNotifyPump* pump, UiNotifyMessage& msg);
};

}  // namespace DuiLib
