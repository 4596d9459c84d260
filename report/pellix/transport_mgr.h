// The analytics transport manager. Uploading comes with the client's
// transport work; this holds the running flag that InitSDK sets and that
// shut-down clears.
#pragma once
#include <atomic>
#include <mutex>

class TransportMgr {
 public:
  static TransportMgr* GetInstance();
  void Start();
  // Runs once: clears the running flag. Later calls do nothing.
  void Stop();
  bool running() const { return running_.load(); }
  bool stopped() const { return stopped_.load(); }

 private:
  TransportMgr() = default;
  std::atomic<bool> running_{false};
  std::atomic<bool> stopped_{false};
  std::once_flag stop_once_;
};
