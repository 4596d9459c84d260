// A delegate that calls a member function of an object with the event's
// parameter. Two delegates are equal when they name the same object and the
// same member function, so adding one to an event source twice keeps one.
//
//   button->OnNotify += MakeMemberDelegate<&CTreeViewUI::OnFolderChanged>(view);
//
// The object must outlive the event sources it is added to (a view adds
// its delegates to the parts of its own nodes).
#pragma once
#include "ui/base/delegate.h"

namespace DuiLib {

template <typename T>
class CMemberDelegate : public CDelegateBase {
 public:
  using Method = bool (T::*)(void* param);

  // tag stands for the member function in comparisons.
  CMemberDelegate(T* object, Method method, const void* tag)
      : CDelegateBase(object, const_cast<void*>(tag)), method_(method) {}
  CDelegateBase* Copy() const override { return new CMemberDelegate(*this); }

 protected:
  bool Invoke(void* param) override { return (static_cast<T*>(GetObject())->*method_)(param); }

 private:
  Method method_;
};

template <auto kMethod, typename T>
CMemberDelegate<T> MakeMemberDelegate(T* object) {
  static const char tag = 0;
  return CMemberDelegate<T>(object, kMethod, &tag);
}

}  // namespace DuiLib
