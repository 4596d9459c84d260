// Queries: a packet (msg_id 9999) that names a query id and a private reply
// channel, answered by the responder registered for the query id with one
// bare JSON text on that channel.
#pragma once
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "ipc/packet/client_type.h"
#include "ipc/packet/ipc_packet.h"

namespace ipc {

struct QueryRequest {
  std::int32_t query_id = 0;
  nlohmann::json data;
};
void to_json(nlohmann::json& j, const QueryRequest& request);
// Requires "query_id" (an integer within 32 bits) and "data".
void from_json(const nlohmann::json& j, QueryRequest& request);

enum class QueryStatus : std::int32_t { Ok = 0, SendFailed = 2, Timeout = 3, Stopping = 4 };

struct QueryResult {
  QueryStatus status = QueryStatus::Timeout;
  nlohmann::json value;
};

// "<program file name>-<new GUID>".
std::string MakeReplyChannelName();

class IpcQuerier {
 public:
  // Runs SendQuery on a task of its own; the future holds the answer when
  // the status was Ok and nothing otherwise.
  template <typename Payload>
  static std::future<std::optional<nlohmann::json>> Query(ClientType target, QueryId query_id, const Payload& payload,
                                                          std::uint64_t timeout_ms,
                                                          std::optional<bool> global = std::nullopt) {
    return std::async(std::launch::async,
                      [target, query_id, payload, timeout_ms, global]() -> std::optional<nlohmann::json> {
                        try {
                          nlohmann::json request = payload;
                          QueryResult result = SendQuery(target, query_id, request, timeout_ms, global);
                          if (result.status != QueryStatus::Ok) return std::nullopt;
                          return std::move(result.value);
                        } catch (...) {
                          return std::nullopt;
                        }
                      });
  }

  // Sends the query and waits for the answer in slices of 1000 ms on the
  // calling thread. The time-out counts on a monotonic clock from after the
  // send. A reply that is not JSON is skipped and the wait goes on.
  static QueryResult SendQuery(ClientType target, QueryId query_id, const nlohmann::json& payload,
                               std::uint64_t timeout_ms, std::optional<bool> global = std::nullopt);
};

class IpcQueryResponser {
 public:
  using Responder = std::function<nlohmann::json(const nlohmann::json&)>;
  struct Entry {
    std::int32_t query_id = 0;
    Responder responder;
  };

  // Stores the entry when its query id has none yet; false keeps the old one.
  bool Register(const Entry& entry);
  // Removes the entry of query_id, as IpcMsgHandler::Unregister does.
  bool Unregister(std::int32_t query_id);
  // Answers a query packet on the dispatcher; packets that are not
  // well-formed queries or name no registered query id get no answer.
  void Handle(IpcPacketPtr packet);
  // Calls the responder and sends its result to the packet's reply channel.
  // A responder that throws sends no answer (the asker sees a time-out).
  static void Answer(const Entry& entry, const IpcPacketPtr& packet, const QueryRequest& request);

 private:
  std::mutex mu_;
  std::map<std::int32_t, Entry> entries_;
};

}  // namespace ipc
