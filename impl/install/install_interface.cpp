#include "impl/install/install_interface.h"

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

namespace {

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

IInstallNotify::IInstallNotify() { InitIpc(); }

void IInstallNotify::InitIpc() {
  ipc::IpcContext& context = ipc::IpcContext::Instance();
  IInstallNotify* self = this;
  if (context.message_handler) {
    context.message_handler->Register(
        {50001, BodyHandler<InstallerAppInstallState>(
                    "InstallerAppInstallState",
                    [self](const InstallerAppInstallState& state) { self->OnAppDownloadState(state); })});
    context.message_handler->Register({50002, BodyHandler<InstallCtrl>("InstallCtrl", [self](const InstallCtrl& ctrl) {
                                         self->OnUserInstallCtrl(ctrl);
                                       })});
  }
  // The responder answers only after the front end's stop has run.
  if (g_global_config->options.install_action == 1 && context.query_responder) {
    context.query_responder->Register({ipc::kQueryStopDownload, [self](const nlohmann::json& data) -> nlohmann::json {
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
                                           self->OnUserInstallCtrl(ctrl);
                                         }
                                         return nullptr;
                                       }});
  }
  if (context.message_handler) {
    // 50004 logs every body it receives, readable or not.
    const auto params = BodyHandler<InstallerParams>("InstallerParams",
                                                     [self](const InstallerParams& p) { self->OnInstallerParams(p); });
    context.message_handler->Register({50004, [params](ipc::IpcPacketPtr packet) {
                                         KLOG("InstallParamsChange: {}", ipc::DumpCompact(packet->data));
                                         return params(std::move(packet));
                                       }});
  }
}
