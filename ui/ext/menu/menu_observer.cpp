/*
 * Keeps menu receivers in registration order and passes close requests to them. AddReceiver links
 * both sides, so a receiver can later leave every observer it joined. The one observer is a
 * function-local static, built on the first call.
 */
#include "ui/ext/menu/menu_observer.h"

#include <algorithm>

namespace DuiLib {

void MenuObserverImpl::AddReceiver(MenuMenuReceiverImplBase* receiver) {
  if (!receiver) return;
  receivers_.push_back(receiver);
  receiver->AddObserver(this);
}

void MenuObserverImpl::RemoveReceiver(MenuMenuReceiverImplBase* receiver) {
  if (!receiver) return;
  const auto it = std::find(receivers_.begin(), receivers_.end(), receiver);
  if (it != receivers_.end()) receivers_.erase(it);
}

os::BOOL MenuObserverImpl::Broadcast(MenuCloseParam param) {
  // A copy: receivers may leave while they are told.
  const std::vector<MenuMenuReceiverImplBase*> receivers = receivers_;
  for (auto it = receivers.rbegin(); it != receivers.rend(); ++it) {
    // Checked against the live list, so a receiver removed by an earlier one in this round is not
    // told.
    if (std::find(receivers_.begin(), receivers_.end(), *it) != receivers_.end()) (*it)->Receive(param);
  }
  return 0;
}

void MenuObserverImpl::SetManager(CPaintManagerUI* manager) {
  if (manager) manager_ = manager;
}

void MenuReceiverImpl::RemoveObserver() {
  for (MenuMenuObserverImplBase* observer : observers_) observer->RemoveReceiver(this);
  observers_.clear();
}

MenuObserverImpl& GetMenuObserver() {
  static MenuObserverImpl observer;
  return observer;
}

}  // namespace DuiLib
