// Start and stop of the layer, sending, and the receive loop: the parts that
// talk to the shared-memory channels.
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "ipc/packet/channel_conn.h"
#include "ipc/packet/dispatcher.h"
#include "ipc/packet/ipc.h"
#include "ipc/packet/quality_monitor.h"
#include "ipc/packet/query.h"
#include "os/kernel/kernel.h"
#include "os/base/text.h"

namespace ipc {
namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// One receive waits this long before the loop looks at the stopping flag
// again; it bounds how long Uninit waits for the loop.
constexpr std::uint64_t kReceiveSliceMs = 500;
constexpr std::uint32_t kUninitLoopWaitMs = 4000;
// How long shut-down waits for handlers that are still running.
constexpr std::uint32_t kHandlerGraceMs = 3000;
// A receive that returns at once with nothing (the channel could not be set
// up, or this receiver was dropped) makes the loop pause, longer each time.
constexpr auto kQuickReturn = std::chrono::milliseconds(50);
constexpr auto kMinPause = std::chrono::milliseconds(100);
constexpr auto kMaxPause = std::chrono::milliseconds(2000);

// Init starts the layer unless it runs; Uninit ends it once after each
// start (and once in a process that never started it). Init after Uninit
// starts the layer again with a new dispatcher, the old one being stopped.
std::mutex g_run_mutex;
bool g_running = false;
bool g_stopped = false;

// Sleeps up to pause, waking early when the layer stops.
void PauseUnlessStopping(std::chrono::milliseconds pause) {
  auto end = Clock::now() + pause;
  auto& context = IpcContext::Instance();
  while (!context.stopping.load() && Clock::now() < end) {
    std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(50), end - Clock::now()));
  }
}

}  // namespace

struct IpcReceiver::Impl {
  std::unique_ptr<ChannelConnection> connection;
  std::future<void> loop;
};

IpcReceiver::IpcReceiver() : impl_(std::make_unique<Impl>()) {}

IpcReceiver::~IpcReceiver() {
  // The loop returns once stopping is set; its buffers go before the
  // connection is closed.
  if (impl_->loop.valid()) impl_->loop.wait();
  impl_->connection.reset();
}

void IpcReceiver::Start() {
  std::string name = ClientTypeName(IpcContext::Instance().own_client_type());
  if (name == kUnknownClientName) return;
  impl_->connection = std::make_unique<ChannelConnection>(name, CachedProcessElevation(), true);
  impl_->loop = std::async(std::launch::async, [this] { Run(); });
}

bool IpcReceiver::WaitFor(std::uint32_t timeout_ms) {
  if (!impl_->loop.valid()) return true;
  return impl_->loop.wait_for(std::chrono::milliseconds(timeout_ms)) == std::future_status::ready;
}

void IpcReceiver::Run() {
  auto& context = IpcContext::Instance();
  shm::channel_conn* conn = impl_->connection ? impl_->connection->get() : nullptr;
  auto pause = kMinPause;
  bool reconnected = false;
  for (;;) {
    auto started = Clock::now();
    bool received = false;
    {
      shm::msg_buffer message = shm::recv(conn, kReceiveSliceMs);
      if (context.stopping.load()) return;
      if (!message.empty()) {
        received = true;
        HandleMessageText(MessageText(message.data(), message.size()));
      }
    }
    if (received) {
      pause = kMinPause;
      reconnected = false;
      continue;
    }
    if (Clock::now() - started < kQuickReturn) {
      // Not a time-out: the channel is unusable or dropped us. Register
      // again (and read at once, or writers drop us again); pause instead
      // of turning at full speed when that does not help.
      if (!reconnected && conn != nullptr &&
          (shm::channel_dropped(conn) || shm::channel_receiver_id(conn) == 0) &&
          shm::channel_reconnect(conn, true)) {
        reconnected = true;
        continue;
      }
      reconnected = false;
      PauseUnlessStopping(pause);
      pause = std::min(pause * 2, kMaxPause);
    } else {
      pause = kMinPause;
      reconnected = false;
    }
  }
}

void Init(ClientType own_type) {
  std::lock_guard lock(g_run_mutex);
  if (g_running) return;
  g_running = true;
  auto& context = IpcContext::Instance();
  if (g_stopped) context.dispatcher = std::make_shared<OrderedDispatcher>();
  g_stopped = false;
  context.own_client_type_ = static_cast<std::int32_t>(own_type);
  context.stopping.store(false);
  context.receiver = std::make_unique<IpcReceiver>();
  context.receiver->Start();
  bool global = CachedProcessElevation();
  context.inited_mutex = os::CreateMutexW(true, os::Utf8ToWide(InitedMutexName(own_type, global)));
}

void Uninit() {
  std::lock_guard lock(g_run_mutex);
  if (g_stopped) return;
  g_stopped = true;
  g_running = false;
  auto& context = IpcContext::Instance();
  context.stopping.exchange(true);
  if (context.receiver) {
    context.receiver->WaitFor(kUninitLoopWaitMs);
    context.receiver.reset();
  }
  // No new handler starts; running ones get a grace time, then are left
  // to finish on their own (they keep only the dispatcher's state alive).
  context.dispatcher->Stop(kHandlerGraceMs);
  if (context.inited_mutex != nullptr) {
    os::ReleaseMutex(context.inited_mutex);
    os::CloseHandle(context.inited_mutex);
    context.inited_mutex = nullptr;
  }
  if (context.quality_monitor) {
    context.quality_monitor->FlushSendStats();
    context.quality_monitor->FlushRecvStats();
  }
}

void ResetLayer() {
  bool running;
  {
    std::lock_guard lock(g_run_mutex);
    running = g_running;
  }
  if (running) Uninit();
  std::lock_guard lock(g_run_mutex);
  auto& context = IpcContext::Instance();
  context.own_client_type_ = 0;
  context.stopping.store(false);
  context.message_handler = std::make_shared<IpcMsgHandler>();
  context.query_responder = std::make_shared<IpcQueryResponser>();
  context.quality_monitor = std::make_shared<IpcQualityMonitor>();
  context.dispatcher = std::make_shared<OrderedDispatcher>();
  g_stopped = false;
}

std::uint64_t SendTimeoutMs(std::int32_t msg_id) {
  switch (msg_id) {
    case 80001:
    case 80005:
    case 10003:
    case 10011:
      return kMustArriveSendTimeoutMs;
    default:
      return 0;
  }
}

bool SendPacket(const IpcPacketPtr& packet, std::optional<bool> global) {
  if (!packet) return false;
  std::string name = ClientTypeName(packet->to);
  if (name == kUnknownClientName) return false;
  auto& context = IpcContext::Instance();
  if (context.stopping.load()) return false;
  // Without a given scope the global channel is tried first; a ready answer
  // there needs no second look.
  const bool g = global.has_value() ? *global : IsClientReady(packet->to, true);
  if ((global.has_value() || !g) && !IsClientReady(packet->to, g)) return false;
  ChannelConnection connection(name, g, false);
  packet->send_time_us = NowMicros();
  std::string text;
  try {
    text = DumpCompact(json(*packet));
  } catch (const std::exception&) {
    return false;
  }
  bool ok = shm::send(SendTimeoutMs(packet->msg_id), connection.get(), text.c_str(), text.size() + 1);
  context.quality_monitor->CountSend(*packet, ok);
  return ok;
}

}  // namespace ipc
