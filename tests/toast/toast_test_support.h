// Handlers that count what happens to them, for the toast library's tests.
#pragma once
#include <atomic>
#include <chrono>
#include <thread>

#include "toast/win_toast.h"

namespace toast_test {

struct Counts {
  std::atomic<int> alive{0};
  std::atomic<int> created{0};
  std::atomic<int> activated{0};
  std::atomic<int> action{-1000};
  std::atomic<int> actions{0};
  std::atomic<int> dismissed{0};
  std::atomic<int> reason{-1};
  std::atomic<int> failed{0};
};

class CountingHandler : public WinToastLib::IWinToastHandler {
 public:
  explicit CountingHandler(Counts& counts) : counts_(counts) {
    counts_.alive++;
    counts_.created++;
  }
  ~CountingHandler() override { counts_.alive--; }
  void onActivatedAction(int index) const override {
    counts_.action = index;
    counts_.actions++;
  }
  void onActivated() const override { counts_.activated++; }
  void onDismissed(WinToastLib::DismissalReason reason) const override {
    counts_.reason = static_cast<int>(reason);
    counts_.dismissed++;
  }
  void onFailed() const override { counts_.failed++; }

 private:
  Counts& counts_;
};

// Waits (bounded) until the service has delivered every event.
inline bool Settle() { return os::toast_center::WaitIdle(10000); }

}  // namespace toast_test
