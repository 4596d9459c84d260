// A date and time shown as label text ("yyyy-MM-dd HH:mm:ss", or the date
// or the time alone for the formats "yyyy-MM-dd" and "HH:mm:ss"), edited
// in a native date-time picker (CDateTimeWnd) placed exactly over the
// control while it has the focus. The picker's format is "timeformat".
// Escape in the picker puts back the time it opened with; a change updates
// the text at once; closing the drop-down, or losing the focus while it is
// closed, ends the editing.
//
// Threads: UI thread only.
#pragma once
#include "os/base/local_time.h"
#include "ui/controls/label.h"

namespace DuiLib {

class CDateTimeWnd;

class CDateTimeUI : public CLabelUI {
 public:
  CDateTimeUI();
  ~CDateTimeUI() override;
  // Registered in the control factory under "CDateTimeUI".
  static CControlUI* Create();

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* name) override;
  void SetPos(os::RECT rc, bool need_invalidate = true) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* name, const wchar_t* value) override;

  const os::SYSTEMTIME& GetTime() const { return time_; }
  // Stores the time and shows it.
  void SetTime(const os::SYSTEMTIME& time);
  CUIString GetTimeFormat() const { return format_; }
  void SetTimeFormat(const wchar_t* format);
  bool IsReadOnly() const { return read_only_; }
  void SetReadOnly(bool read_only);
  // By the update flag: 1 the time as text, 2 empty, 0 nothing.
  void UpdateText();
  // The picker while one is open, else null.
  os::HWND GetNativeWindow() const;

 private:
  friend class CDateTimeWnd;
  void OpenNative();

  os::SYSTEMTIME time_{};
  int update_flag_ = 0;
  bool read_only_ = false;
  CUIString format_{L"yyyy-MM-dd HH:mm:ss"};
  CDateTimeWnd* native_ = nullptr;  // owned by its window; cleared when the window ends
};

}  // namespace DuiLib
