// Start and stop of the layer, sending, and the receive loop: the parts that
// talk to the shared-memory channels.
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "ipc/packet/channel_conn.h"
#include "ipc/packet/dispatcher.h"
#include "ipc/packet/ipc.h"
#include "ipc/packet/quality_monitor.h"
#include "ipc/packet/query.h"
#include "os/base/text.h"
#include "os/kernel/kernel.h"

namespace ipc {
namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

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
// Counts the starts, so that Init knows whether its run is still the one.
std::uint64_t g_run = 0;

}  // namespace

struct IpcReceiver::Impl {
  std::unique_ptr<ChannelConnection> connection;
  std::future<void> loop;
  std::mutex stop_mutex;
  std::condition_variable stop_changed;
  bool stop = false;

  bool Stopping() {
    std::lock_guard lock(stop_mutex);
    return stop;
  }
  // Sleeps up to pause, waking at once when the loop is told to stop.
  void PauseUnlessStopping(std::chrono::milliseconds pause) {
    std::unique_lock lock(stop_mutex);
    stop_changed.wait_for(lock, pause, [this] { return stop; });
  }
};

IpcReceiver::IpcReceiver() : impl_(std::make_unique<Impl>()) {}

IpcReceiver::~IpcReceiver() {
  // The loop's buffers go before the connection is closed.
  Stop();
  if (impl_->loop.valid()) impl_->loop.wait();
  impl_->connection.reset();
}

void IpcReceiver::Start() {
  std::string name = ClientTypeName(IpcContext::Instance().own_client_type());
  if (name == kUnknownClientName) return;
  impl_->connection = std::make_unique<ChannelConnection>(name, CachedProcessElevation(), true);
  impl_->loop = std::async(std::launch::async, [this] { Run(); });
}

void IpcReceiver::Stop() {
  {
    std::lock_guard lock(impl_->stop_mutex);
    impl_->stop = true;
  }
  impl_->stop_changed.notify_all();
  if (impl_->connection) shm::recv_interrupt(impl_->connection->get());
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
      if (context.stopping.load() || impl_->Stopping()) return;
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
      if (!reconnected && conn != nullptr && (shm::channel_dropped(conn) || shm::channel_receiver_id(conn) == 0) &&
          shm::channel_reconnect(conn, true)) {
        reconnected = true;
        continue;
      }
      reconnected = false;
      impl_->PauseUnlessStopping(pause);
      pause = std::min(pause * 2, kMaxPause);
    } else {
      pause = kMinPause;
      reconnected = false;
    }
  }
}

// The readiness mutex is held from Init to Uninit, so the run mutex is
// always taken while it may be held, never the other way round: Init takes
// the readiness mutex between two turns of the run mutex.
void Init(ClientType own_type) {
  std::uint64_t run;
  {
    std::lock_guard lock(g_run_mutex);
    if (g_running) return;
    g_running = true;
    run = ++g_run;
    auto& context = IpcContext::Instance();
    if (g_stopped) context.dispatcher = std::make_shared<OrderedDispatcher>();
    g_stopped = false;
    context.own_client_type_ = static_cast<std::int32_t>(own_type);
    context.stopping.store(false);
    context.receiver = std::make_unique<IpcReceiver>();
    context.receiver->Start();
  }
  // Announced only once the receiver listens.
  const bool global = CachedProcessElevation();
  os::HANDLE inited = os::CreateMutexW(true, os::Utf8ToWide(InitedMutexName(own_type, global)));
  std::lock_guard lock(g_run_mutex);
  if (g_running && g_run == run) {
    IpcContext::Instance().inited_mutex = inited;
  } else if (inited != nullptr) {
    // An Uninit came in between: this run announces nothing.
    os::ReleaseMutex(inited);
    os::CloseHandle(inited);
  }
}

void Uninit() {
  std::lock_guard lock(g_run_mutex);
  if (g_stopped) return;
  g_stopped = true;
  g_running = false;
  auto& context = IpcContext::Instance();
  context.stopping.exchange(true);
  if (context.receiver) {
    context.receiver->Stop();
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
