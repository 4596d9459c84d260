// The process-wide state of the IPC layer, the filters, the handler and
// responder tables, and the parsing of incoming messages.
#include <fmt/format.h>

#include <array>

#include "ipc/packet/dispatcher.h"
#include "ipc/packet/ipc.h"
#include "ipc/packet/quality_monitor.h"
#include "ipc/packet/query.h"
#include "os/base/json_parse.h"
#include "os/base/process_state.h"
#include "os/base/system.h"
#include "os/base/text.h"
#include "os/kernel/kernel.h"
#include "platform/guid_string.h"
#include "platform/module_path.h"

namespace ipc {
namespace {

using json = nlohmann::json;

using Filter = std::optional<std::string> (*)(const IpcPacket&);

std::optional<std::string> TargetClientFilter(const IpcPacket& p) {
  // Before Init sets the own type it is 0, so only packets addressed to type 0 pass.
  if (p.to != IpcContext::Instance().own_client_type()) return std::string("Target client not matched.");
  return std::nullopt;
}

std::optional<std::string> TargetPidFilter(const IpcPacket& p) {
  // A missing target pid rejects the packet; 0 addresses every process of the target type.
  if (!p.to_process_id || (*p.to_process_id != 0 && *p.to_process_id != os::GetCurrentProcessId())) {
    return std::string("Target pid not matched.");
  }
  return std::nullopt;
}

std::optional<std::string> SelfFilter(const IpcPacket& p) {
  bool handle_self = p.handle_self_ipc.value_or(false);
  // A packet without a sender pid counts as pid 0 and is never taken for this process's own.
  if (!handle_self && p.from_process_id.value_or(0) == os::GetCurrentProcessId()) {
    return std::string("Skip self ipc message.");
  }
  return std::nullopt;
}

}  // namespace

IpcContext::IpcContext()
    : message_handler(std::make_shared<IpcMsgHandler>()),
      query_responder(std::make_shared<IpcQueryResponser>()),
      quality_monitor(std::make_shared<IpcQualityMonitor>()),
      dispatcher(std::make_shared<OrderedDispatcher>()) {}

IpcContext::~IpcContext() = default;

namespace {

// At process exit (also without Uninit) the loop and the handlers are ended
// where the context would be destroyed. The context itself stays: a handler
// still running after the grace time, or a late caller, finds the layer
// stopping (sends fail, nothing is dispatched) instead of freed memory.
struct ExitStop {
  IpcContext* context;
  ~ExitStop() {
    // stopping is set first, so sends fail before the loop and the handlers are torn down.
    context->stopping.exchange(true);
    if (context->receiver) {
      context->receiver->Stop();
      // The loop gets up to 4000 ms to end, and then running handlers get 1000 ms.
      context->receiver->WaitFor(4000);
    }
    context->dispatcher->Stop(1000);
  }
};

}  // namespace

IpcContext& IpcContext::Instance() {
  // The context is deliberately allocated and never deleted; ResetLayer is registered once, when
  // it is made.
  static IpcContext* const context = [] {
    os::AddProcessStateReset(ResetLayer);
    return new IpcContext();
  }();
  // Built after the context on the first call, so its destructor runs at process exit and stops
  // the layer.
  static ExitStop exit_stop{context};
  return *context;
}

IpcPacketPtr MakeIpcPacket(ClientType to, std::int32_t msg_id, const json& data, bool handle_self_ipc) {
  return std::make_shared<IpcPacket>(IpcContext::Instance().own_client_type(), to, msg_id, data, handle_self_ipc);
}

std::string InitedMutexName(ClientType type, bool global) {
  // For example, kClientAppStore with global true gives "Global\kelvars_ipc_inited_AppStore".
  return fmt::format("{}kelvars_ipc_inited_{}", global ? "Global\\" : "", ClientTypeName(type));
}

bool IsClientReady(ClientType target, bool global) {
  switch (target) {
    case kClientAppStore:
    case kClientEmulator:
    case kClientService:
    case kClientAssistant:
    case kClientAiAssistant:
      break;
    default:
      // Only the five types above announce readiness; every other target is assumed ready.
      return true;
  }
  // The handle is closed at once; a successful open just proves the mutex exists.
  return static_cast<bool>(os::ScopedHandle(os::OpenMutexW(os::Utf8ToWide(InitedMutexName(target, global)))));
}

std::optional<std::string> FilterReason(const IpcPacket& packet) {
  // Filters run in this order and the first reason found is returned.
  static const std::array<Filter, 3> filters{TargetClientFilter, TargetPidFilter, SelfFilter};
  for (Filter filter : filters) {
    if (auto reason = filter(packet)) return reason;
  }
  return std::nullopt;
}

bool Filtered(const IpcPacket& packet) { return FilterReason(packet).has_value(); }

bool IpcMsgHandler::Register(const Entry& entry) {
  std::lock_guard lock(mu_);
  // emplace leaves an existing entry in place, so a second registration for the same msg_id fails.
  return entries_.emplace(entry.msg_id, entry).second;
}

bool IpcMsgHandler::Unregister(std::int32_t msg_id) {
  std::lock_guard lock(mu_);
  return entries_.erase(msg_id) > 0;
}

void IpcMsgHandler::Dispatch(IpcPacketPtr packet) {
  if (!packet || Filtered(*packet)) return;
  auto& context = IpcContext::Instance();
  // A non-empty reply channel marks a query, which goes to the responder and never to the msg_id
  // handlers.
  if (packet->response_channel && !packet->response_channel->empty()) {
    context.query_responder->Handle(std::move(packet));
    return;
  }
  Entry entry;
  {
    // The entry is copied under the lock so the handler runs without holding mu_.
    std::lock_guard lock(mu_);
    auto it = entries_.find(packet->msg_id);
    if (it == entries_.end()) return;
    entry = it->second;
  }
  LaneKey key{packet->from, packet->from_process_id.value_or(0), packet->msg_id, {}};
  // If Post refuses the task because the dispatcher is stopping or kMaxPending tasks are waiting,
  // the packet is dropped.
  context.dispatcher->Post(
      key, [handler = std::move(entry.handler), packet = std::move(packet)]() mutable { handler(std::move(packet)); });
}

void HandleMessageText(std::string_view text) {
  try {
    // Any exception from parsing or conversion drops the text before it is counted.
    auto packet = std::make_shared<IpcPacket>(os::ParseJson(text).get<IpcPacket>());
    auto& context = IpcContext::Instance();
    context.quality_monitor->CountRecv(*packet);
    context.message_handler->Dispatch(std::move(packet));
  } catch (const std::exception&) {
    // Not a packet: dropped.
  }
}

void to_json(json& j, const QueryRequest& request) { j = json{{"query_id", request.query_id}, {"data", request.data}}; }

void from_json(const json& j, QueryRequest& request) {
  request.query_id = ReadInt32(j, "query_id");
  // at throws when "data" is missing, and Handle then drops the query.
  request.data = j.at("data");
}

// The module name plus a fresh GUID makes each reply channel name unique.
std::string MakeReplyChannelName() { return fmt::format("{}-{}", os::WideToUtf8(GetModuleName()), ::NewGuidString()); }

bool IpcQueryResponser::Register(const Entry& entry) {
  std::lock_guard lock(mu_);
  return entries_.emplace(entry.query_id, entry).second;
}

bool IpcQueryResponser::Unregister(std::int32_t query_id) {
  std::lock_guard lock(mu_);
  return entries_.erase(query_id) > 0;
}

void IpcQueryResponser::Handle(IpcPacketPtr packet) {
  QueryRequest request;
  try {
    request = packet->data.get<QueryRequest>();
  } catch (const std::exception&) {
    return;
  }
  Entry entry;
  {
    std::lock_guard lock(mu_);
    auto it = entries_.find(request.query_id);
    if (it == entries_.end()) return;
    entry = it->second;
  }
  // The reply channel is part of the lane key, so queries with different reply channels land in
  // separate lanes and may be answered side by side.
  LaneKey key{packet->from, packet->from_process_id.value_or(0), packet->msg_id,
              packet->response_channel.value_or(std::string())};
  IpcContext::Instance().dispatcher->Post(key, [entry = std::move(entry), packet = std::move(packet),
                                                request = std::move(request)] { Answer(entry, packet, request); });
}

}  // namespace ipc
