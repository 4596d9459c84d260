// One connection of the IPC layer to a shared-memory channel, opened for a
// single transfer (or for the life of the receive loop) and closed with the
// object.
#pragma once
#include <string>

#include "ipc/shm/channel.h"

namespace ipc {

class ChannelConnection {
 public:
  // An empty name opens nothing.
  ChannelConnection(const std::string& name, bool global, bool as_receiver) {
    if (name.empty()) return;
    conn_ = shm::channel_open(name, global);
    connected_ = shm::channel_reconnect(conn_, as_receiver);
  }
  ~ChannelConnection() {
    if (conn_ != nullptr) shm::channel_close(conn_);
  }
  ChannelConnection(const ChannelConnection&) = delete;
  ChannelConnection& operator=(const ChannelConnection&) = delete;

  shm::channel_conn* get() const { return conn_; }
  bool connected() const { return connected_; }

 private:
  shm::channel_conn* conn_ = nullptr;
  bool connected_ = false;
};

}  // namespace ipc
