/*
 * Pop-up window that shows the combo's items while the list is open. Init sizes and places the
 * window against the monitor work area and creates it. WM_CREATE leads to OnCreate, which builds a
 * private paint manager and a vertical layout that borrows the combo's children. Keys and the
 * wheel are passed back to the combo's DoEvent, and focus loss posts WM_CLOSE. ReturnItems hands
 * the children back exactly once. OnFinalMessage then tells the combo through DropWindowGone and
 * deletes the object; Detach cuts the owner link first.
 */
#include "ui/ext/combo/combo_wnd.h"

#include <algorithm>

#include "os/gui/window/defs.h"
#include "os/gui/window/rects.h"
#include "os/gui/window/window_api.h"
#include "ui/core/shadow.h"
#include "ui/ext/combo/combo.h"
#include "ui/ext/list/list_types.h"
#include "ui/layout/vertical_layout.h"

namespace DuiLib {

namespace {

// The top-level window a window belongs to.
os::HWND TopLevel(os::HWND hwnd) {
  // Climbs parents while the style has WS_CHILD; the first non-child window is the top level.
  while (hwnd && (os::GetWindowLongW(hwnd, os::GWL_STYLE) & static_cast<os::LONG>(os::WS_CHILD)))
    hwnd = os::GetParent(hwnd);
  return hwnd;
}

os::RECT ToScreen(os::HWND hwnd, os::RECT rc) {
  // Converts both corners separately, because ClientToScreen takes points, not rects.
  os::POINT a{rc.left, rc.top}, b{rc.right, rc.bottom};
  os::ClientToScreen(hwnd, &a);
  os::ClientToScreen(hwnd, &b);
  return os::RECT{a.x, a.y, b.x, b.y};
}

}  // namespace

void CComboWnd::Init(CComboUI* owner) {
  layout_ = nullptr;
  hit_item_ = false;
  owner_ = owner;
  // Remembered so Escape can restore the selection held when the list opened.
  old_sel_ = owner->GetCurSel();

  const os::RECT box = owner->GetPos();
  const os::SIZE size = owner->GetDropBoxSize();
  // Starts directly under the box. Width is dropboxsize cx when positive, else the box width; cy
  // is the maximum height.
  os::RECT rc{box.left, box.bottom, size.cx > 0 ? box.left + size.cx : box.right, box.bottom + size.cy};
  int height = owner->GetDropBoxInset().top;
  for (int i = 0; i < owner->GetCount(); ++i) {
    CControlUI* item = owner->GetItemAt(i);
    if (!item->IsVisible()) continue;
    // Example: inset top 2 and three visible items 24 high give 74, then 78 with the margin;
    // min(78, 150) keeps 78.
    height += item->EstimateSize({rc.right - rc.left, rc.bottom - rc.top}).cy;
  }
  height = std::min<int>(height + 4, size.cy);
  rc.bottom = rc.top + height;

  os::HWND owner_window = owner->GetManager() ? owner->GetManager()->GetPaintWindow() : nullptr;
  rc = ToScreen(owner_window, rc);
  // The work area of the monitor the box is on: below the box, above it
  // when the bottom would run past the work area and the top still fits,
  // and shifted sideways into the work area.
  os::MONITORINFO info;
  os::GetMonitorInfoW(os::MonitorFromWindow(owner_window, os::MONITOR_DEFAULTTONEAREST), &info);
  const os::RECT& work = info.rcWork;
  // Flips above the box only when the flipped rect's top still lies inside the work area.
  if (rc.bottom > work.bottom) {
    const os::RECT above =
        ToScreen(owner_window, {box.left, box.top - height, size.cx > 0 ? box.left + size.cx : box.right, box.top});
    if (above.top >= work.top) rc = above;
  }
  if (rc.right > work.right) os::OffsetRect(&rc, work.right - rc.right, 0);
  if (rc.left < work.left) os::OffsetRect(&rc, work.left - rc.left, 0);
  Create(owner_window, nullptr, os::WS_POPUP, os::WS_EX_TOOLWINDOW, rc);
  // Create failed: reset the owner's state and free this object here.
  if (!hwnd_) {
    // Nothing was created, so no final message will end this object.
    owner_->DropWindowGone();
    delete this;
    return;
  }
  os::ShowWindow(hwnd_, os::SW_SHOW);
  // Sends WM_NCACTIVATE with TRUE to the owner's top-level window so it keeps its active frame
  // while the pop-up takes focus.
  if (os::HWND top = TopLevel(owner_window)) os::SendMessageW(top, os::WM_NCACTIVATE, 1, 0);
}

void CComboWnd::OnCreate() {
  // Uses the shared resources of the main window's manager so fonts and images named by the items
  // resolve here too.
  pm_.SetForceUseSharedResources(true);
  pm_.Init(hwnd_);
  pm_.SetLayered(true);
  layout_ = new CVerticalLayoutUI;
  layout_->SetManager(&pm_, nullptr, true);
  CPaintManagerUI* owner_pm = owner_->GetManager();
  if (owner_pm) {
    if (const wchar_t* defaults = owner_pm->GetDefaultAttributeList(L"VerticalLayout"))
      layout_->ApplyAttributeList(defaults);
  }
  layout_->SetInset({1, 1, 1, 1});
  layout_->SetBkColor(0xFFFFFFFF);
  layout_->SetBorderColor(0xFFC6C7D2);
  layout_->SetBorderSize(1);
  // The items still belong to the combo; the layout only holds them while open.
  layout_->SetAutoDestroy(false);
  layout_->EnableScrollBar(true, false);
  layout_->ApplyAttributeList(owner_->GetDropBoxAttributeList().GetData());
  // Adds every child in index order, so layout positions match the combo's item indices used by
  // EnsureVisible.
  for (int i = 0; i < owner_->GetCount(); ++i) layout_->Add(owner_->GetItemAt(i));
  if (owner_pm) pm_.GetShadow()->CopyShadow(owner_pm->GetShadow());
  pm_.GetShadow()->ShowShadow(owner_->IsShowShadow());
  pm_.AttachDialog(layout_);
  pm_.AddNotifier(this);
}

void CComboWnd::ReturnItems() {
  // WM_CLOSE, Detach and the final message may each reach here; returned_ makes only the first
  // call act.
  if (returned_ || !owner_) return;
  returned_ = true;
  // Re-attaching the combo to its own manager and parent moves the borrowed children back to the
  // main window.
  owner_->SetManager(owner_->GetManager(), owner_->GetParent(), false);
  for (int i = 0; i < owner_->GetCount(); ++i) owner_->GetItemAt(i)->SetPos(os::RECT{}, true);
  owner_->SetFocus();
}

void CComboWnd::Detach() {
  ReturnItems();
  // Cleared before destroying so OnFinalMessage does not call DropWindowGone on a combo being
  // destroyed.
  owner_ = nullptr;
  if (hwnd_) os::DestroyWindow(hwnd_);
}

void CComboWnd::OnFinalMessage(os::HWND /*hwnd*/) {
  ReturnItems();
  if (owner_) owner_->DropWindowGone();
  delete this;
}

void CComboWnd::Notify(UiNotifyMessage& msg) {
  if (!owner_) return;
  if (msg.sType == L"windowinit") {
    // Runs after the first layout, when item rects are known, to scroll the opening selection into
    // view.
    EnsureVisible(old_sel_);
  } else if (msg.sType == L"click") {
    // Re-sends item clicks through the main window's manager so its notifiers see them.
    if (CPaintManagerUI* m = owner_->GetManager()) m->SendNotify(msg.pSender, L"click");
  }
}

bool CComboWnd::IsHitItem(os::POINT pt) {
  CControlUI* c = pm_.FindControl(pt);
  // Clicks on the scrollbar never count as item hits, so dragging it keeps the list open.
  if (!c || c->GetInterface(L"ScrollBar")) return false;
  // Walks up from the hit control so clicks on controls nested inside an item also count.
  for (; c; c = c->GetParent()) {
    if (c->GetInterface(L"ListItem")) return true;
  }
  return false;
}

void CComboWnd::EnsureVisible(int index) {
  // Does nothing when the combo has no selection.
  if (!owner_ || owner_->GetCurSel() < 0 || !layout_) return;
  CControlUI* item = layout_->GetItemAt(index);
  if (!item) return;
  const os::RECT pos = item->GetPos();
  os::RECT list = layout_->GetPos();
  if (CScrollBarUI* h = layout_->GetHorizontalScrollBar(); h && h->IsVisible()) list.bottom -= h->GetFixedHeight();
  if (pos.top >= list.top && pos.bottom < list.bottom) return;
  // Example: list spans y 100..250 and the item 260..284, so dy = 34 scrolls it up to the bottom
  // edge.
  int dy = pos.top < list.top ? pos.top - list.top : 0;
  if (pos.bottom > list.bottom) dy = pos.bottom - list.bottom;
  Scroll(0, dy);
}

void CComboWnd::Scroll(int dx, int dy) {
  if ((dx == 0 && dy == 0) || !layout_) return;
  const os::SIZE pos = layout_->GetScrollPos();
  layout_->SetScrollPos({pos.cx + dx, pos.cy + dy}, true);
}

os::LRESULT CComboWnd::HandleMessage(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) {
  const auto cursor = [this] {
    os::POINT pt{};
    os::GetCursorPos(&pt);
    // Cursor in client coordinates, which pm_.FindControl expects.
    os::ScreenToClient(hwnd_, &pt);
    return pt;
  };
  switch (msg) {
    case os::WM_CREATE:
      if (owner_) OnCreate();
      return 0;
    case os::WM_CLOSE:
      ReturnItems();
      break;
    case os::WM_LBUTTONDOWN:
      hit_item_ = IsHitItem(cursor());
      break;
    case os::WM_LBUTTONUP:
      // Closes only when both press and release land on an item; WM_KILLFOCUS then posts WM_CLOSE
      // below.
      if (hit_item_ && IsHitItem(cursor())) PostMessage(os::WM_KILLFOCUS);
      hit_item_ = false;
      break;
    case os::WM_KEYDOWN:
      if (!owner_) break;
      if (wParam == static_cast<os::WPARAM>(os::VK_RETURN)) {
        PostMessage(os::WM_KILLFOCUS);
      } else if (wParam == static_cast<os::WPARAM>(os::VK_ESCAPE)) {
        // Escape brings back the selection from when the list opened, then closes.
        owner_->SelectItem(old_sel_, true);
        EnsureVisible(old_sel_);
        PostMessage(os::WM_KILLFOCUS);
      } else {
        // Other keys go to the combo's own key handling; return 0 keeps them from pm_.
        UiEvent event;
        event.Type = UIEVENT_KEYDOWN;
        event.pSender = owner_;
        event.chKey = static_cast<wchar_t>(wParam);
        event.dwTimestamp = os::GetTickCount();
        owner_->DoEvent(event);
        EnsureVisible(owner_->GetCurSel());
        return 0;
      }
      break;
    case os::WM_MOUSEWHEEL: {
      if (!owner_ || !layout_) break;
      UiEvent event;
      event.Type = UIEVENT_SCROLLWHEEL;
      // A negative delta (wheel toward the user) becomes 1, which CComboUI::DoEvent reads as down.
      event.wParam = os::GET_WHEEL_DELTA_WPARAM(wParam) < 0 ? 1 : 0;
      event.lParam = lParam;
      event.dwTimestamp = os::GetTickCount();
      if (owner_->IsScrollSelect()) {
        event.pSender = owner_;
        owner_->DoEvent(event);
        EnsureVisible(owner_->GetCurSel());
      } else {
        // Without scroll-select the wheel scrolls the list itself.
        event.pSender = layout_;
        layout_->DoEvent(event);
      }
      return 0;
    }
    case os::WM_KILLFOCUS:
      // Focus moving to any other window closes the list; posting lets the current message finish
      // first.
      if (reinterpret_cast<os::HWND>(wParam) != hwnd_) PostMessage(os::WM_CLOSE);
      break;
    default:
      break;
  }
  os::LRESULT result = 0;
  // The pop-up's manager sees every message first; anything it leaves goes to the base window.
  if (pm_.MessageHandler(msg, wParam, lParam, result)) return result;
  return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

}  // namespace DuiLib
