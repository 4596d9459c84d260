// Queries over the channels: the asker's wait on its private channel and the
// responder's answer.
#include <chrono>
#include <thread>

#include "ipc/packet/channel_conn.h"
#include "ipc/packet/ipc.h"
#include "ipc/packet/query.h"
#include "os/base/json_parse.h"
#include "os/base/system.h"

namespace ipc {
namespace {

using json = nlohmann::json;

constexpr std::uint64_t kQuerySliceMs = 1000;

}  // namespace

QueryResult IpcQuerier::SendQuery(ClientType target, QueryId query_id, const json& payload, std::uint64_t timeout_ms,
                                  std::optional<bool> global) {
  auto& context = IpcContext::Instance();
  QueryRequest request{static_cast<std::int32_t>(query_id), payload};
  auto packet = std::make_shared<IpcPacket>(context.own_client_type(), target, kQueryMsgId, json(request), false);
  packet->response_channel = MakeReplyChannelName();
  packet->uac = CachedProcessElevation();
  if (context.stopping.load()) return {QueryStatus::Stopping, nullptr};

  // The private channel is a registered receiver before the query goes out.
  ChannelConnection reply(*packet->response_channel, packet->uac.value_or(true), true);
  if (!SendPacket(packet, global)) return {QueryStatus::SendFailed, nullptr};

  // Time-outs count on the monotonic clock: a change of the wall clock
  // neither ends a query early nor keeps it waiting.
  const std::uint64_t start = os::GetTickCount64();
  for (;;) {
    const std::uint64_t slice_start = os::GetTickCount64();
    shm::msg_buffer message = shm::recv(reply.get(), kQuerySliceMs);
    if (context.stopping.load()) return {QueryStatus::Stopping, nullptr};
    if (!message.empty()) {
      // A reply that is not JSON is not the answer: it must not end the
      // process; keep waiting for a well-formed one until the time-out.
      json answer = os::ParseJsonOrDiscarded(MessageText(message.data(), message.size()));
      if (!answer.is_discarded()) return {QueryStatus::Ok, std::move(answer)};
    }
    const std::uint64_t now = os::GetTickCount64();
    if (now - start > timeout_ms) break;
    // A private channel that could not be set up returns at once: pause.
    if (now - slice_start < 50) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {QueryStatus::Timeout, nullptr};
}

void IpcQueryResponser::Answer(const Entry& entry, const IpcPacketPtr& packet, const QueryRequest& request) {
  if (!packet || !packet->response_channel) return;
  ChannelConnection connection(*packet->response_channel, packet->uac.value_or(true), false);
  if (IpcContext::Instance().stopping.load()) return;
  json result;
  try {
    result = entry.responder(request.data);
  } catch (...) {
    // A failing responder sends no answer; the asker runs into its time-out.
    return;
  }
  std::string text = DumpCompact(result);
  shm::send(0, connection.get(), text.c_str(), text.size() + 1);
}

}  // namespace ipc
