/*
 * Holds the process's single GraphicInfoDetector, which caches the OpenGL identity and card
 * drivers in memory and mirrors them in the registry. Construction loads the cached registry
 * values. FetchOpenglInfo decides whether the probe program is due, runs it, reloads the values
 * and marks the refresh done. In the store's process it also starts the once-per-detector dxdiag
 * collection, either at once or after a delay. That collection matches a card to the OpenGL
 * vendor, keeps the other card as the second and saves both.
 */
#include "common/graphic_info/graphic_info_detector.h"

#include <chrono>

#include "common/graphic_info/gpu_vendor.h"
#include "common/graphic_info/graphic_registry.h"
#include "common/graphic_info/opengl_probe.h"
#include "os/base/process_state.h"
#include "os/base/system.h"
#include "os/base/text.h"
#include "platform/interval_record.h"
#include "platform/module_path.h"
#include "platform/registry_values.h"

namespace {

constexpr int kDelayedCollectionSeconds = 60;

GraphicInfoDetector* g_detector = nullptr;
std::mutex g_detector_mutex;

// True when this module's name contains the given text in any ASCII case.
bool IsStoreProcess() { return ContainsNoCase(os::WideToUtf8(GetModuleName()), "DurarorEdava"); }

std::int64_t NowMs() {
  // 100 ns since 1601 -> ms since 1970.
  return static_cast<std::int64_t>(os::GetSystemTimeAsFileTime() / 10000) - 11644473600000LL;
}

}  // namespace

GraphicInfoDetector& GraphicInfoDetector::Instance() {
  std::lock_guard lock(g_detector_mutex);
  if (g_detector == nullptr) {
    // The lambda runs once per process, so the reset is registered once even though a reset lets
    // the next call build a new detector.
    static const bool reset_added = [] {
      os::AddProcessStateReset([] {
        std::lock_guard reset_lock(g_detector_mutex);
        delete g_detector;
        g_detector = nullptr;
      });
      return true;
    }();
    (void)reset_added;
    g_detector = new GraphicInfoDetector();
  }
  return *g_detector;
}

GraphicInfoDetector::GraphicInfoDetector() {
  LoadOpenglInfo();
  LoadCardInfo();
}

GraphicInfoDetector::~GraphicInfoDetector() {
  {
    std::lock_guard lock(stop_mutex_);
    // stop_ is set under stop_mutex_ so the waiting delayed task sees it; wait() then lets any
    // collection already running finish before members go away.
    stop_ = true;
  }
  stop_cv_.notify_all();
  if (delayed_.valid()) delayed_.wait();
}

GraphicInfoDetector::Values GraphicInfoDetector::Snapshot() {
  std::lock_guard lock(mutex_);
  return values_;
}

bool GraphicInfoDetector::LoadOpenglInfo() {
  std::lock_guard lock(mutex_);
  values_.opengl_vendor = GraphicRegReadString(L"OpenglVendor", false);
  values_.opengl_renderer = GraphicRegReadString(L"OpenglRenderer", false);
  values_.opengl_version = GraphicRegReadString(L"OpenglVersion", false);
  values_.opengl_major = static_cast<std::int32_t>(GraphicRegReadQword(L"OpenglMajorVersion", false));
  values_.opengl_minor = static_cast<std::int32_t>(GraphicRegReadQword(L"OpenglMinorVersion", false));
  values_.gpu_vendor = ClassifyGpuVendor(values_.opengl_vendor, values_.opengl_renderer);
  // Complete means all three texts are present, both version numbers are nonzero and a vendor
  // class exists.
  return !values_.opengl_vendor.empty() && !values_.opengl_renderer.empty() && !values_.opengl_version.empty() &&
         values_.opengl_major != 0 && values_.opengl_minor != 0 && !values_.gpu_vendor.empty();
}

void GraphicInfoDetector::LoadCardInfo() {
  std::lock_guard lock(mutex_);
  values_.driver_version = GraphicRegReadString(L"OpenglDriverVersion", true);
  values_.driver_publish_date = GraphicRegReadString(L"OpenglDriverPublishDate", true);
  values_.second_vendor = GraphicRegReadString(L"SecondGCVendor", true);
  values_.second_renderer = GraphicRegReadString(L"SecondGCRenderer", true);
  values_.second_driver_version = GraphicRegReadString(L"SecondGCDriverVersion", true);
  values_.second_driver_publish_date = GraphicRegReadString(L"SecondGCDriverPublishDate", true);
  const std::uint64_t count = GraphicRegReadQword(L"GraphicCardCount", true);
  // A missing or 0 count reads as 1 card; for example 3 stays 3.
  values_.card_count = count >= 2 ? static_cast<std::int32_t>(count) : 1;
}

void GraphicInfoDetector::SaveCardInfo() {
  std::lock_guard lock(mutex_);
  const std::pair<const wchar_t*, const std::string*> texts[] = {
      {L"OpenglDriverVersion", &values_.driver_version},
      {L"OpenglDriverPublishDate", &values_.driver_publish_date},
      {L"SecondGCVendor", &values_.second_vendor},
      {L"SecondGCRenderer", &values_.second_renderer},
      {L"SecondGCDriverVersion", &values_.second_driver_version},
      {L"SecondGCDriverPublishDate", &values_.second_driver_publish_date},
  };
  for (const auto& [name, value] : texts) {
    // Empty texts are skipped so they never overwrite cached values; the count is always written.
    if (!value->empty()) GraphicRegWriteString(name, true, *value);
  }
  GraphicRegWriteQword(L"GraphicCardCount", true, static_cast<std::uint64_t>(values_.card_count));
}

bool GraphicInfoDetector::HasStoredCardCount() {
  std::lock_guard lock(mutex_);
  return HklmQwordValueExists(GraphicInfoKey(true), L"GraphicCardCount");
}

void GraphicInfoDetector::MatchCards(const std::vector<DisplayCardInfo>& cards) {
  if (cards.empty()) return;
  // Empty card lists return before the flag is consumed; only the first call with cards does the
  // matching.
  std::call_once(match_once_, [this, &cards] {
    bool taken = false;
    {
      std::lock_guard lock(mutex_);
      for (const char* keyword : {"NVIDIA", "AMD", "Intel", "Qualcomm", "Microsoft"}) {
        if (!ContainsNoCase(values_.opengl_vendor, keyword) && !ContainsNoCase(values_.opengl_renderer, keyword)) {
          continue;
        }
        std::size_t match = 0;
        // The first keyword found in the OpenGL vendor or renderer picks the first card whose name
        // or manufacturer contains it.
        while (match < cards.size() && !ContainsNoCase(cards[match].name, keyword) &&
               !ContainsNoCase(cards[match].manufacturer, keyword)) {
          ++match;
        }
        if (match < cards.size()) {
          values_.driver_version = cards[match].driver_version;
          values_.driver_publish_date = cards[match].driver_date;
        }
        if (cards.size() >= 2) {
          // The second card is card 1 when the match is card 0, otherwise card 0. For cards
          // [Intel, NVIDIA] and an NVIDIA renderer, the driver comes from card 1 and the second
          // card is card 0; the count is set to 2 even when there are more cards.
          const DisplayCardInfo& other = cards[match == 0 ? 1 : 0];
          values_.second_vendor = other.manufacturer;
          values_.second_renderer = other.name;
          values_.second_driver_version = other.driver_version;
          values_.second_driver_publish_date = other.driver_date;
          values_.card_count = 2;
        }
        taken = true;
        break;
      }
    }
    // SaveCardInfo takes mutex_ itself, so it must run after the scope above has released that
    // non-recursive mutex.
    if (taken) SaveCardInfo();
  });
}

void GraphicInfoDetector::CollectCardsNow() {
  const std::vector<DisplayCardInfo> cards = ReadDxdiagCards();
  // The dump is read first, which can take a while, but is matched only when an OpenGL vendor is
  // known.
  if (!Snapshot().opengl_vendor.empty()) MatchCards(cards);
}

void GraphicInfoDetector::DelayGetSecondGraphicCardInfo() {
  std::call_once(collect_once_, [this] {
    delayed_ = std::async(std::launch::async, [this] {
      std::unique_lock lock(stop_mutex_);
      // The predicate returns true when stop_ was set during the 60 s, and the collection is then
      // skipped.
      if (stop_cv_.wait_for(lock, std::chrono::seconds(kDelayedCollectionSeconds), [this] { return stop_; })) return;
      lock.unlock();
      CollectCardsNow();
    });
  });
}

void GraphicInfoDetector::FetchOpenglInfo() {
  // Without a probe program there is nothing to refresh; done is still set so waiters return.
  if (FindOpenglProbeExe().empty()) {
    {
      std::lock_guard lock(mutex_);
      values_.done = true;
    }
    done_cv_.notify_all();
    return;
  }
  const IntervalRecord record = MakeIntervalRecord(std::wstring(L"FetchOpenglInfo") + kOpenglProbeExeName);
  const auto last = static_cast<std::int64_t>(RegReadQword(record.root, record.registry_key, record.name, 0));
  const std::int64_t now = NowMs();
  // The probe runs when its last recorded run is over 15 days old, or when that time lies in the
  // future. A missing record reads as 0, so it always counts as due.
  if (last + kOpenglProbeIntervalMs < now || last > now) {
    RunOpenglProbe(*this);
    RegWriteQword(record.root, record.registry_key, record.name, static_cast<std::uint64_t>(NowMs()));
    if (IsStoreProcess()) {
      // This shares collect_once_ with the delayed path, so a detector starts at most one
      // collection, here without the 60 s wait.
      std::call_once(collect_once_,
                     [this] { delayed_ = std::async(std::launch::async, [this] { CollectCardsNow(); }); });
    }
  } else {
    const Values values = Snapshot();
    // The delayed collection is only scheduled when a renderer is cached but no second card is,
    // and no card count is stored yet.
    if (!values.opengl_renderer.empty() && values.second_renderer.empty() && IsStoreProcess() &&
        !HasStoredCardCount()) {
      DelayGetSecondGraphicCardInfo();
    }
  }
  LoadOpenglInfo();
  {
    std::lock_guard lock(mutex_);
    values_.done = true;
  }
  done_cv_.notify_all();
}

void GraphicInfoDetector::EnsureOpenglInfo() {
  if (FindOpenglProbeExe().empty()) return;
  FetchOpenglInfo();
  std::unique_lock lock(mutex_);
  // FetchOpenglInfo sets done on every path before returning, so this wait ends once the refresh
  // is finished.
  done_cv_.wait(lock, [this] { return values_.done; });
}
