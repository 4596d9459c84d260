// Delegates and event sources: callbacks attached to a control's events
// (init, destroy, size, event and notify). Each concrete delegate supplies
// Copy and Invoke; an event source owns copies of the delegates added to it
// and calls them in the order they were added. UI thread only.
#pragma once

#include "ui/base/ui_ptr_array.h"

namespace DuiLib {

class CDelegateBase {
 public:
  CDelegateBase(void* object, void* fn);
  CDelegateBase(const CDelegateBase& other);
  CDelegateBase& operator=(const CDelegateBase&) = delete;
  virtual ~CDelegateBase();

  // A heap copy of the concrete delegate; the event source owns it.
  virtual CDelegateBase* Copy() const = 0;
  virtual void* GetFn() const;
  // Same target object and same function.
  bool Equals(const CDelegateBase& other) const;
  bool operator()(void* param);

 protected:
  void* GetObject() { return object_; }
  virtual bool Invoke(void* param) = 0;

 private:
  void* object_;
  void* fn_;
};

class CEventSource {
 public:
  CEventSource() = default;
  CEventSource(const CEventSource&) = delete;
  CEventSource& operator=(const CEventSource&) = delete;
  // Deletes every delegate.
  ~CEventSource();

  // Adds a copy of the delegate unless an equal one is registered.
  void operator+=(const CDelegateBase& delegate);
  // True when at least one delegate is registered.
  explicit operator bool() const;
  // Calls the delegates in order; the first that returns false stops the
  // walk and the result is false. A delegate added during the walk is
  // called by it (the count is read again on every step).
  bool operator()(void* param);

 private:
  CUIPtrArray delegates_;
};

}  // namespace DuiLib
