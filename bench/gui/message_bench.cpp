// Messages per second through PostMessageW / GetMessageW / DispatchMessageW
// beside a plain std::condition_variable queue doing the same work in the
// same run (one thread posting and draining in batches; four threads
// posting to one draining thread), and the idle cost: how often a loop
// whose window has no timers wakes up in a given time.
// Usage: gui_message_bench [messages] [idle seconds]. Prints a table and the
// ratios (window system time / plain queue time), best of five rounds.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "os/gui/window/clock.h"
#include "os/gui/window/window_api.h"

namespace {

using namespace os;
using Steady = std::chrono::steady_clock;

constexpr int kBatch = 1000;
constexpr int kPosters = 4;

std::uint64_t g_handled = 0;
LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER) {
    g_handled += wParam;
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The peer: a mutex, a condition variable and a deque of the same records,
// with the handler called through a function pointer as dispatch does.
struct PlainQueue {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<MSG> items;
  void Post(const MSG& m) {
    {
      std::lock_guard lock(mutex);
      items.push_back(m);
    }
    cv.notify_one();
  }
  MSG Get() {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return !items.empty(); });
    MSG m = items.front();
    items.pop_front();
    return m;
  }
};
WNDPROC volatile g_proc = &Proc;

double Seconds(Steady::time_point start) { return std::chrono::duration<double>(Steady::now() - start).count(); }

double WindowOneThread(HWND hwnd, int n) {
  const auto start = Steady::now();
  MSG m;
  for (int done = 0; done < n; done += kBatch) {
    for (int i = 0; i < kBatch; ++i) PostMessageW(hwnd, WM_USER, 1, 0);
    for (int i = 0; i < kBatch; ++i) {
      GetMessageW(&m, nullptr, 0, 0);
      DispatchMessageW(&m);
    }
  }
  return Seconds(start);
}

double PlainOneThread(HWND hwnd, int n) {
  PlainQueue q;
  const auto start = Steady::now();
  for (int done = 0; done < n; done += kBatch) {
    for (int i = 0; i < kBatch; ++i) q.Post(MSG{hwnd, WM_USER, 1, 0, 0, {}});
    for (int i = 0; i < kBatch; ++i) {
      MSG m = q.Get();
      g_proc(m.hwnd, m.message, m.wParam, m.lParam);
    }
  }
  return Seconds(start);
}

double WindowFourPosters(HWND hwnd, int n) {
  const int per = n / kPosters;
  const auto start = Steady::now();
  std::vector<std::thread> posters;
  for (int t = 0; t < kPosters; ++t) {
    posters.emplace_back([hwnd, per] {
      for (int i = 0; i < per; ++i) PostMessageW(hwnd, WM_USER, 1, 0);
    });
  }
  MSG m;
  for (int i = 0; i < per * kPosters; ++i) {
    GetMessageW(&m, nullptr, 0, 0);
    DispatchMessageW(&m);
  }
  for (auto& p : posters) p.join();
  return Seconds(start);
}

double PlainFourPosters(HWND hwnd, int n) {
  const int per = n / kPosters;
  PlainQueue q;
  const auto start = Steady::now();
  std::vector<std::thread> posters;
  for (int t = 0; t < kPosters; ++t) {
    posters.emplace_back([&q, hwnd, per] {
      for (int i = 0; i < per; ++i) q.Post(MSG{hwnd, WM_USER, 1, 0, 0, {}});
    });
  }
  for (int i = 0; i < per * kPosters; ++i) {
    MSG m = q.Get();
    g_proc(m.hwnd, m.message, m.wParam, m.lParam);
  }
  for (auto& p : posters) p.join();
  return Seconds(start);
}

// The real clock, counting how often a waiting loop comes back.
class CountingClock final : public gui::Clock {
 public:
  std::uint64_t Now() override { return gui::RealClock().Now(); }
  bool WaitIdle(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::uint64_t deadline) override {
    const bool r = gui::RealClock().WaitIdle(lock, cv, deadline);
    ++wakeups;
    return r;
  }
  std::atomic<int> wakeups{0};
};

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::max(kBatch * kPosters, std::atoi(argv[1])) / (kBatch * kPosters) * (kBatch * kPosters)
                         : 2'000'000;
  const int idle_seconds = argc > 2 ? std::atoi(argv[2]) : 10;

  WNDCLASSW wc;
  wc.lpfnWndProc = &Proc;
  wc.lpszClassName = L"BenchWnd";
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowExW(0, L"BenchWnd", nullptr, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);

  // Warm both up once, then take the best of five alternating rounds: the
  // machine is shared, and the best round is the least disturbed one.
  WindowOneThread(hwnd, kBatch * kPosters);
  PlainOneThread(hwnd, kBatch * kPosters);
  double w1 = 1e9, p1 = 1e9, w4 = 1e9, p4 = 1e9;
  for (int round = 0; round < 5; ++round) {
    w1 = std::min(w1, WindowOneThread(hwnd, n));
    p1 = std::min(p1, PlainOneThread(hwnd, n));
    w4 = std::min(w4, WindowFourPosters(hwnd, n));
    p4 = std::min(p4, PlainFourPosters(hwnd, n));
  }

  std::printf("%-34s %14s %14s %8s\n", "messages", "window system", "plain cv queue", "ratio");
  std::printf("%-34s %12.0f/s %12.0f/s %7.2fx\n", "1 thread, post then get+dispatch", n / w1, n / p1, w1 / p1);
  std::printf("%-34s %12.0f/s %12.0f/s %7.2fx\n", "4 posting threads, 1 loop", n / w4, n / p4, w4 / p4);

  // Idle: a loop with one window and no timers, left alone for the given
  // time; the post that ends it wakes it once, which is not counted.
  CountingClock counting;
  gui::SetClock(&counting);
  HWND target = hwnd;
  std::thread ender([target, idle_seconds] {
    std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
    PostMessageW(target, WM_CLOSE, 0, 0);
  });
  MSG m;
  const auto start = Steady::now();
  int waits_before_post = 0;
  while (GetMessageW(&m, nullptr, 0, 0)) {
    waits_before_post = counting.wakeups.load() - 1;
    DispatchMessageW(&m);
    if (!IsWindow(hwnd)) break;
  }
  ender.join();
  gui::SetClock(nullptr);
  std::printf("idle: %d wake-ups in %.1f s with no timers (target 0)\n", waits_before_post, Seconds(start));
  std::printf("handled %llu\n", static_cast<unsigned long long>(g_handled));
  return 0;
}
