#include "impl/install/install_interface.h"

#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>

#include "global_config/global_config.h"
#include "ipc/packet/ipc.h"
#include "ipc/packet/query.h"
#include "platform/logger.h"

bool IsFinalState(std::int32_t state) {
  return state == static_cast<std::int32_t>(InstallState::kComplete) ||
         state == static_cast<std::int32_t>(InstallState::kError) ||
         state == static_cast<std::int32_t>(InstallState::kCancelled);
}

// Lets calls in until it is closed; Close waits for the calls inside.
class CallGate {
 public:
  // False once closed; a true Enter must be followed by one Leave.
  bool Enter();
  void Leave();
  // No Enter succeeds afterwards; returns when every entered call has left.
  void Close();

 private:
  std::mutex mutex_;
  std::condition_variable left_;
  bool closed_ = false;
  int inside_ = 0;
};

bool CallGate::Enter() {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  ++inside_;
  return true;
}

void CallGate::Leave() {
  std::lock_guard lock(mutex_);
  if (--inside_ == 0) left_.notify_all();
}

void CallGate::Close() {
  std::unique_lock lock(mutex_);
  closed_ = true;
  left_.wait(lock, [this] { return inside_ == 0; });
}

namespace {

// Calls f(front) when the front end still lives and its gate is open; the
// front end is held until the call has left the gate. False otherwise.
template <typename F>
bool CallFront(const std::weak_ptr<IInstallNotify>& weak, CallGate& gate, F&& f) {
  const std::shared_ptr<IInstallNotify> front = weak.lock();
  if (!front || !gate.Enter()) return false;
  struct Leave {
    CallGate& gate;
    ~Leave() { gate.Leave(); }
  } leave{gate};
  std::forward<F>(f)(*front);
  return true;
}

// A message handler that reads the packet's body as a Body and hands it on;
// an unreadable body is logged under the record's name and refused.
template <typename Body, typename Deliver>
ipc::IpcMsgHandler::Handler BodyHandler(const char* record, Deliver deliver) {
  return [record, deliver](ipc::IpcPacketPtr packet) {
    try {
      Body body;
      from_json(packet->data, body);
      deliver(body);
      return true;
    } catch (const std::exception& e) {
      KLOG("Json parse error, please check {}, {}", record, e.what());
      return false;
    }
  };
}

}  // namespace

IInstallNotify::~IInstallNotify() { StopIpc(); }

bool IInstallNotify::InitIpc() {
  const std::weak_ptr<IInstallNotify> weak = weak_from_this();
  std::lock_guard lock(ipc_mutex_);
  if (gate_ || weak.expired()) return false;
  gate_ = std::make_shared<CallGate>();
  std::shared_ptr<CallGate> gate = gate_;
  // Calls one operation of the front end from a handler.
  auto call = [weak, gate](auto operation) {
    return [weak, gate, operation](const auto& body) {
      CallFront(weak, *gate, [&](IInstallNotify& front) { (front.*operation)(body); });
    };
  };
  ipc::IpcContext& context = ipc::IpcContext::Instance();
  message_table_ = context.message_handler;
  query_table_ = context.query_responder;
  auto add_message = [&](std::int32_t id, ipc::IpcMsgHandler::Handler handler) {
    if (message_table_ && message_table_->Register({id, std::move(handler)})) messages_.push_back(id);
  };
  add_message(50001, BodyHandler<InstallerAppInstallState>("InstallerAppInstallState",
                                                           call(&IInstallNotify::OnAppDownloadState)));
  add_message(50002, BodyHandler<InstallCtrl>("InstallCtrl", call(&IInstallNotify::OnUserInstallCtrl)));
  // The responder answers only after the front end's stop has run.
  if (g_global_config->options.install_action == 1 && query_table_) {
    const bool registered = query_table_->Register(
        {ipc::kQueryStopDownload, [weak, gate](const nlohmann::json& data) -> nlohmann::json {
           QueryStopDownload query;
           try {
             from_json(data, query);
           } catch (const std::exception& e) {
             KLOG("Json parse error, please check QueryStopDownload, {}", e.what());
             return nullptr;
           }
           const InstallParams params = g_global_config->Params();
           if (query.channel_id == params.channel_id) {
             InstallCtrl ctrl;
             ctrl.code = 2;
             ctrl.app_id = params.app_id.value_or("");
             ctrl.source = g_global_config->options.sdk_product;
             CallFront(weak, *gate, [&](IInstallNotify& front) { front.OnUserInstallCtrl(ctrl); });
           }
           return nullptr;
         }});
    if (registered) queries_.push_back(ipc::kQueryStopDownload);
  }
  // 50004 logs every body it receives, readable or not.
  const auto params = BodyHandler<InstallerParams>("InstallerParams", call(&IInstallNotify::OnInstallerParams));
  add_message(50004, [params](ipc::IpcPacketPtr packet) {
    KLOG("InstallParamsChange: {}", ipc::DumpCompact(packet->data));
    return params(std::move(packet));
  });
  return true;
}

void IInstallNotify::StopIpc() {
  std::shared_ptr<CallGate> gate;
  {
    std::lock_guard lock(ipc_mutex_);
    for (std::int32_t id : messages_) message_table_->Unregister(id);
    for (std::int32_t id : queries_) query_table_->Unregister(id);
    messages_.clear();
    queries_.clear();
    gate = gate_;
  }
  if (gate) gate->Close();
}
