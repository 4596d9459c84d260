/*
 * Holds delegates as owned copies in a pointer array. += copies a delegate unless Equals finds one
 * with the same object and function, the call operator invokes them in order, and the destructor
 * deletes them.
 */
#include "ui/base/delegate.h"

namespace DuiLib {

CDelegateBase::CDelegateBase(void* object, void* fn) : object_(object), fn_(fn) {}

CDelegateBase::CDelegateBase(const CDelegateBase& other) : object_(other.object_), fn_(other.fn_) {}

CDelegateBase::~CDelegateBase() = default;

void* CDelegateBase::GetFn() const { return fn_; }

bool CDelegateBase::Equals(const CDelegateBase& other) const {
  // Goes through the virtual GetFn, so a subclass overriding it decides what counts as the same
  // function.
  return object_ == other.object_ && GetFn() == other.GetFn();
}

bool CDelegateBase::operator()(void* param) { return Invoke(param); }

CEventSource::~CEventSource() {
  for (int i = 0; i < delegates_.GetSize(); ++i) delete static_cast<CDelegateBase*>(delegates_[i]);
}

void CEventSource::operator+=(const CDelegateBase& delegate) {
  for (int i = 0; i < delegates_.GetSize(); ++i) {
    if (static_cast<CDelegateBase*>(delegates_[i])->Equals(delegate)) return;
  }
  CDelegateBase* copy = delegate.Copy();
  // When the array refuses the pointer the copy is deleted here, since nothing else owns it.
  if (!delegates_.Add(copy)) delete copy;
}

CEventSource::operator bool() const { return !delegates_.IsEmpty(); }

bool CEventSource::operator()(void* param) {
  for (int i = 0; i < delegates_.GetSize(); ++i) {
    auto* delegate = static_cast<CDelegateBase*>(delegates_.GetAt(i));
    if (delegate && !(*delegate)(param)) return false;
  }
  return true;
}

}  // namespace DuiLib
