/*
 * Tells the SDK process about the window's state.
 */
#include "wrapper/frontend/sdk_state.h"

#include <cstdint>

#include "global_config/global_config.h"
#include "impl/install/ipc_messages.h"
#include "ipc/packet/ipc.h"
#include "ipc/packet/ipc_packet.h"
#include "platform/logger.h"

void SendInstallerState(const std::string& state, os::HWND hwnd) {
  KLOG("send state:{}", state);
  SdkWindowState body{state, g_global_config->options.sdk_product, std::nullopt};
  if (state == "start_install") {
    // Only "start_install" carries the handle; other states leave hwnd empty.
    body.hwnd = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(hwnd));
  }
  const ipc::IpcPacketPtr packet = ipc::MakeIpcPacket(ipc::kClientPcvxqSdk, 80005, SdkWindowStateData(body), true);
  if (!ipc::SendPacket(packet, true)) KLOG("send ipc to pcvxqsdk failed. is uac mode:true");
  if (!ipc::SendPacket(packet, false)) KLOG("send ipc to pcvxqsdk uac failed.is uac mode:false");
}
