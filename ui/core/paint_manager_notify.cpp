// The paint manager as the window's switchboard: notifications, focus and
// tab order, the name registry, option groups and delayed clean-up.
#include <cwctype>

#include "os/gui/window/rects.h"
#include "os/gui/window/window_api.h"
#include "ui/core/control.h"
#include "ui/core/paint_manager.h"

namespace DuiLib {
namespace {

// The posted message that drains the asynchronous notifications.
constexpr os::UINT kAsyncNotifyMessage = os::WM_APP + 1;

// One tab-order search.
struct TabInfo {
  // Null makes the first visited tab stop the answer, since the last line of MatchNextTabStop then
  // returns any tab stop.
  CControlUI* focus = nullptr;  // where the search starts
  // A backward search returns it when the walk reaches focus, which is the stop just before it. If
  // focus is the first stop, the walk goes on and this ends as the final stop, which
  // SetNextTabControl uses to wrap round.
  CControlUI* last = nullptr;   // last tab stop seen
  bool forward = true;
  bool next_is_it = false;
};

// State of one FindShortcutControl walk. Once matched is set it stays set, so a label whose
// shortcut matches passes the match on to the next visible non-label control the walk visits.
struct ShortcutInfo {
  wchar_t ch = 0;  // upper case
  bool matched = false;
};

}  // namespace

// ---- The walk callbacks ------------------------------------------------------------

CControlUI* CPaintManagerUI::RegisterControlName(CControlUI* control, void* data) {
  // data is the name map that InitControls passes in. Unnamed controls are skipped, and returning
  // null lets the walk go on through the whole subtree.
  auto* map = static_cast<CUIStringPtrMap*>(data);
  const CUIString name = control->GetName();
  if (!name.IsEmpty()) map->Set(name.GetData(), control);
  return nullptr;
}

// data points to a client-coordinate point. The first control whose position contains it ends the
// walk; FindControl(POINT) asks for the topmost control first.
CControlUI* CPaintManagerUI::MatchControlAtPoint(CControlUI* control, void* data) {
  const os::RECT& pos = control->GetPos();
  return os::PtInRect(&pos, *static_cast<const os::POINT*>(data)) ? control : nullptr;
}

// Example: with ch 'A', a visible label with shortcut 'a' sets matched but returns null, so the
// next visible control that is not a label is returned. A button with that shortcut is returned
// itself.
CControlUI* CPaintManagerUI::MatchControlShortcut(CControlUI* control, void* data) {
  auto* info = static_cast<ShortcutInfo*>(data);
  if (!control->IsVisible()) return nullptr;
  if (static_cast<wchar_t>(std::towupper(control->GetShortcut())) == info->ch) info->matched = true;
  // A matching label hands the focus on to the next control.
  if (CUIString(control->GetClass()).Find(L"LabelUI") >= 0) return nullptr;
  return info->matched ? control : nullptr;
}

// Going forward, reaching focus sets next_is_it, so the next tab stop after it is returned. Going
// backward, reaching focus returns the stop seen before it, or null when there is none. With no
// focus, the first tab stop is returned.
CControlUI* CPaintManagerUI::MatchNextTabStop(CControlUI* control, void* data) {
  auto* info = static_cast<TabInfo*>(data);
  if (control == info->focus) {
    if (info->forward) info->next_is_it = true;
    return info->forward ? nullptr : info->last;
  }
  // Controls without UIFLAG_TABSTOP are passed over and never become last.
  if ((control->GetControlFlags() & UIFLAG_TABSTOP) == 0) return nullptr;
  info->last = control;
  return info->next_is_it || !info->focus ? control : nullptr;
}

// OnPaint empties found_controls_ before this walk and then places each collected control again at
// its own position.
CControlUI* CPaintManagerUI::CollectUpdateNeeded(CControlUI* control, void* /*data*/) {
  if (!control->IsUpdateNeeded()) return nullptr;
  if (CPaintManagerUI* manager = control->GetManager()) manager->found_controls_.Add(control);
  return control;
}

// Both sides are upper-cased, so shortcuts match regardless of case; only enabled controls are
// searched, topmost first.
CControlUI* CPaintManagerUI::FindShortcutControl(wchar_t ch) const {
  if (!root_) return nullptr;
  ShortcutInfo info;
  info.ch = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(ch)));
  return root_->FindControl(MatchControlShortcut, &info, UIFIND_ENABLED | UIFIND_TOP_FIRST | UIFIND_ME_FIRST);
}

// ---- The tree and its names ---------------------------------------------------------

CControlUI* CPaintManagerUI::FindControl(const wchar_t* name) const {
  // The lookup uses the names that InitControls registered for the tree.
  if (!name) return nullptr;
  return static_cast<CControlUI*>(name_map_.Find(name, false));
}

// Binds control and its subtree to this manager, taking the parent from the argument or else the
// control's own, then registers every named control in the subtree. Returns false only for a null
// control.
bool CPaintManagerUI::InitControls(CControlUI* control, CControlUI* parent) {
  if (!control) return false;
  control->SetManager(this, parent ? parent : control->GetParent(), true);
  control->FindControl(RegisterControlName, &name_map_, UIFIND_ALL);
  return true;
}

// Clears each pointer the manager keeps to control: the key, hover, click and focus pointers, its
// timers, its name entry and the sender of queued notifications, which are still delivered but
// with a null sender.
void CPaintManagerUI::ForgetControl(CControlUI* control) {
  if (!control) return;
  if (control == key_) key_ = nullptr;
  if (control == hover_) hover_ = nullptr;
  if (control == click_) click_ = nullptr;
  if (control == focus_) focus_ = nullptr;
  KillTimer(control);
  const CUIString name = control->GetName();
  // The entry is removed only if the name maps to this very control, so another control registered
  // under the same name keeps its entry.
  if (!name.IsEmpty() && name_map_.Find(name.GetData(), false) == control) name_map_.Remove(name.GetData());
  for (int i = 0; i < async_notify_.GetSize(); ++i) {
    auto* msg = static_cast<UiNotifyMessage*>(async_notify_[i]);
    if (msg->pSender == control) msg->pSender = nullptr;
  }
}

// Detaches control from the manager and queues it. DrainAsyncNotify deletes it once the posted
// message is handled, not during the current call.
void CPaintManagerUI::AddDelayedCleanup(CControlUI* control) {
  if (!control) return;
  control->SetManager(this, nullptr, false);
  delayed_cleanup_.Add(control);
  PostAsyncNotify();
}

// ---- Notifications -------------------------------------------------------------------

bool CPaintManagerUI::AddNotifier(INotifyUI* notifier) { return notifiers_.Add(notifier); }

// Returns false when notifier was never registered.
bool CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
  const int index = notifiers_.Find(notifier);
  return index >= 0 && notifiers_.Remove(index);
}

void CPaintManagerUI::SendNotify(CControlUI* control, const wchar_t* type, os::WPARAM wParam, os::LPARAM lParam,
                                 bool async) {
  UiNotifyMessage msg;
  msg.pSender = control;
  msg.sType = type;
  msg.wParam = wParam;
  msg.lParam = lParam;
  SendNotify(msg, async);
}

// Stamps the mouse position, the tick count and, when virtual windows are used, the sender's
// virtual window. Then it delivers at once or queues a heap copy, because msg may live on the
// caller's stack.
void CPaintManagerUI::SendNotify(UiNotifyMessage& msg, bool async) {
  msg.ptMouse = GetMousePos();
  msg.dwTimestamp = os::GetTickCount();
  if (used_virtual_wnd_ && msg.pSender) msg.sVirtualWnd = msg.pSender->GetVirtualWnd();
  if (!async) {
    Deliver(msg);
    return;
  }
  auto* copy = new UiNotifyMessage;
  copy->sType = msg.sType;
  copy->pSender = msg.pSender;
  copy->wParam = msg.wParam;
  copy->lParam = msg.lParam;
  copy->ptMouse = msg.ptMouse;
  copy->dwTimestamp = msg.dwTimestamp;
  async_notify_.Add(copy);
  PostAsyncNotify();
}

// The sender's own OnNotify callback runs before the registered notifiers.
void CPaintManagerUI::Deliver(UiNotifyMessage& msg) {
  if (msg.pSender && msg.pSender->OnNotify) msg.pSender->OnNotify(&msg);
  // A notifier may add or remove notifiers: the count is read on each step.
  for (int i = 0; i < notifiers_.GetSize(); ++i) static_cast<INotifyUI*>(notifiers_[i])->Notify(msg);
}

// The flag keeps at most one drain message posted at a time. DrainAsyncNotify clears it, so later
// items post again.
void CPaintManagerUI::PostAsyncNotify() {
  bool expected = false;
  if (async_notify_posted_.compare_exchange_strong(expected, true)) {
    os::PostMessageW(GetPaintWindow(), kAsyncNotifyMessage, 0, 0);
  }
}

// Deletes the controls queued by AddDelayedCleanup first. The flag is cleared before delivery, so
// a notification queued by a handler posts a new message. The loop takes items from the front
// until the queue is empty, which also delivers items queued during the loop, in order.
void CPaintManagerUI::DrainAsyncNotify() {
  for (int i = 0; i < delayed_cleanup_.GetSize(); ++i) delete static_cast<CControlUI*>(delayed_cleanup_[i]);
  delayed_cleanup_.Empty();
  async_notify_posted_.exchange(false);
  while (!async_notify_.IsEmpty()) {
    auto* msg = static_cast<UiNotifyMessage*>(async_notify_[0]);
    async_notify_.Remove(0);
    Deliver(*msg);
    delete msg;
  }
}

// ---- Focus and tab order --------------------------------------------------------------

void CPaintManagerUI::DropFocus(CControlUI* next) {
  // Does nothing without a focused control. The event names the control about to receive focus as
  // its sender, and the killfocus notification is synchronous.
  if (!focus_) return;
  UiEvent event;
  event.Type = UIEVENT_KILLFOCUS;
  event.pSender = next;
  event.dwTimestamp = os::GetTickCount();
  CControlUI* old = focus_;
  old->Event(event);
  SendNotify(old, L"killfocus");
  focus_ = nullptr;
}

// Gives the window keyboard focus first when needed. The old focus is dropped even if the new
// control is refused (null, owned by another manager, hidden or disabled), so SetFocus(nullptr)
// just clears focus.
void CPaintManagerUI::SetFocus(CControlUI* control) {
  const os::HWND window = GetPaintWindow();
  if (window && os::GetFocus() != window && control != focus_) os::SetFocus(window);
  if (control == focus_) return;
  DropFocus(control);
  if (!control || control->GetManager() != this || !control->IsVisible() || !control->IsEnabled()) return;
  focus_ = control;
  UiEvent event;
  event.Type = UIEVENT_SETFOCUS;
  event.pSender = control;
  event.dwTimestamp = os::GetTickCount();
  control->Event(event);
  SendNotify(control, L"setfocus");
}

// Defers focus until layout. The backward search sets focus_ to the tab stop before control, or to
// null if control comes first. The next paint's SetNextTabControl(true) then steps forward onto
// control, provided it is a visible, enabled tab stop.
void CPaintManagerUI::SetFocusNeeded(CControlUI* control) {
  if (const os::HWND window = GetPaintWindow()) os::SetFocus(window);
  if (!control) return;
  DropFocus(control);
  TabInfo info;
  info.focus = control;
  info.forward = false;
  if (root_) focus_ = root_->FindControl(MatchNextTabStop, &info, UIFIND_VISIBLE | UIFIND_ENABLED | UIFIND_ME_FIRST);
  focus_needed_ = true;
  if (root_) root_->NeedUpdate();
}

// While layout is pending, a forward move is put off and a later paint repeats it. Otherwise,
// forward wraps to the first tab stop through a second search with no focus, and backward wraps to
// the final stop recorded in first.last. Always returns true.
bool CPaintManagerUI::SetNextTabControl(bool forward) {
  if (update_needed_ && forward) {
    focus_needed_ = true;
    Invalidate();
    return true;
  }
  if (!root_) return true;
  constexpr std::uint32_t kFlags = UIFIND_VISIBLE | UIFIND_ENABLED | UIFIND_ME_FIRST;
  TabInfo first;
  first.focus = focus_;
  first.forward = forward;
  CControlUI* next = root_->FindControl(MatchNextTabStop, &first, kFlags);
  if (!next) {
    if (forward) {
      TabInfo again;
      again.forward = true;
      next = root_->FindControl(MatchNextTabStop, &again, kFlags);
    } else {
      next = first.last;
    }
  }
  if (next) SetFocus(next);
  focus_needed_ = false;
  return true;
}

// ---- Option groups ------------------------------------------------------------------------

bool CPaintManagerUI::AddOptionGroup(const wchar_t* group, CControlUI* option) {
  // Refuses null arguments and an option already in the group. A new group's array is deleted
  // again if the insert fails; otherwise the map entry owns it, and RemoveOptionGroup and
  // RemoveAllOptionGroups delete it.
  if (!group || !option) return false;
  if (auto* options = static_cast<CUIPtrArray*>(option_groups_.Find(group))) {
    if (options->Find(option) >= 0) return false;
    return options->Add(option);
  }
  auto* options = new CUIPtrArray(6);
  options->Add(option);
  if (!option_groups_.Insert(group, options)) {
    delete options;
    return false;
  }
  return true;
}

CUIPtrArray* CPaintManagerUI::GetOptionGroup(const wchar_t* group) const {
  if (!group) return nullptr;
  return static_cast<CUIPtrArray*>(option_groups_.Find(group, false));
}

// When the last option leaves, the group's array is deleted and its name removed, so
// GetOptionGroup then returns null.
void CPaintManagerUI::RemoveOptionGroup(const wchar_t* group, CControlUI* option) {
  CUIPtrArray* options = GetOptionGroup(group);
  if (!options) return;
  const int index = options->Find(option);
  if (index < 0) return;
  options->Remove(index);
  if (options->IsEmpty()) {
    delete options;
    option_groups_.Remove(group);
  }
}

// Each group's array is found by its key and deleted before the map is cleared.
void CPaintManagerUI::RemoveAllOptionGroups() {
  for (int i = 0; i < option_groups_.GetSize(); ++i) {
    delete static_cast<CUIPtrArray*>(option_groups_.Find(option_groups_.GetAt(i), false));
  }
  option_groups_.RemoveAll();
}

}  // namespace DuiLib
