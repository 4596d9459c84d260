// One analytics event on its way to the collector: the event code, its full
// parameter map, the packed upload bytes, and what the transport and the
// request database keep about it (row id, attempt count, priority, time).
//
// Always held through a shared pointer: the transport's lists, a worker's
// task and a completion note may hold it at the same time.
//
// Threads: a worker runs Run_Request, which changes only the attempt count
// (atomic) and reads the content. Everything else is written by the thread
// that owns the request: the reporting thread until it is handed to the
// transport, then the transport thread, which repacks only after the
// worker's note has arrived and posts the request again only after that.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "report/wire/pellix_uploader.h"

class PellixRequest;

// Where the outcome of one upload attempt goes: the transport manager.
// Called on the worker that made the attempt.
class RequestOutcomeSink {
 public:
  virtual ~RequestOutcomeSink() = default;
  virtual void PostRequestSucceed(std::shared_ptr<PellixRequest> request) = 0;
  virtual void PostRequestFailed(std::shared_ptr<PellixRequest> request) = 0;
};

// The collector every upload goes to.
inline constexpr std::uint16_t kCollectorPort = 8081;

class PellixRequest : public std::enable_shared_from_this<PellixRequest> {
 public:
  using Params = std::map<std::string, std::string>;

  // Packs the content; every upload of the request carries app_key.
  PellixRequest(std::string event_code, Params params, std::string app_key);
  PellixRequest(const PellixRequest&) = delete;
  PellixRequest& operator=(const PellixRequest&) = delete;

  // Fills the content from the event code and the parameters (up to three
  // tries); empty when the event cannot be packed (no event code, a frame
  // too large for the wire).
  void Pack();

  // One upload attempt through uploader: adds 1 to the attempt count,
  // sends, judges the reply and posts the outcome to transport. A request
  // without content fails without traffic.
  void Run_Request(const Pellix::PellixUploader& uploader, RequestOutcomeSink& transport);

  // The reply's verdict: only an explicit result of -1 in a decodable reply
  // is a refusal; an empty or undecodable reply counts as success (logged).
  bool CheckResponse(std::string_view reply) const;

  std::int64_t row_id() const { return row_id_; }
  void set_row_id(std::int64_t id) { row_id_ = id; }
  std::int64_t event_time() const { return event_time_; }
  void set_event_time(std::int64_t ms) { event_time_ = ms; }
  std::uint32_t report_count() const { return report_count_.load(); }
  void set_report_count(std::uint32_t n) { report_count_ = n; }
  std::int32_t priority() const { return priority_; }
  void set_priority(std::int32_t priority) { priority_ = priority; }
  const std::string& event_code() const { return event_code_; }
  const std::string& content() const { return content_; }
  const Params& params() const { return params_; }
  // Writes one parameter; Pack() again to send it.
  void SetParam(const std::string& key, std::string value) { params_[key] = std::move(value); }

  // utils::LogRequest for this request.
  void Log(std::string_view tag) const;

 private:
  std::int64_t row_id_ = 0;  // its row in pellix_events; 0 when not stored
  std::int64_t event_time_ = 0;
  std::atomic<std::uint32_t> report_count_{0};  // upload attempts made
  std::int32_t priority_ = 0;
  std::string event_code_;
  std::string app_key_;
  std::string content_;
  Params params_;
};
