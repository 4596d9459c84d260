// The process's register of open menu windows. Every menu window is a
// receiver registered with the one observer from its start until its
// window ends; closing is a broadcast of a close request to all of them
// (every menu, or the submenus below one window). The observer also holds
// what the application gave the top-level menu: its paint manager (where
// command records and forwarded notifications go) and its check map.
//
// Threads: UI thread only; the observer has no locks. It is created on
// first use and lives until the process ends.
#pragma once
#include <vector>

#include "os/gui/types.h"

namespace DuiLib {

class CPaintManagerUI;
class CUIStringPtrMap;

// kind kCloseAll closes every menu; kCloseBelow the menu windows that have
// `window` among their ancestors (the submenus opened below it).
struct MenuCloseParam {
  static constexpr os::WPARAM kCloseAll = 1;
  static constexpr os::WPARAM kCloseBelow = 2;
  os::WPARAM wParam = 0;
  os::HWND hWnd = nullptr;
};

class MenuMenuObserverImplBase;

class MenuMenuReceiverImplBase {
 public:
  virtual ~MenuMenuReceiverImplBase() = default;
  virtual void AddObserver(MenuMenuObserverImplBase* observer) = 0;
  virtual void RemoveObserver() = 0;
  virtual os::BOOL Receive(MenuCloseParam param) = 0;
};

class MenuMenuObserverImplBase {
 public:
  virtual ~MenuMenuObserverImplBase() = default;
  virtual void AddReceiver(MenuMenuReceiverImplBase* receiver) = 0;
  virtual void RemoveReceiver(MenuMenuReceiverImplBase* receiver) = 0;
  virtual os::BOOL Broadcast(MenuCloseParam param) = 0;
};

class MenuObserverImpl : public MenuMenuObserverImplBase {
 public:
  // Appends it (null ignored) and tells it of this observer.
  void AddReceiver(MenuMenuReceiverImplBase* receiver) override;
  // The first occurrence; absent and null ones are ignored.
  void RemoveReceiver(MenuMenuReceiverImplBase* receiver) override;
  // To every receiver, the last registered first; a receiver may leave
  // during the broadcast.
  os::BOOL Broadcast(MenuCloseParam param) override;
  // Null is ignored.
  virtual void SetManager(CPaintManagerUI* manager);
  virtual CPaintManagerUI* GetManager() const { return manager_; }
  virtual void SetMenuCheckInfo(CUIStringPtrMap* info) { check_info_ = info; }
  virtual CUIStringPtrMap* GetMenuCheckInfo() const { return check_info_; }

  const std::vector<MenuMenuReceiverImplBase*>& receivers() const { return receivers_; }

 private:
  std::vector<MenuMenuReceiverImplBase*> receivers_;  // not owned
  CPaintManagerUI* manager_ = nullptr;                // not owned
  CUIStringPtrMap* check_info_ = nullptr;             // the application's
};

class MenuReceiverImpl : public MenuMenuReceiverImplBase {
 public:
  void AddObserver(MenuMenuObserverImplBase* observer) override { observers_.push_back(observer); }
  // Leaves every observer it joined.
  void RemoveObserver() override;
  os::BOOL Receive(MenuCloseParam) override { return 0; }

 private:
  std::vector<MenuMenuObserverImplBase*> observers_;  // not owned
};

MenuObserverImpl& GetMenuObserver();

}  // namespace DuiLib
