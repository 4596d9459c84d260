/*
 * Implements the date field: a label whose text is the stored SYSTEMTIME formatted by one of three
 * patterns, and which opens a CDateTimeWnd picker when it gets the focus or is clicked. The update
 * flag gates UpdateText, so each setter raises it to 1 around the call and lowers it again. The
 * picker, as a friend, writes the time and the flag directly. The field and the picker point at
 * each other, and the destructor detaches a picker that is still open so that it cannot reach the
 * field afterwards.
 */
#include "ui/ext/fields/date_time.h"

#include <cwchar>

#include "os/gui/window/window_api.h"
#include "ui/base/attribute_values.h"
#include "ui/core/paint_manager.h"
#include "ui/ext/fields/date_time_wnd.h"

namespace DuiLib {

// The field starts at the current local time. The flag is raised only for this call, so an
// UpdateText call from elsewhere does nothing unless the flag has been set first.
CDateTimeUI::CDateTimeUI() {
  os::GetLocalTime(&time_);
  update_flag_ = 1;
  UpdateText();
  update_flag_ = 0;
}

CDateTimeUI::~CDateTimeUI() {
  if (native_) native_->Detach();
}

CControlUI* CDateTimeUI::Create() { return new CDateTimeUI; }

const wchar_t* CDateTimeUI::GetClass() const { return L"DateTimeUI"; }

void* CDateTimeUI::GetInterface(const wchar_t* name) {
  if (name && std::wcscmp(name, L"DateTime") == 0) return static_cast<CDateTimeUI*>(this);
  return CLabelUI::GetInterface(name);
}

os::HWND CDateTimeUI::GetNativeWindow() const { return native_ ? native_->GetHWND() : nullptr; }

void CDateTimeUI::SetTime(const os::SYSTEMTIME& time) {
  time_ = time;
  update_flag_ = 1;
  UpdateText();
  update_flag_ = 0;
}

void CDateTimeUI::SetTimeFormat(const wchar_t* format) {
  format_ = format;
  Invalidate();
  update_flag_ = 1;
  UpdateText();
  update_flag_ = 0;
}

void CDateTimeUI::SetReadOnly(bool read_only) {
  read_only_ = read_only;
  Invalidate();
}

void CDateTimeUI::UpdateText() {
  if (update_flag_ == 2) {
    SetText(L"");
    return;
  }
  if (update_flag_ != 1) return;
  CUIString text;
  // Only an exact match, ignoring case, picks a short form; any other format, an empty one
  // included, shows date and time. %4d pads the year with spaces rather than zeros, and %02d
  // zero-pads the rest, so 7 minutes shows as 07.
  if (format_.CompareNoCase(L"yyyy-MM-dd") == 0) {
    text.Format(L"%4d-%02d-%02d", time_.wYear, time_.wMonth, time_.wDay);
  } else if (format_.CompareNoCase(L"HH:mm:ss") == 0) {
    text.Format(L"%02d:%02d:%02d", time_.wHour, time_.wMinute, time_.wSecond);
  } else {
    text.Format(L"%4d-%02d-%02d %02d:%02d:%02d", time_.wYear, time_.wMonth, time_.wDay, time_.wHour, time_.wMinute,
                time_.wSecond);
  }
  SetText(text.GetData());
}

void CDateTimeUI::SetAttribute(const wchar_t* name, const wchar_t* value) {
  if (IsAttributeName(name, L"timeformat")) {
    SetTimeFormat(value);
  } else if (IsAttributeName(name, L"readonly")) {
    SetReadOnly(IsTrueValue(value));
  } else {
    CLabelUI::SetAttribute(name, value);
  }
}

void CDateTimeUI::SetPos(os::RECT rc, bool need_invalidate) {
  CControlUI::SetPos(rc, need_invalidate);
  if (native_ && native_->GetHWND()) {
    // The picker sits over the field clipped by its containers, so it is moved whenever the field
    // is laid out again.
    const os::RECT at = native_->CalPos();
    os::SetWindowPos(native_->GetHWND(), nullptr, at.left, at.top, at.right - at.left, at.bottom - at.top,
                     os::SWP_NOZORDER | os::SWP_NOACTIVATE);
  }
}

void CDateTimeUI::OpenNative() {
  // An existing picker object is reused, and Init then moves its window to the field.
  if (!native_) native_ = new CDateTimeWnd;
  CDateTimeWnd* native = native_;
  native->Init(this);  // clears native_ when no window comes into being
  // Init may delete the picker and clear native_, so native_ is read again here instead of the
  // local copy.
  if (native_) native_->ShowWindow(true, true);
}

void CDateTimeUI::DoEvent(UiEvent& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (parent_) {
      parent_->DoEvent(event);
    } else {
      CLabelUI::DoEvent(event);
    }
    return;
  }
  const bool enabled = IsEnabled();
  switch (event.Type) {
    case UIEVENT_WINDOWSIZE:
      if (native_ && manager_) manager_->SetFocusNeeded(this);
      break;
    case UIEVENT_SCROLLWHEEL:
      // While the picker is open the wheel is swallowed, so the container does not scroll the
      // field out from under it.
      if (native_) return;
      break;
    case UIEVENT_SETFOCUS:
      if (!enabled) break;
      if (native_) return;
      OpenNative();
      break;
    case UIEVENT_KILLFOCUS:
      if (enabled) Invalidate();
      break;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_RBUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (enabled) {
        if (manager_) manager_->ReleaseCapture();
        // A press opens the picker only when the field already has the focus or a picker exists.
        // Otherwise the focus that follows the press arrives as UIEVENT_SETFOCUS and opens it
        // there.
        if (IsFocused() || native_) OpenNative();
      }
      return;
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_MOUSELEAVE:
    case UIEVENT_MOUSEENTER:
    case UIEVENT_BUTTONUP:
    case UIEVENT_CONTEXTMENU:
      // These return without reaching the label, so the field shows no hover or press handling of
      // its own.
      return;
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

}  // namespace DuiLib
