/*
 * Runs a menu window's life. Init registers it and creates the pop-up, whose WM_CREATE builds the
 * content from the skin (top-level) or by borrowing the owner item's menu items (submenu), then
 * places it. Closing is always posted. OnFinalMessage leaves the observer, hands borrowed items
 * back and deletes the object. Windows of one chain are parented to each other, which is how a
 * close below one window finds its submenus.
 */
#include "ui/ext/menu/menu_wnd.h"

#include <algorithm>

#include "os/gui/window/defs.h"
#include "os/gui/window/rects.h"
#include "os/gui/window/window_api.h"
#include "ui/core/shadow.h"
#include "ui/ext/menu/menu.h"
#include "ui/ext/menu/menu_element.h"
#include "ui/layout/container.h"
#include "ui/render/dpi_scaler.h"

namespace DuiLib {

namespace {

bool IsMenuItem(CControlUI* c) { return c && c->GetInterface(L"MenuElement") != nullptr; }

os::RECT WorkAreaOf(os::HWND hwnd) {
  os::MONITORINFO info;
  os::GetMonitorInfoW(os::MonitorFromWindow(hwnd, os::MONITOR_DEFAULTTONEAREST), &info);
  return info.rcWork;
}

// Whether the window belongs to an open menu.
bool IsMenuWindow(os::HWND hwnd) {
  for (MenuMenuReceiverImplBase* r : GetMenuObserver().receivers()) {
    if (auto* w = dynamic_cast<CMenuWnd*>(r); w && w->GetHWND() == hwnd) return true;
  }
  return false;
}

}  // namespace

void CMenuWnd::Init(CMenuElementUI* owner, const wchar_t* skin, os::POINT point, CPaintManagerUI* app_manager,
                    CUIStringPtrMap* check_info, os::DWORD alignment) {
  layout_ = nullptr;
  point_ = point;
  owner_ = owner;
  skin_ = skin;
  alignment_ = alignment;
  // Only a top-level menu stores the application's paint manager and check map; submenus read them
  // from the observer.
  MenuObserverImpl& observer = GetMenuObserver();
  if (!owner_) {
    observer.SetManager(app_manager);
    if (check_info) observer.SetMenuCheckInfo(check_info);
  }
  // Registered before Create, because Create runs OnCreate, and submenu placement looks at the
  // windows already registered.
  observer.AddReceiver(this);
  // A submenu's parent is the window of the menu holding its owner item, which gives each chain
  // the parent links that kCloseBelow follows.
  os::HWND parent = owner_ ? (owner_->GetManager() ? owner_->GetManager()->GetPaintWindow() : nullptr)
                           : (app_manager ? app_manager->GetPaintWindow() : nullptr);
  Create(parent, nullptr, os::WS_POPUP, os::WS_EX_TOOLWINDOW | os::WS_EX_TOPMOST, os::RECT{});
  if (!hwnd_) {
    // Nothing was created, so no final message will end this object.
    RemoveObserver();
    if (owner_) owner_->SubMenuGone();
    delete this;
    return;
  }
  os::ShowWindow(hwnd_, os::SW_SHOW);
  // The root of the parent chain gets WM_NCACTIVATE with a true flag, so its frame keeps drawing
  // as active while the menu has focus.
  os::HWND top = hwnd_;
  while (os::HWND up = os::GetParent(top)) top = up;
  os::SendMessageW(top, os::WM_NCACTIVATE, 1, 0);
}

void CMenuWnd::Close(os::UINT code) {
  // Does nothing without a live window; closing_ is set only after a close was posted.
  if (!hwnd_ || !os::IsWindow(hwnd_)) return;
  PostMessage(os::WM_CLOSE, code);
  closing_ = true;
}

os::BOOL CMenuWnd::Receive(MenuCloseParam param) {
  if (param.wParam == MenuCloseParam::kCloseAll) {
    Close(1);
  } else if (param.wParam == MenuCloseParam::kCloseBelow) {
    // Walks this window's parents. With A top-level, B its submenu and C B's submenu, a
    // kCloseBelow for A closes B and C but not A.
    for (os::HWND up = hwnd_ ? os::GetParent(hwnd_) : nullptr; up; up = os::GetParent(up)) {
      if (up == param.hWnd) {
        Close(1);
        break;
      }
    }
  }
  return 1;
}

void CMenuWnd::Notify(UiNotifyMessage& msg) {
  CPaintManagerUI* app = GetMenuObserver().GetManager();
  if (app && (msg.sType == L"click" || msg.sType == L"valuechanged")) app->SendNotify(msg, false);
}

CControlUI* CMenuWnd::CreateControl(const wchar_t* name) {
  if (CUIString(name).CompareNoCase(L"Menu") == 0) return new CMenuUI;
  if (CUIString(name).CompareNoCase(L"MenuElement") == 0) return new CMenuElementUI;
  return nullptr;
}

CMenuUI* CMenuWnd::GetMenuUI() {
  CControlUI* root = pm_.GetRoot();
  return root ? static_cast<CMenuUI*>(root->GetInterface(L"Menu")) : nullptr;
}

void CMenuWnd::OnCreate() {
  bool shadow = false;
  if (owner_) {
    pm_.Init(hwnd_);
    CPaintManagerUI* owner_pm = owner_->GetManager();
    // The submenu takes the owner's DPI so its items measure as they did in the parent menu.
    if (owner_pm) pm_.GetDPIObj()->SetScale(owner_pm->GetDPIObj()->GetDPI());
    layout_ = new CMenuUI;
    pm_.SetForceUseSharedResources(true);
    layout_->SetManager(&pm_, nullptr, true);
    if (owner_pm) {
      if (const wchar_t* defaults = owner_pm->GetDefaultAttributeList(L"Menu")) layout_->ApplyAttributeList(defaults);
    }
    // The borrowed items belong to the owner item, so the body must not destroy them with the
    // layout.
    layout_->GetBody()->SetAutoDestroy(false);
    for (int i = 0; i < owner_->GetCount(); ++i) {
      CControlUI* child = owner_->GetItemAt(i);
      if (!IsMenuItem(child)) continue;
      static_cast<CMenuElementUI*>(child->GetInterface(L"MenuElement"))->SetOwner(layout_);
      layout_->Add(child);
    }
    if (owner_pm) {
      pm_.GetShadow()->CopyShadow(owner_pm->GetShadow());
      if (owner_pm->IsLayered()) pm_.SetLayered(true);
    }
    // Shadow display is held off while the dialog is attached, and restored just before the shadow
    // is created.
    shadow = pm_.GetShadow()->IsShowShadow();
    pm_.GetShadow()->ShowShadow(false);
    pm_.AttachDialog(layout_);
    pm_.AddNotifier(this);
    layout_->SetMenuWnd(this);
    ResizeSubMenu();
  } else {
    pm_.Init(hwnd_);
    if (CPaintManagerUI* app = GetMenuObserver().GetManager()) pm_.GetDPIObj()->SetScale(app->GetDPIObj()->GetDPI());
    CDialogBuilder builder;
    CControlUI* root = builder.Create(skin_.GetData(), nullptr, this, &pm_);
    shadow = pm_.GetShadow()->IsShowShadow();
    pm_.GetShadow()->ShowShadow(false);
    pm_.AttachDialog(root);
    pm_.AddNotifier(this);
    if (CMenuUI* menu = GetMenuUI()) menu->SetMenuWnd(this);
    ResizeMenu();
  }
  pm_.GetShadow()->ShowShadow(shadow);
  pm_.GetShadow()->Create(&pm_);
}

void CMenuWnd::ResizeMenu() {
  CControlUI* root = pm_.GetRoot();
  if (!root) return;
  const os::RECT work = WorkAreaOf(hwnd_);
  const os::SIZE size = root->EstimateSize({work.right - work.left, work.bottom - work.top});
  pm_.SetInitSize(size.cx, size.cy);
  const os::SIZE init = pm_.GetInitSize();
  auto* container = static_cast<CContainerUI*>(root->GetInterface(L"Container"));
  const os::RECT inset = container ? container->GetInset() : os::RECT{};
  // The window height adds the root container's top and bottom insets to the estimate.
  const int width = init.cx, height = init.cy + inset.top + inset.bottom;
  os::RECT rc{point_.x, point_.y, point_.x + width, point_.y + height};
  // Example: point (100, 500), size 150 x 300, with the bottom flag: rc becomes (100, 200, 250,
  // 500), so the menu ends at the point.
  if (alignment_ & eMenuAlignment_Right) rc = os::RECT{point_.x - width, rc.top, point_.x, rc.bottom};
  if (alignment_ & eMenuAlignment_Bottom) rc = os::RECT{rc.left, point_.y - height, rc.right, point_.y};
  // Kept inside the work area: pushed back from the right and bottom edges
  // first, then from the left and top ones.
  if (rc.right > work.right) os::OffsetRect(&rc, work.right - rc.right, 0);
  if (rc.bottom > work.bottom) os::OffsetRect(&rc, 0, work.bottom - rc.bottom);
  if (rc.left < work.left) os::OffsetRect(&rc, work.left - rc.left, 0);
  if (rc.top < work.top) os::OffsetRect(&rc, 0, work.top - rc.top);
  os::SetForegroundWindow(hwnd_);
  os::SetWindowPos(hwnd_, os::HWND_TOPMOST, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                   os::SWP_SHOWWINDOW);
}

void CMenuWnd::ResizeSubMenu() {
  const os::RECT work = WorkAreaOf(hwnd_);
  const os::RECT owner = owner_->GetPos();
  os::HWND parent_window = owner_->GetManager()->GetPaintWindow();
  os::RECT parent{};
  os::GetWindowRect(parent_window, &parent);

  // cx is the widest menu item and cy the sum of their heights, each estimated against the work
  // area.
  int cx = 0, cy = 0;
  for (int i = 0; i < owner_->GetCount(); ++i) {
    CControlUI* child = owner_->GetItemAt(i);
    if (!IsMenuItem(child)) continue;
    const os::SIZE sz = child->EstimateSize({work.right - work.left, work.bottom - work.top});
    cx = std::max<int>(cx, sz.cx);
    cy += sz.cy;
  }
  os::POINT top_left{owner.left, owner.top};
  os::ClientToScreen(parent_window, &top_left);
  // First choice: right of the parent window, top aligned with the owner item in screen
  // coordinates.
  os::RECT rc{parent.right, top_left.y, parent.right + cx + 2, top_left.y + cy};

  // A chain that has turned left or up keeps that way.
  for (MenuMenuReceiverImplBase* r : GetMenuObserver().receivers()) {
    auto* w = dynamic_cast<CMenuWnd*>(r);
    if (!w || !w->GetHWND()) continue;
    // Only windows registered before the parent are looked at. The first one lying below or right
    // of the parent decides, since the parent was then opened upwards or to the left of it.
    if (w->GetHWND() == parent_window) break;
    os::RECT other{};
    os::GetWindowRect(w->GetHWND(), &other);
    const bool right_of = other.left >= parent.right;
    const bool below = other.top >= parent.bottom;
    if (below) {
      rc.bottom = parent.top;
      rc.top = parent.top - cy;
      if (right_of) {
        rc.right = parent.left;
        rc.left = parent.left - cx;
      }
      break;
    }
    if (right_of) {
      rc.right = parent.left;
      rc.left = parent.left - cx;
      break;
    }
  }
  // Past the bottom, the submenu ends at the owner item's top; past the right, it goes left of the
  // parent. If that leaves the work area at the top or left, it goes back down or back to the
  // right.
  if (rc.bottom > work.bottom) {
    rc.bottom = rc.top;
    rc.top = rc.top - cy;
  }
  if (rc.right > work.right) {
    rc.right = parent.left;
    rc.left = parent.left - cx;
  }
  if (rc.top < work.top) {
    rc.top = top_left.y;
    rc.bottom = rc.top + cy;
  }
  if (rc.left < work.left) {
    rc.left = parent.right;
    rc.right = parent.right + cx;
  }
  const os::RECT inset = layout_->GetInset();
  os::MoveWindow(hwnd_, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top + inset.top + inset.bottom, 0);
}

void CMenuWnd::OnKillFocus(os::HWND to) {
  // Focus passing through no window (activation first, focus next) is
  // judged once it has settled.
  if (!to) {
    PostMessage(kCheckFocus);
    return;
  }
  // Focus moving to another menu window, such as a submenu, keeps every menu open.
  if (IsMenuWindow(to)) return;
  GetMenuObserver().Broadcast({MenuCloseParam::kCloseAll, hwnd_});
}

os::LRESULT CMenuWnd::HandleMessage(os::UINT msg, os::WPARAM wParam, os::LPARAM lParam) {
  switch (msg) {
    case os::WM_CREATE:
      OnCreate();
      return 0;
    case os::WM_KILLFOCUS:
      OnKillFocus(reinterpret_cast<os::HWND>(wParam));
      return 0;
    case kCheckFocus:
      // Closes all menus when focus now sits on neither this window nor any menu window.
      if (const os::HWND focus = os::GetFocus(); focus != hwnd_ && !IsMenuWindow(focus))
        GetMenuObserver().Broadcast({MenuCloseParam::kCloseAll, hwnd_});
      return 0;
    case os::WM_CLOSE:
      if (owner_) {
        // The borrowed items go back to the owner item's window.
        owner_->SetManager(owner_->GetManager(), owner_->GetParent(), false);
        // The owner item is laid out again at its position and gets the focus back.
        owner_->SetPos(owner_->GetPos(), true);
        owner_->SetFocus();
      }
      // WM_CLOSE then goes on to the paint manager and the base handling.
      break;
    case os::WM_KEYDOWN:
      if (wParam == static_cast<os::WPARAM>(os::VK_ESCAPE) || wParam == static_cast<os::WPARAM>(os::VK_LEFT)) Close(1);
      break;
    case os::WM_CONTEXTMENU:
    case os::WM_RBUTTONDOWN:
    case os::WM_RBUTTONUP:
    case os::WM_RBUTTONDBLCLK:
      return 0;
    default:
      break;
  }
  os::LRESULT result = 0;
  if (pm_.MessageHandler(msg, wParam, lParam, result)) return result;
  return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

void CMenuWnd::OnFinalMessage(os::HWND /*hwnd*/) {
  // Leaving the observer first keeps broadcasts from reaching an object that is about to be
  // deleted.
  RemoveObserver();
  if (owner_) {
    for (int i = 0; i < owner_->GetCount(); ++i) {
      CControlUI* child = owner_->GetItemAt(i);
      if (!IsMenuItem(child)) continue;
      // Borrowed items go back under the owner item's parent and are hidden, so they do not show
      // inside the parent menu.
      static_cast<CMenuElementUI*>(child->GetInterface(L"MenuElement"))->SetOwner(owner_->GetParent());
      child->SetVisible(false);
      child->SetInternVisible(false);
    }
    owner_->SubMenuGone();
  } else {
    OnClose(this);
  }
  delete this;
}

}  // namespace DuiLib
