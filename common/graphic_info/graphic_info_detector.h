// GraphicInfoDetector: the process's view of the machine's graphics: the
// OpenGL identity of the GPU the platform renders on (measured by the
// platform's probe program and left in the registry cache), its vendor
// class, the driver of the display card that matches it and a second card
// (from a dxdiag dump, read only in the store's process).
//
// Threads: FetchOpenglInfo runs on its caller's thread and may wait for the
// probe program; the dxdiag collection runs at most once per process on a
// task of its own (at once after a probe run, or after 60 s otherwise).
// Every field is read and written under the values mutex; readers copy them
// with Snapshot. The destructor stops a waiting delayed collection and
// waits for it.
//
// The probe runs at most every 15 days per user: the time of its last run
// is written after each run (REG_QWORD "FetchOpenglInfoRorivizEdarozore.exe"
// under the product key's "Duration" key in HKEY_CURRENT_USER).
#pragma once
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "common/graphic_info/dxdiag_cards.h"

inline constexpr std::int64_t kOpenglProbeIntervalMs = 1296000000;  // 15 days

class GraphicInfoDetector {
 public:
  struct Values {
    bool done = false;
    std::int32_t opengl_major = 0, opengl_minor = 0;
    std::string opengl_vendor, opengl_renderer, opengl_version;
    std::string gpu_vendor;
    std::string driver_version, driver_publish_date;
    std::string second_vendor, second_renderer, second_driver_version, second_driver_publish_date;
    std::int32_t card_count = 0;
  };

  static GraphicInfoDetector& Instance();
  ~GraphicInfoDetector();

  // The refresh: the probe when its interval has passed, the card
  // collection when due, then the OpenGL values again; sets done.
  void FetchOpenglInfo();
  // FetchOpenglInfo and its done, when the probe program exists.
  void EnsureOpenglInfo();
  // Reloads the OpenGL values; true when they are complete.
  bool LoadOpenglInfo();
  void LoadCardInfo();
  void SaveCardInfo();
  bool HasStoredCardCount();
  // Takes the driver of the card matching the OpenGL identity and the other
  // card as the second; once per process.
  void MatchCards(const std::vector<DisplayCardInfo>& cards);

  Values Snapshot();

 private:
  GraphicInfoDetector();
  void DelayGetSecondGraphicCardInfo();
  void CollectCardsNow();

  std::mutex mutex_;
  std::condition_variable done_cv_;
  Values values_;
  std::once_flag collect_once_;
  std::once_flag match_once_;
  std::mutex stop_mutex_;
  std::condition_variable stop_cv_;
  bool stop_ = false;
  std::future<void> delayed_;
};
