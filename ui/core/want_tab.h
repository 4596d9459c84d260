// A focused control that may keep the Tab key for itself: the paint
// manager asks it (through GetInterface(L"WantTab")) before it moves the
// focus on Tab. UI thread only.
#pragma once

namespace DuiLib {

class IWantTabUI {
 public:
  virtual bool IsWantTab() const = 0;

 protected:
  ~IWantTabUI() = default;
};

}  // namespace DuiLib
