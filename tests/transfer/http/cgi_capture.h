// Collects the reporter's events for a test.
#pragma once
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/report/reporter.h"

namespace testing_support {

class EventCapture : public kelvars_report::ReportSink {
 public:
  void OnReport(const std::string& event, const kelvars_report::ReportParams& params) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(event, params);
  }
  // Events of that name reported so far (after the queue has drained).
  std::vector<kelvars_report::ReportParams> Take(const std::string& name) {
    kelvars_report::Reporter::GetInstance()->WaitIdle(std::chrono::seconds(30));
    std::lock_guard lock(mutex_);
    std::vector<kelvars_report::ReportParams> out;
    for (auto& [event, params] : events_)
      if (event == name) out.push_back(params);
    events_.clear();
    return out;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, kelvars_report::ReportParams>> events_;
};

// Registers an EventCapture for the lifetime of the object.
class ScopedCapture {
 public:
  ScopedCapture() : sink_(std::make_shared<EventCapture>()) { kelvars_report::Reporter::GetInstance()->AddSink(sink_); }
  ~ScopedCapture() { kelvars_report::Reporter::GetInstance()->RemoveSink(sink_); }
  std::vector<kelvars_report::ReportParams> Take(const std::string& name = "cgi_monitor") { return sink_->Take(name); }

 private:
  std::shared_ptr<EventCapture> sink_;
};

}  // namespace testing_support
