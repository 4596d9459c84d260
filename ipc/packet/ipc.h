// The IPC layer: the process's identity as a client type, its receive loop,
// its readiness mutex, sending packets and dispatching incoming packets by
// msg_id.
//
// Readiness. A process announces that it listens by holding the named mutex
// InitedMutexName(own type, elevated); a sender probes it before sending to
// the client types that are known to announce themselves. The mutex follows
// the machine's "shared by all users" rule for the Global namespace (see
// os/base/security.h): any process run by one of the machine's users can create
// or hold it, so readiness is a hint between cooperating processes of the
// platform and not a proof of who listens. A fake holder can at worst make a
// send go to a channel with no receiver, which fails like any other send.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ipc/packet/client_type.h"
#include "ipc/packet/ipc_packet.h"
#include "os/base/handle.h"

namespace ipc {

class IpcQueryResponser;
class IpcQualityMonitor;
class IpcReceiver;
class OrderedDispatcher;

class IpcMsgHandler {
 public:
  using Handler = std::function<bool(IpcPacketPtr)>;
  struct Entry {
    std::int32_t msg_id = 0;
    Handler handler;
  };

  // Stores the entry when its msg_id has none yet; false keeps the old one.
  bool Register(const Entry& entry);
  // Removes the entry of msg_id; packets dispatched later find none. A
  // handler already handed to the dispatcher still runs: its owner waits
  // for such calls itself. False when there was none.
  bool Unregister(std::int32_t msg_id);
  // Filters the packet, hands a query to the query responder, and runs the
  // handler of its msg_id on the dispatcher. Handlers of packets of one
  // sender with one msg_id run in arrival order, one at a time.
  void Dispatch(IpcPacketPtr packet);

 private:
  std::mutex mu_;
  std::map<std::int32_t, Entry> entries_;
};

// The process-wide state of the layer. Made on first use and kept until the
// process ends; at exit the loop and the handlers are stopped (as by Uninit,
// without the statistics), but the object itself is never freed, so that a
// handler still running then finds a stopped layer and not freed memory.
class IpcContext {
 public:
  static IpcContext& Instance();
  ~IpcContext();

  ClientType own_client_type() const { return static_cast<ClientType>(own_client_type_.load()); }

  std::atomic<std::int32_t> own_client_type_{0};
  std::atomic<bool> stopping{false};
  os::HANDLE inited_mutex = nullptr;
  std::shared_ptr<IpcMsgHandler> message_handler;
  std::shared_ptr<IpcQueryResponser> query_responder;
  std::unique_ptr<IpcReceiver> receiver;
  std::shared_ptr<IpcQualityMonitor> quality_monitor;
  // Runs message handlers and query answers.
  std::shared_ptr<OrderedDispatcher> dispatcher;

 private:
  IpcContext();
};

// Starts the receive loop on the own channel and takes the readiness mutex.
// Calls while the layer runs do nothing; after Uninit it starts again.
void Init(ClientType own_type);
// Stops the loop and the handlers, gives up the readiness mutex and stores
// the delivery statistics. Runs once after each Init (and once in a process
// that never called Init); later calls do nothing.
void Uninit();
// Uninit when the layer runs, then the layer as a new process finds it: no
// handlers, no responders, no statistics, not started. Added to the
// process-state resets (os/base/process_state.h) when the context is made;
// the programs never call it.
void ResetLayer();

// "{}kelvars_ipc_inited_{}" with "Global\" (or nothing) and the type's name.
std::string InitedMutexName(ClientType type, bool global);
// True for targets that do not announce readiness; else whether the
// target's readiness mutex exists in the given namespace.
bool IsClientReady(ClientType target, bool global);
// How long a send waits for room in the target's queue. The installer's
// messages that its peers act on wait up to kMustArriveSendTimeoutMs, so a
// receiver that is busy for a moment still gets them: 80001 (install state
// to the SDK process), 80005 (install state to the store), 10003 (the store
// launch URL) and 10011 (show the store's window). Every other message keeps
// time-out 0: it never waits, and a full queue makes room by dropping the
// receiver that is behind.
inline constexpr std::uint64_t kMustArriveSendTimeoutMs = 2000;
std::uint64_t SendTimeoutMs(std::int32_t msg_id);

// Sends the packet to the target's channel (stamping its send time), waiting
// SendTimeoutMs(msg_id) at most. With global absent the namespace is chosen
// by the target's readiness mutex.
bool SendPacket(const IpcPacketPtr& packet, std::optional<bool> global = std::nullopt);
// True when the packet is not meant for this process.
bool Filtered(const IpcPacket& packet);
// The reason a packet is dropped, or nothing when it is kept.
std::optional<std::string> FilterReason(const IpcPacket& packet);

// The receive loop of the own channel. One receive waits this long for a
// message at most; Stop ends the wait at once, so the slice bounds nothing
// but the loop's turns while it is idle.
inline constexpr std::uint64_t kReceiveSliceMs = 10000;
class IpcReceiver {
 public:
  IpcReceiver();
  ~IpcReceiver();
  IpcReceiver(const IpcReceiver&) = delete;
  IpcReceiver& operator=(const IpcReceiver&) = delete;

  void Start();
  void Run();
  // Ends the loop: a receive or a pause that waits ends at once. Callable
  // from any thread.
  void Stop();
  // Waits up to timeout_ms for the loop to end; true when it has ended.
  bool WaitFor(std::uint32_t timeout_ms);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Handles one message text of the own channel: parse, count, dispatch.
// Malformed text is dropped. Exposed for the receive loop and tests.
void HandleMessageText(std::string_view text);

}  // namespace ipc
