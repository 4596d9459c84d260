// Small helpers of the UI library's tests: a delegate around a function,
// a notifier that records what it hears.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "ui/base/delegate.h"
#include "ui/core/control.h"
#include "ui/core/ui_event.h"

namespace ui_test {

// A delegate calling a std::function; distinct tags make distinct delegates.
class FnDelegate : public DuiLib::CDelegateBase {
 public:
  FnDelegate(void* tag, std::function<bool(void*)> fn) : CDelegateBase(tag, nullptr), fn_(std::move(fn)) {}
  DuiLib::CDelegateBase* Copy() const override { return new FnDelegate(*this); }

 protected:
  bool Invoke(void* param) override { return fn_(param); }

 private:
  std::function<bool(void*)> fn_;
};

// Records "type" or "type:sendername" of every notification.
class RecordingNotifier : public DuiLib::INotifyUI {
 public:
  void Notify(DuiLib::UiNotifyMessage& msg) override {
    std::string line(msg.sType.view().begin(), msg.sType.view().end());
    if (msg.pSender) {
      const auto name = msg.pSender->GetName();
      if (!name.IsEmpty()) line += ":" + std::string(name.view().begin(), name.view().end());
    }
    heard.push_back(line);
    if (on_notify) on_notify(msg);
  }
  std::vector<std::string> heard;
  std::function<void(DuiLib::UiNotifyMessage&)> on_notify;
};

}  // namespace ui_test
